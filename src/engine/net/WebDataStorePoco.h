// The cookie store of the engine's HTTP requests. Only names and values are
// kept, together with the host that set each cookie and whether it came over
// a secure connection: a cookie goes back only to the host that set it, and
// a cookie received over https (or marked Secure) never goes over http.
// Names compare without regard to ASCII letter case. Thread-safe.
#pragma once

#include "net/WebDataStore.h"

#include <Poco/Mutex.h>

#include <string>
#include <vector>

namespace Poco {
namespace Net {
class HTTPResponse;
}
} // namespace Poco

namespace YEX {

class WebDataStorePoco : public WebDataStore {
public:
    WebDataStorePoco();
    ~WebDataStorePoco() override;

    void reset() override;

    // The "Cookie" header value for a request to host ("" when there is
    // nothing to send); secure tells whether the request goes over https.
    std::string cookieHeader(const std::string& host, bool secure) const;

    // Stores every cookie of the response's "Set-Cookie" headers for host.
    void storeCookies(const Poco::Net::HTTPResponse& response, const std::string& host, bool secure);

    // Stores one cookie (replacing one of the same name for the same host).
    // A cookie that came over http does not replace one that came securely.
    void setCookie(const std::string& name, const std::string& value, const std::string& host, bool secure);

    // The value of a cookie for host; "" when there is none.
    std::string getCookie(const std::string& name, const std::string& host) const;

    std::size_t size() const;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string host;
        bool secure;
    };

    mutable Poco::FastMutex mutex;
    std::vector<Cookie> cookies;
};

} // namespace YEX
