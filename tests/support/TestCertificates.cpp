#include "support/TestCertificates.h"

#include "support/TestSupport.h"

#include <stdexcept>

namespace QeraTest {

namespace {

void run(const std::string& command) {
    CommandResult result = runShell(command);
    if (result.exitCode != 0)
        throw std::runtime_error("openssl failed: " + command + "\n" + result.output);
}

std::string valueOf(const std::string& altName) {
    std::string::size_type colon = altName.find(':');
    return colon == std::string::npos ? altName : altName.substr(colon + 1);
}

} // namespace

TestCA::TestCA(const std::string& dir, const std::string& commonName) : _dir(dir) {
    _ca.certFile = dir + "/ca.pem";
    _ca.keyFile = dir + "/ca.key";
    run("openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 2"
        " -keyout " + shellQuote(_ca.keyFile) + " -out " + shellQuote(_ca.certFile) +
        " -subj " + shellQuote("/CN=" + commonName) +
        " -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'");
}

TestCertificate TestCA::issue(const std::string& name, const std::vector<std::string>& altNames) const {
    if (altNames.empty())
        throw std::invalid_argument("a server certificate needs at least one subjectAltName");
    TestCertificate cert;
    cert.certFile = _dir + "/" + name + ".pem";
    cert.keyFile = _dir + "/" + name + ".key";
    const std::string request = _dir + "/" + name + ".csr";
    const std::string extensions = _dir + "/" + name + ".ext";
    std::string san;
    for (const auto& alt : altNames)
        san += (san.empty() ? "" : ",") + alt;
    writeFile(extensions, "basicConstraints=CA:FALSE\n"
                          "keyUsage=critical,digitalSignature,keyEncipherment\n"
                          "extendedKeyUsage=serverAuth\n"
                          "subjectAltName=" + san + "\n");
    run("openssl req -newkey rsa:2048 -sha256 -nodes -keyout " + shellQuote(cert.keyFile) + " -out " +
        shellQuote(request) + " -subj " + shellQuote("/CN=" + valueOf(altNames.front())));
    run("openssl x509 -req -sha256 -days 2 -in " + shellQuote(request) + " -CA " + shellQuote(_ca.certFile) +
        " -CAkey " + shellQuote(_ca.keyFile) + " -CAcreateserial -CAserial " + shellQuote(_dir + "/ca.srl") +
        " -extfile " + shellQuote(extensions) + " -out " + shellQuote(cert.certFile));
    return cert;
}

TestCertificate TestCA::issueLoopback(const std::string& name) const {
    return issue(name, {"IP:127.0.0.1", "IP:127.0.0.2", "DNS:localhost"});
}

} // namespace QeraTest
