/*
 * Runs a private nginx for a test and reads back what it logged. The constructor picks free ports,
 * writes nginx.conf and starts the process, choosing ports again if it does not come up; url() and
 * sslUrl() then build on those ports. Finished requests leave tab-separated lines in access.log,
 * which log() splits by LOG_FIELDS and unescapes into entries.
 */
#include "support/NginxServer.h"

#include "support/TestSupport.h"

#include <Poco/File.h>
#include <Poco/String.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace QeraTest {

namespace {

// The order must match the variables of LOG_FORMAT one for one, because log() pairs names and
// columns by position: the eighth, "status", takes $status.
const char* const LOG_FIELDS[] = {"connection", "requests", "scheme", "host", "method", "uri", "args",
                                  "status", "range", "cookie", "authorization", "user_agent", "accept",
                                  "accept_encoding", "accept_language", "content_type", "content_length",
                                  "body", "bytes_sent", "ssl_protocol", "server_port"};

// The doubled backslash writes \t into nginx.conf, where nginx reads it as a tab. A tab inside a
// value is logged as \x09 under escape=default, so it cannot shift the columns.
const char* const LOG_FORMAT =
    "$connection\\t$connection_requests\\t$scheme\\t$host\\t$request_method\\t$uri\\t$args\\t$status\\t"
    "$http_range\\t$http_cookie\\t$http_authorization\\t$http_user_agent\\t$http_accept\\t"
    "$http_accept_encoding\\t$http_accept_language\\t$content_type\\t$content_length\\t$request_body\\t"
    "$body_bytes_sent\\t$ssl_protocol\\t$server_port";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    return Poco::replace(text, from, to);
}

} // namespace

std::string NginxLogEntry::operator[](const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

int freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick an unused port, which getsockname() then reads back.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot find a free loopback port");
    }
    // Closing frees the port for nginx but reserves nothing; the constructor's repeated tries
    // cover a port lost in between.
    close(fd);
    return ntohs(address.sin_port);
}

