// One HTTP or HTTPS client connection, set up with the engine's network
// settings (TLS context, proxy), that requests can reuse (keep-alive).
#pragma once

#include "net/WebDataStorePoco.h"
#include "net/WebSession.h"

#include <Poco/Timespan.h>

#include <memory>

namespace Poco {
namespace Net {
class HTTPClientSession;
}
} // namespace Poco

namespace YEX {

class URI;

class WebSessionPoco : public WebSession {
public:
    // An HTTPS session (with the shared TLS context) for the scheme "https",
    // otherwise a plain one, to the target's host and port.
    WebSessionPoco(const URI& target, bool keepAlive);
    ~WebSessionPoco() override;

    WebSessionPoco(const WebSessionPoco&) = delete;
    WebSessionPoco& operator=(const WebSessionPoco&) = delete;

    // True for a TLS session.
    bool isSecure() const { return secure; }

    // Connection, send and receive timeout of the session.
    void setTimeout(const Poco::Timespan& timeout);

    std::unique_ptr<Poco::Net::HTTPClientSession> httpSession;
    // The session's cookies, used by requests without a shared store.
    WebDataStorePoco cookies;

private:
    bool secure;
};

} // namespace YEX
