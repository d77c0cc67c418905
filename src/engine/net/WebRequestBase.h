// One HTTP(S) request of the engine: the parts that do not depend on the
// HTTP library. Callers set the public fields between construction and
// receive().
#pragma once

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/URI.h>

#include <istream>
#include <string>

namespace YEX {

class URI;
class WebDataStore;

// Name of the header that tells how an answer body is compressed.
extern const std::string CONTENT_ENCODING;

class WebRequestBase {
public:
    virtual ~WebRequestBase();

    WebRequestBase(const WebRequestBase&) = delete;
    WebRequestBase& operator=(const WebRequestBase&) = delete;

    // Performs the request, fills response and returns the answer body. The
    // stream stays readable until the request is destroyed or, with a
    // caller's session, until that session sends its next request.
    std::istream& receive(Poco::Net::HTTPResponse& response);
    std::istream& receive();

    // Hand back answers other than 200 and 206 instead of raising.
    bool allowErrors;
    // Shared cookie store (not owned); without one the session's own serve.
    WebDataStore* dataStore;
    // The target; replaced by every redirect that is followed.
    Poco::URI uri;
    // Extra request headers (e.g. "Range").
    Poco::Net::NameValueCollection headers;
    // When not empty the request is a POST carrying it, otherwise a GET.
    std::string body;
    std::string contentType;
    // A POST whose repetition does no harm (a GET always is one): when a kept
    // connection ends before any byte of the answer, the request is sent once
    // more on a new connection.
    bool idempotent;

protected:
    explicit WebRequestBase(const URI& target);
    virtual std::istream& receiveImpl(Poco::Net::HTTPResponse& response) = 0;

private:
    Poco::Net::HTTPResponse ownResponse;
};

} // namespace YEX
