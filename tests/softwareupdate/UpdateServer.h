// A local update service for the checker's tests: Debian's nginx over HTTPS
// with a test authority that the engine trusts through its certificate
// location (verification stays on) and over plain HTTP; an RSA key pair
// made by openssl(1) at test time, packages signed with `openssl dgst -sha1
// -sign` and their verdicts from `openssl dgst -sha1 -verify`.
#pragma once

#include "net/NetworkSettings.h"
#include "support/NginxServer.h"
#include "support/SavedNetworkSettings.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace QeraTest {

// The key pair of the update service, made by openssl in dir.
class UpdateKeys {
public:
    explicit UpdateKeys(const std::string& dir) : _keyDir(dir) {
        run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + shellQuote(privateKey()) +
            " && openssl pkey -in " + shellQuote(privateKey()) + " -pubout -out " + shellQuote(publicKey()));
    }

    std::string privateKey() const { return _keyDir + "/update-key.pem"; }
    std::string publicKey() const { return _keyDir + "/update-key.pub.pem"; }
    std::string publicKeyPem() const { return readFile(publicKey()); }

    // The Base64 signature of a file, made by openssl.
    std::string sign(const std::string& path) const {
        const std::string sig = path + ".sha1sig";
        run("openssl dgst -sha1 -sign " + shellQuote(privateKey()) + " -out " + shellQuote(sig) + " " +
            shellQuote(path));
        return run("base64 -w0 " + shellQuote(sig));
    }

    // openssl's verdict on the file with a Base64 signature.
    bool opensslVerifies(const std::string& path, const std::string& signatureBase64) const {
        const std::string encoded = _keyDir + "/verdict.b64";
        const std::string raw = _keyDir + "/verdict.sig";
        writeFile(encoded, signatureBase64);
        runShell("base64 -d " + shellQuote(encoded) + " > " + shellQuote(raw));
        const CommandResult result = runShell("openssl dgst -sha1 -verify " + shellQuote(publicKey()) +
                                              " -signature " + shellQuote(raw) + " " + shellQuote(path));
        return result.exitCode == 0 && result.output.find("Verified OK") != std::string::npos;
    }

    static std::string run(const std::string& command) {
        const CommandResult result = runShell(command);
        if (result.exitCode != 0) {
            throw std::runtime_error(command + ": " + result.output);
        }
        return result.output;
    }

private:
    std::string _keyDir;
};

// nginx serving dir/www over HTTP and HTTPS, with the service's keys.
class UpdateServer : public UpdateKeys {
public:
    // serverConfig: nginx directives for the server block ("$ROOT" is
    // replaced by the document root).
    UpdateServer(const std::string& dir, const std::string& serverConfig) : UpdateKeys(dir), _root(dir + "/www") {
        Poco::File(_root).createDirectories();
        _ca.reset(new TestCA(dir));
        _cert = _ca->issueLoopback();
        {
            YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
            Poco::FastMutex::ScopedLock lock(settings.mutex);
            settings.caLocation = _ca->certFile();
            settings.useProxy = false;
        }
        NginxServer::Options options;
        options.root = _root;
        options.certificate = &_cert;
        std::string config = serverConfig;
        for (std::size_t at = config.find("$ROOT"); at != std::string::npos; at = config.find("$ROOT", at)) {
            config.replace(at, 5, _root);
        }
        options.serverConfig = config;
        _nginx.reset(new NginxServer(dir, options));
    }

    NginxServer& nginx() { return *_nginx; }
    const std::string& root() const { return _root; }

    // The update information: the latest version, the download URL and the
    // signature, plus any further elements.
    static std::string info(const std::string& version, const std::string& downloadURL, const std::string& signature,
                            const std::string& more = std::string()) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SoftwareUpdate><AppVersion>" + version +
               "</AppVersion><DownloadURL>" + downloadURL + "</DownloadURL><Signature>" + signature +
               "</Signature>" + more + "</SoftwareUpdate>\n";
    }

private:
    // The settings' authority is this server's while it lives.
    SavedNetworkSettings _savedSettings;
    std::string _root;
    std::unique_ptr<TestCA> _ca;
    TestCertificate _cert;
    std::unique_ptr<NginxServer> _nginx;
};

} // namespace QeraTest
