// A certificate authority and server certificates made at test time by
// openssl(1): RSA 2048 keys, SHA-256 signatures, valid for two days. Keys
// live only in the folder given to the authority.
#pragma once

#include <string>
#include <vector>

namespace QeraTest {

struct TestCertificate {
    std::string certFile; // PEM
    std::string keyFile;  // PEM, unencrypted
};

class TestCA {
public:
    // Makes a new self-signed authority in dir (which must exist and outlive
    // the object). Throws std::runtime_error with openssl's output on failure.
    explicit TestCA(const std::string& dir, const std::string& commonName = "QERA Test CA");

    // The authority's certificate: a CA file for clients.
    const std::string& certFile() const { return _ca.certFile; }
    const TestCertificate& certificate() const { return _ca; }

    // A server certificate signed by this authority. altNames are
    // subjectAltName entries such as "IP:127.0.0.1" or "DNS:localhost"; the
    // first one's value is also the common name. name picks the file names.
    TestCertificate issue(const std::string& name, const std::vector<std::string>& altNames) const;

    // The usual loopback server certificate: IP:127.0.0.1, IP:127.0.0.2 and
    // DNS:localhost.
    TestCertificate issueLoopback(const std::string& name = "loopback") const;

private:
    std::string _dir;
    TestCertificate _ca;
};

} // namespace QeraTest
