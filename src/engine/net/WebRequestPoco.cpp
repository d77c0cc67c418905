#include "net/WebRequestPoco.h"

#include "base/URI.h"
#include "net/NetworkSettings.h"
#include "net/WebDataStorePoco.h"
#include "net/WebSessionPoco.h"

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/InflatingStream.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/NetException.h>
#include <Poco/String.h>

#include <sys/socket.h>

#include <cerrno>

namespace YEX {

namespace {

const int MAX_ATTEMPTS = 30;
// Bytes of a redirect answer's body that are read away to keep the
// connection; a longer body closes the connection instead.
const std::streamsize MAX_REDIRECT_BODY = 65536;

bool isRedirect(int status) {
    return status == Poco::Net::HTTPResponse::HTTP_MOVED_PERMANENTLY || status == Poco::Net::HTTPResponse::HTTP_FOUND ||
           status == Poco::Net::HTTPResponse::HTTP_SEE_OTHER ||
           status == Poco::Net::HTTPResponse::HTTP_TEMPORARY_REDIRECT;
}

std::string requestTarget(const Poco::URI& uri) {
    std::string target = uri.getPathAndQuery();
    return target.empty() ? "/" : target;
}

bool sameOrigin(const Poco::URI& a, const Poco::URI& b) {
    return Poco::icompare(a.getHost(), b.getHost()) == 0 && a.getPort() == b.getPort();
}

bool isSecureScheme(const Poco::URI& uri) { return uri.getScheme() == "https"; }

// Only HTTP and HTTPS are spoken here; URI keeps schemes in lower case.
bool isHttpScheme(const Poco::URI& uri) { return uri.getScheme() == "http" || isSecureScheme(uri); }

// Reads away a small redirect body so that the connection can carry the
// next attempt; false when the body is too long to be worth it.
bool drain(std::istream& in) {
    char buffer[4096];
    std::streamsize total = 0;
    while (in.good() && total <= MAX_REDIRECT_BODY) {
        in.read(buffer, sizeof(buffer));
        total += in.gcount();
    }
    return in.eof() && total <= MAX_REDIRECT_BODY;
}

// A kept connection that is readable while no answer is due has been
// closed by the peer (or holds stray bytes): servers and proxies close idle
// connections, some (tinyproxy) right after an HTTP/1.1 answer without
// saying "Connection: close". A request sent on it would get no answer.
bool peerHasClosed(Poco::Net::HTTPClientSession& session) {
    try {
        return session.socket().poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR);
    } catch (const Poco::Exception&) {
        return true;
    }
}

// Waits, within the session's receive time-out, until the answer's first
// byte or the connection's end comes, without taking any byte: false when the
// peer ended the connection (closed or reset it) before sending a byte. On a
// kept connection that is the peer's idle close crossing our request on the
// wire, which the check before reuse cannot see coming.
bool answerBegins(Poco::Net::HTTPClientSession& session) {
    // The request is still in the library's buffer until it is flushed.
    session.flushRequest();
    Poco::Net::StreamSocket& socket = session.socket();
    if (!socket.poll(session.getTimeout(), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR))
        throw Poco::TimeoutException();
    char byte;
    ssize_t n;
    do
        n = ::recv(socket.impl()->sockfd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    // Nothing to peek after all: the HTTP library reads (and fails) itself.
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

} // namespace

WebRequestPoco::WebRequestPoco(const URI& target, void* pParams, WebSession* session_)
    : WebRequestBase(target), session(session_), ownsSession(session_ == nullptr), callerSession(nullptr) {
    poco_assert(pParams == NULL);
    (void)pParams;
    if (session_) {
        callerSession = dynamic_cast<WebSessionPoco*>(session_);
        if (!callerSession)
            throw Poco::InvalidArgumentException("The session of a request must be a WebSessionPoco");
    }
}

WebRequestPoco::~WebRequestPoco() {
    decodingStream.reset();
    cancelRegistration.reset();
    if (session != callerSession)
        delete session;
}

WebSessionPoco* WebRequestPoco::createSession(const URI& target, bool keepAlive) {
    return new WebSessionPoco(target, keepAlive);
}

WebDataStorePoco* WebRequestPoco::createDataStore() { return new WebDataStorePoco(); }

std::istream& WebRequestPoco::receiveImpl(Poco::Net::HTTPResponse& response) {
    NetworkSettings& settings = NetworkSettings::defaultSettings();
    decodingStream.reset();

    Poco::Net::HTTPRequest request(body.empty() ? Poco::Net::HTTPRequest::HTTP_GET : Poco::Net::HTTPRequest::HTTP_POST,
                                   requestTarget(uri), Poco::Net::HTTPMessage::HTTP_1_1);
    settings.prepareRequest(request, true);
    if (!body.empty()) {
        request.setContentType(contentType);
        request.setContentLength(static_cast<std::streamsize>(body.size()));
    }
    // Caller's "Cookie" and "Authorization" go only to the first target's
    // host; the rest of the headers follow every redirect.
    std::string callerCookie;
    std::string callerAuthorization;
    for (const auto& header : headers) {
        if (Poco::icompare(header.first, "Cookie") == 0)
            callerCookie = callerCookie.empty() ? header.second : callerCookie + "; " + header.second;
        else if (Poco::icompare(header.first, "Authorization") == 0)
            callerAuthorization = header.second;
        else
            request.add(header.first, header.second);
    }
    const Poco::URI origin = uri;

    // A caller's session is used while its transport fits the target; a
    // redirect to the other scheme continues on sessions of our own.
    bool useOwnSessions = callerSession == nullptr;
    // A request that may go twice is sent once more on a new connection when
    // a kept connection ended before any byte of its answer (as browsers do);
    // once per receive.
    bool mayResend = body.empty() || idempotent;

    for (int attempt = 0; attempt < MAX_ATTEMPTS;) {
        const bool secure = isSecureScheme(uri);
        if (!useOwnSessions && callerSession->isSecure() != secure)
            useOwnSessions = true;
        // A session of our own from an earlier attempt (or an earlier
        // receive) goes, whichever session this attempt uses.
        cancelRegistration.reset();
        if (session != callerSession)
            delete session;
        session = nullptr;
        if (useOwnSessions)
            session = new WebSessionPoco(URI(uri.toString()), false);
        else
            session = callerSession;
        auto* webSession = useOwnSessions ? static_cast<WebSessionPoco*>(session) : callerSession;
        Poco::Net::HTTPClientSession& httpSession = *webSession->httpSession;

        WebDataStorePoco* store = dataStore ? dynamic_cast<WebDataStorePoco*>(dataStore) : nullptr;
        if (!store)
            store = &webSession->cookies;
        std::string cookie = store->cookieHeader(uri.getHost(), secure);
        const bool atOrigin = sameOrigin(uri, origin);
        if (atOrigin && !callerCookie.empty())
            cookie = cookie.empty() ? callerCookie : callerCookie + "; " + cookie;
        if (cookie.empty())
            request.erase("Cookie");
        else
            request.set("Cookie", cookie);
        if (atOrigin && !callerAuthorization.empty())
            request.set("Authorization", callerAuthorization);
        else
            request.erase("Authorization");
        // The HTTP library adds these to the request itself when it sends
        // to a proxy in the clear; through a tunnel (https) it leaves them
        // alone, so what an earlier attempt got must not go on to the
        // origin server.
        request.erase("Proxy-Authorization");
        request.erase("Proxy-Connection");

        if (!httpSession.connected() || peerHasClosed(httpSession) || httpSession.getHost() != uri.getHost() ||
            httpSession.getPort() != uri.getPort()) {
            httpSession.reset();
            httpSession.setHost(uri.getHost());
            httpSession.setPort(uri.getPort());
        }
        const bool reusesConnection = httpSession.connected();
        request.setHost(uri.getHost(), uri.getPort());
        // A cancel of the calling thread shuts this attempt's connection
        // down; one given before the connection was made is seen here, or
        // once the request has been sent.
        cancelRegistration.reset(new NetworkCancel::Registration([&httpSession] { httpSession.socket().shutdown(); }));
        NetworkCancel::throwIfCancelled();

        int status = 0;
        std::istream* answer = nullptr;
        try {
            std::ostream& out = httpSession.sendRequest(request);
            if (!body.empty())
                out.write(body.data(), static_cast<std::streamsize>(body.size()));
            NetworkCancel::throwIfCancelled();
            if (reusesConnection && mayResend && !answerBegins(httpSession)) {
                NetworkCancel::throwIfCancelled();
                httpSession.reset();
                mayResend = false;
                continue;
            }
            answer = &httpSession.receiveResponse(response);
            status = response.getStatus();

            if (isRedirect(status)) {
                // A redirect without a target (no or an empty "Location")
                // cannot be followed.
                const std::string& location = response.get("Location");
                if (Poco::trim(location).empty())
                    throw Poco::NotFoundException("Location");
                Poco::URI next(uri);
                next.resolve(location);
                if (!isHttpScheme(next))
                    throw Poco::Net::HTTPException("Redirect to an unsupported scheme refused", next.toString(),
                                                   status);
                if (secure && !isSecureScheme(next))
                    throw Poco::Net::HTTPException("Redirect from https to http refused", next.toString(),
                                                   status);
                if (!drain(*answer))
                    httpSession.reset();
                uri = next;
                request.setURI(requestTarget(uri));
                ++attempt;
                continue;
            }
            if (status != Poco::Net::HTTPResponse::HTTP_OK && status != Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT &&
                !allowErrors)
                throw Poco::Net::HTTPException(response.getReason(), status);
        } catch (...) {
            // What is left of the answer must not reach the next request
            // on a kept connection.
            if (!useOwnSessions)
                httpSession.reset();
            throw;
        }

        if (status == Poco::Net::HTTPResponse::HTTP_OK || status == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT)
            store->storeCookies(response, uri.getHost(), secure);

        const std::string encoding = response.get(CONTENT_ENCODING, "");
        if (Poco::icompare(encoding, "gzip") == 0)
            decodingStream.reset(new Poco::InflatingInputStream(*answer, Poco::InflatingStreamBuf::STREAM_GZIP));
        else if (Poco::icompare(encoding, "deflate") == 0)
            decodingStream.reset(new Poco::InflatingInputStream(*answer, Poco::InflatingStreamBuf::STREAM_ZLIB));
        return decodingStream ? *decodingStream : *answer;
    }
    throw Poco::Net::HTTPException("Too many redirects", uri.toString());
}

} // namespace YEX
