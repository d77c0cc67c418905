// Debian's nginx as a test peer: started from a temporary configuration in
// a test folder (pid, logs and temporary files there too), in the
// foreground, on free loopback ports, for plain HTTP and optionally HTTPS.
// Every request is logged in a tab-separated format that tests read back
// (connection number for keep-alive reuse, Range, cookies, credentials,
// request body, ...).
#pragma once

#include "support/BackgroundProcess.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace QeraTest {

// One line of the access log. Fields (empty when nginx logged "-"):
// connection, requests (on that connection), scheme, host, method, uri,
// args, status, range, cookie, authorization, user_agent, accept,
// accept_encoding, accept_language, content_type, content_length, body,
// bytes_sent, ssl_protocol, server_port.
struct NginxLogEntry {
    std::map<std::string, std::string> fields;
    std::string operator[](const std::string& name) const;
};

class NginxServer {
public:
    struct Options {
        // Folder served as the document root; empty: dir/www, created.
        std::string root;
        // Enables a second, TLS listener with this certificate.
        const TestCertificate* certificate = nullptr;
        // Directives added inside the server block (both listeners), such
        // as locations; "$PORT" and "$SSL_PORT" are replaced by the ports.
        std::string serverConfig;
        // Directives added inside the http block.
        std::string httpConfig;
        std::string sslProtocols = "TLSv1.2 TLSv1.3";
        // Empty: nginx's default cipher list.
        std::string sslCiphers;
        // Loopback addresses to listen on (same ports on each).
        std::vector<std::string> addresses = {"127.0.0.1"};
    };

    // True when an nginx binary is installed.
    static bool available();

    // Writes the configuration into dir (which must exist and outlive the
    // server) and starts nginx; throws std::runtime_error with nginx's
    // output when it does not come up.
    NginxServer(const std::string& dir, const Options& options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return _port; }
    int sslPort() const { return _sslPort; }
    const std::string& root() const { return _root; }

    // "http://<address>:<port><path>" and the same with https.
    std::string url(const std::string& path, const std::string& address = "127.0.0.1") const;
    std::string sslUrl(const std::string& path, const std::string& address = "127.0.0.1") const;

    // The access log; waits up to timeoutMs for at least atLeast lines (nginx
    // writes a line after the answer has gone out).
    std::vector<NginxLogEntry> log(std::size_t atLeast = 0, long timeoutMs = HANG_GUARD_MS) const;
    std::string errorLog() const;

    void stop();

private:
    void writeConfig(const Options& options);
    bool launch();

    std::string _dir;
    std::string _root;
    int _port = 0;
    int _sslPort = 0;
    BackgroundProcess _process;
    std::vector<std::string> _addresses;
};

// Decodes nginx's "\xHH" escapes of a logged value.
std::string nginxUnescape(const std::string& value);

// A free TCP port on 127.0.0.1 at the moment of asking.
int freeLoopbackPort();

} // namespace QeraTest
