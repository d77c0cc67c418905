#include "support/TinyproxyServer.h"

#include "support/NginxServer.h"
#include "support/TestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace QeraTest {

bool TinyproxyServer::available() { return haveProgram("tinyproxy"); }

TinyproxyServer::TinyproxyServer(const std::string& dir, const std::string& user, const std::string& password,
                                 int idleTimeoutSeconds)
    : _dir(dir) {
    for (int tries = 0; tries < 5; ++tries) {
        _port = freeLoopbackPort();
        std::ostringstream conf;
        conf << "Port " << _port << "\n"
             << "Listen 127.0.0.1\n"
             << "Timeout " << idleTimeoutSeconds << "\n"
             << "MaxClients 16\n"
             << "Allow 127.0.0.1\n"
             << "LogFile \"" << dir << "/tinyproxy.log\"\n"
             << "LogLevel Info\n"
             << "PidFile \"" << dir << "/tinyproxy.pid\"\n";
        if (!user.empty())
            conf << "BasicAuth " << user << " " << password << "\n";
        writeFile(dir + "/tinyproxy.conf", conf.str());
        _process.start({"tinyproxy", "-d", "-c", dir + "/tinyproxy.conf"}, dir + "/tinyproxy.out");
        if (waitForPorts(_process, {_port}))
            return;
        _process.stop();
    }
    throw std::runtime_error("tinyproxy did not start:\n" + readFile(dir + "/tinyproxy.out"));
}

TinyproxyServer::~TinyproxyServer() { stop(); }

void TinyproxyServer::stop() { _process.stop(); }

std::string TinyproxyServer::log() const {
    std::ifstream in(_dir + "/tinyproxy.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace QeraTest
