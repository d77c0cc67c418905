// Debian's tinyproxy as a test peer: an HTTP proxy (with CONNECT for https)
// on a free loopback port, from a temporary configuration in a test folder,
// optionally requiring Basic authentication.
#pragma once

#include "support/BackgroundProcess.h"

#include <string>

namespace QeraTest {

class TinyproxyServer {
public:
    static bool available();

    // Starts the proxy; with a non-empty user it requires that user and
    // password. It closes a connection (a tunnel too) that was idle for
    // idleTimeoutSeconds. Throws std::runtime_error when it does not come up.
    TinyproxyServer(const std::string& dir, const std::string& user = "", const std::string& password = "",
                    int idleTimeoutSeconds = 30);
    ~TinyproxyServer();
    TinyproxyServer(const TinyproxyServer&) = delete;
    TinyproxyServer& operator=(const TinyproxyServer&) = delete;

    int port() const { return _port; }
    // The proxy's log (one "Request" line per proxied request).
    std::string log() const;
    void stop();

private:
    std::string _dir;
    int _port = 0;
    BackgroundProcess _process;
};

} // namespace QeraTest