std::string nginxUnescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // One pass is enough, as nginx escapes a backslash itself: \x41 gives "A", while \x5Cx41
        // gives the text \x41 and is not decoded again.
        if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(value[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(value[i + 3]))) {
            out += static_cast<char>(std::stoi(value.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool NginxServer::available() {
    return access("/usr/sbin/nginx", X_OK) == 0 || haveProgram("nginx");
}

NginxServer::NginxServer(const std::string& dir, const Options& options)
    : _dir(dir), _root(options.root.empty() ? dir + "/www" : options.root), _addresses(options.addresses) {
    Poco::File(_root).createDirectories();
    Poco::File(dir + "/tmp").createDirectories();
    // A port taken by someone else between choosing and binding makes
    // nginx exit at once; choose again then.
    for (int tries = 0; tries < 5; ++tries) {
        _port = freeLoopbackPort();
        _sslPort = options.certificate ? freeLoopbackPort() : 0;
        // Without a certificate _sslPort is 0 and never equals a bound port. A pair that came out
        // the same uses up one of the five tries.
        if (_sslPort == _port)
            continue;
        writeConfig(options);
        if (launch())
            return;
    }
    throw std::runtime_error("nginx did not start:\n" + errorLog());
}

NginxServer::~NginxServer() { stop(); }

void NginxServer::writeConfig(const Options& options) {
    std::ostringstream conf;
    // With the daemon off, nginx stays the child that _process started, so stop() reaches it.
    conf << "daemon off;\n"
         << "master_process on;\n"
         << "worker_processes 1;\n"
         << "pid " << _dir << "/nginx.pid;\n"
         << "error_log " << _dir << "/error.log info;\n";
    // Started as root, nginx would otherwise run its worker as an unprivileged user, who may not
    // be able to read the test's folders.
    if (geteuid() == 0)
        conf << "user root;\n";
    // The temporary paths replace built-in ones that an ordinary user may not write to. The 1m
    // buffer keeps bodies up to that size in memory, as $request_body is empty once a body has
    // gone to a file.
    conf << "events { worker_connections 128; }\n"
         << "http {\n"
         << "  log_format qera escape=default \"" << LOG_FORMAT << "\";\n"
         << "  access_log " << _dir << "/access.log qera;\n"
         << "  client_body_temp_path " << _dir << "/tmp/body;\n"
         << "  proxy_temp_path " << _dir << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << _dir << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << _dir << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << _dir << "/tmp/scgi;\n"
         << "  types { text/html html; text/plain txt; application/json json; application/xml xml; }\n"
         << "  default_type application/octet-stream;\n"
         << "  keepalive_timeout 30;\n"
         << "  client_body_buffer_size 1m;\n"
         << options.httpConfig << "\n"
         << "  server {\n";
    for (const auto& address : _addresses) {
        conf << "    listen " << address << ":" << _port << ";\n";
        if (options.certificate)
            conf << "    listen " << address << ":" << _sslPort << " ssl;\n";
    }
    if (options.certificate) {
        conf << "    ssl_certificate " << options.certificate->certFile << ";\n"
             << "    ssl_certificate_key " << options.certificate->keyFile << ";\n"
             << "    ssl_protocols " << options.sslProtocols << ";\n";
        if (!options.sslCiphers.empty())
            conf << "    ssl_ciphers " << options.sslCiphers << ";\n";
    }
    // The ports are chosen at run time, so serverConfig names them by placeholder: with _port
    // 40001, "$PORT" becomes "40001". httpConfig is written as it stands.
    std::string server = replaceAll(options.serverConfig, "$SSL_PORT", std::to_string(_sslPort));
    server = replaceAll(server, "$PORT", std::to_string(_port));
    conf << "    root " << _root << ";\n" << server << "\n  }\n}\n";
    writeFile(_dir + "/nginx.conf", conf.str());
}

bool NginxServer::launch() {
    std::string nginx = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
    _process.start({nginx, "-p", _dir, "-c", _dir + "/nginx.conf", "-e", _dir + "/error.log"}, _dir + "/nginx.out");
    std::vector<int> ports = {_port};
    if (_sslPort)
        ports.push_back(_sslPort);
    if (waitForPorts(_process, ports))
        return true;
    _process.stop();
    return false;
}

void NginxServer::stop() { _process.stop(); }

std::string NginxServer::url(const std::string& path, const std::string& address) const {
    return "http://" + address + ":" + std::to_string(_port) + path;
}

std::string NginxServer::sslUrl(const std::string& path, const std::string& address) const {
    return "https://" + address + ":" + std::to_string(_sslPort) + path;
}

std::vector<NginxLogEntry> NginxServer::log(std::size_t atLeast, long timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<NginxLogEntry> entries;
        std::ifstream in(_dir + "/access.log");
        std::string line;
        // The whole file is read afresh in each round, so entries never double. nginx logs a
        // request when it ends, perhaps after the client has its answer, hence the waiting.
        while (std::getline(in, line)) {
            NginxLogEntry entry;
            std::size_t start = 0;
            for (const char* name : LOG_FIELDS) {
                std::size_t tab = line.find('\t', start);
                std::string value = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
                entry.fields[name] = value == "-" ? std::string() : nginxUnescape(value);
                // The last column has no tab after it; a short line ends here too, and its later
                // fields read as empty.
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            entries.push_back(entry);
        }
        // On timeout the caller gets fewer than atLeast entries, not an exception.
        if (entries.size() >= atLeast || std::chrono::steady_clock::now() >= deadline)
            return entries;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string NginxServer::errorLog() const {
    std::string text;
    for (const char* name : {"/error.log", "/nginx.out"}) {
        std::ifstream in(_dir + name);
        // Each file needs a fresh stream: inserting an empty or missing one sets failbit, which
        // would block the next insertion.
        std::ostringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    return text;
}

} // namespace QeraTest
