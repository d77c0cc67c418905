// One HTTP(S) request over Poco: the engine's request headers, up to 30
// attempts following 301, 302, 303 and 307 with the same method and body,
// cookies scoped to the host that set them, and gzip or deflate bodies.
//
// Redirects to schemes other than http and https, and from https to http,
// are refused; when a redirect leads to another host (or port), the
// caller's "Cookie" and "Authorization" headers are not sent there.
#pragma once

#include "net/NetworkCancel.h"
#include "net/WebRequestBase.h"

#include <memory>

namespace YEX {

class WebSession;
class WebSessionPoco;
class WebDataStorePoco;

class WebRequestPoco : public WebRequestBase {
public:
    // pParams is reserved and must be null. With a null session the request
    // makes a fresh session for every attempt and deletes it; a caller's
    // session must outlive the request.
    WebRequestPoco(const URI& target, void* pParams = nullptr, WebSession* session = nullptr);
    ~WebRequestPoco() override;

    static WebSessionPoco* createSession(const URI& target, bool keepAlive);
    static WebDataStorePoco* createDataStore();

    // The session of the latest attempt (the caller's, or the request's own).
    WebSession* session;
    bool ownsSession;

protected:
    std::istream& receiveImpl(Poco::Net::HTTPResponse& response) override;

private:
    std::unique_ptr<std::istream> decodingStream;
    WebSessionPoco* callerSession;
    // The waker of the calling thread's cancel for the session of the latest
    // attempt: the answer's body is read until the request is destroyed.
    std::unique_ptr<NetworkCancel::Registration> cancelRegistration;
};

} // namespace YEX
