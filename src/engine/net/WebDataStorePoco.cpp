/*
 * Keeps cookies in one list behind one mutex. storeCookies takes them from a response and passes
 * each named one to setCookie, which replaces or appends; cookieHeader later joins those that
 * match the host and the connection's security into one header value.
 */
#include "net/WebDataStorePoco.h"

#include <Poco/Net/HTTPCookie.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/String.h>

namespace YEX {

WebDataStorePoco::WebDataStorePoco() = default;

WebDataStorePoco::~WebDataStorePoco() = default;

void WebDataStorePoco::reset() {
    Poco::FastMutex::ScopedLock lock(mutex);
    cookies.clear();
}

std::string WebDataStorePoco::cookieHeader(const std::string& host, bool secure) const {
    Poco::FastMutex::ScopedLock lock(mutex);
    std::string header;
    for (const auto& cookie : cookies) {
        if (Poco::icompare(cookie.host, host) != 0)
            continue;
        // A secure cookie is held back from a plain http request.
        if (cookie.secure && !secure)
            continue;
        if (!header.empty())
            header += "; ";
        // Pairs follow list order, for example "a=1; b=2".
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

// Takes no lock itself: setCookie locks for each cookie, and the mutex is not recursive, so
// holding it here would deadlock.
void WebDataStorePoco::storeCookies(const Poco::Net::HTTPResponse& response, const std::string& host, bool secure) {
    std::vector<Poco::Net::HTTPCookie> received;
    response.getCookies(received);
    for (const auto& cookie : received) {
        if (cookie.getName().empty())
            continue;
        // A cookie marked Secure is stored as secure even when it came over http.
        setCookie(cookie.getName(), cookie.getValue(), host, secure || cookie.getSecure());
    }
}

void WebDataStorePoco::setCookie(const std::string& name, const std::string& value, const std::string& host,
                                 bool secure) {
    Poco::FastMutex::ScopedLock lock(mutex);
    for (auto& cookie : cookies) {
        if (Poco::icompare(cookie.name, name) == 0 && Poco::icompare(cookie.host, host) == 0) {
            // The stored secure value wins over one from http, and the new one is dropped.
            if (cookie.secure && !secure)
                return;
            // The match ignores case, so the spelling may differ; the latest one is sent back.
            cookie.name = name;
            cookie.value = value;
            cookie.secure = secure;
            return;
        }
    }
    cookies.push_back(Cookie{name, value, host, secure});
}

std::string WebDataStorePoco::getCookie(const std::string& name, const std::string& host) const {
    Poco::FastMutex::ScopedLock lock(mutex);
    for (const auto& cookie : cookies) {
        if (Poco::icompare(cookie.name, name) == 0 && Poco::icompare(cookie.host, host) == 0)
            return cookie.value;
    }
    return std::string();
}

std::size_t WebDataStorePoco::size() const {
    Poco::FastMutex::ScopedLock lock(mutex);
    return cookies.size();
}

} // namespace YEX
