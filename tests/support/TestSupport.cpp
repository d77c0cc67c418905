#include "support/TestSupport.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace QeraTest {

const char* const SYSTEM_PYTHON = "/usr/bin/python3";

TempDir::TempDir() {
    std::string base = Poco::Path::temp();
    std::string templ = base + "qera-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    _path = buf.data();
}

TempDir::~TempDir() {
    try {
        Poco::File(_path).remove(true);
    } catch (...) {
        // A destructor cannot report; a folder left in the temporary
        // folder harms no test.
    }
}

std::string TempDir::file(const std::string& name) const { return _path + "/" + name; }

CommandResult runShell(const std::string& command) {
    CommandResult result;
    std::string full = "( " + command + " ) 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

bool haveProgram(const std::string& name) {
    return runShell("command -v " + shellQuote(name) + " >/dev/null").exitCode == 0;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

CommandResult runPython(const std::string& dir, const std::string& script,
                        const std::vector<std::string>& args) {
    static int counter = 0;
    std::string path = dir + "/script" + std::to_string(++counter) + ".py";
    writeFile(path, script);
    std::string cmd = std::string(SYSTEM_PYTHON) + " " + shellQuote(path);
    for (const auto& a : args)
        cmd += " " + shellQuote(a);
    return runShell(cmd);
}

bool waitUntil(const std::function<bool()>& condition, long timeoutMs, long intervalMs) {
    Poco::Timestamp start;
    while (!condition()) {
        if (start.elapsed() > timeoutMs * 1000)
            return false;
        Poco::Thread::sleep(intervalMs);
    }
    return true;
}

} // namespace QeraTest
