/*
 * Keeps the shared settings under one mutex and turns them into what a connection needs: request
 * headers, proxy and time-outs, entry URLs and a TLS context. Setters for the agent's parts
 * rebuild the derived string, and those for the network type and mobile downloads raise an event
 * on a change. The prepare methods copy values under the lock and use the copies after releasing
 * it. The mutex is not recursive, so code that holds it must not call a method that locks it.
 */
#include "net/NetworkSettings.h"

#include "base/URI.h"

#include <Poco/Format.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPMessage.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/SingletonHolder.h>

namespace YEX {

const std::string NetworkSettings::DEFAULT_PORTAL_URL = "http://portal.qera-player.example/";

// The monitor gets this pointer while later members, the mutex among them, are not yet built. It
// is therefore started only at the end of the body, since starting can call setNetworkType at
// once.
NetworkSettings::NetworkSettings(const std::string& monitoredHost)
    : networkType(NETWORK_ONLINE),
      statusMonitor(this, monitoredHost),
      allowMobileDownloads(false),
      useProxy(false),
      proxyPort(80),
      connectTimeout(DEFAULT_CONNECT_TIMEOUT_SECONDS, 0),
      receiveTimeout(DEFAULT_RECEIVE_TIMEOUT_SECONDS, 0),
      screenSize(0) {
    Poco::Net::initializeSSL();
    // Sessions copy Poco's global proxy configuration when they are made;
    // keep it empty so that a session without our proxy really has none.
    Poco::Net::HTTPClientSession::setGlobalProxyConfig(Poco::Net::HTTPClientSession::ProxyConfig());
    setUserAgentParams("", "", "");
    statusMonitor.start();
}

NetworkSettings::~NetworkSettings() {
    // The watcher thread calls back into this object: stop it first.
    statusMonitor.stop();
    // The context owns OpenSSL objects, so this reference is dropped before the library is shut
    // down.
    tlsContext = nullptr;
    Poco::Net::uninitializeSSL();
}

// The holder creates the instance on the first call, watching the default host, and destroys it
// with the other statics at exit.
NetworkSettings& NetworkSettings::defaultSettings() {
    static Poco::SingletonHolder<NetworkSettings> holder;
    return *holder.get();
}

void NetworkSettings::setUserAgentParams(const std::string& comment, const std::string& extra,
                                         const std::string& prefix) {
    Poco::FastMutex::ScopedLock lock(mutex);
    userAgentComment = comment;
    userAgentExtra = extra;
    userAgentPrefix = prefix;
    updateUserAgentLocked();
}

void NetworkSettings::setAppInformation(const std::string& id, const std::string& version) {
    Poco::FastMutex::ScopedLock lock(mutex);
    appId = id;
    appVersion = version;
    updateUserAgentLocked();
}

std::string NetworkSettings::getAppId() {
    Poco::FastMutex::ScopedLock lock(mutex);
    return appId;
}

std::string NetworkSettings::getAppVersion() {
    Poco::FastMutex::ScopedLock lock(mutex);
    return appVersion;
}

void NetworkSettings::updateUserAgent() {
    Poco::FastMutex::ScopedLock lock(mutex);
    updateUserAgentLocked();
}

// The caller holds the mutex. Empty parts vanish together with their separators: with nothing set
// the result is "Mozilla/5.0 (compatible; VellContent)"; with prefix P, comment C, application a,
// version 1 and extra E it is "Mozilla/5.0 (P; compatible; C; VellContent) a/1 E". The version is
// left out when the application id is empty.
void NetworkSettings::updateUserAgentLocked() {
    std::string comment = userAgentComment.empty() ? std::string() : userAgentComment + "; ";
    std::string prefix = userAgentPrefix.empty() ? std::string() : userAgentPrefix + "; ";
    userAgent = Poco::format("Mozilla/5.0 (%scompatible; %sVellContent)", prefix, comment);
    if (!appId.empty())
        userAgent += " " + appId + "/" + appVersion;
    if (!userAgentExtra.empty())
        userAgent += " " + userAgentExtra;
}

void NetworkSettings::setNetworkType(NetworkType type) {
    {
        Poco::FastMutex::ScopedLock lock(mutex);
        if (type == networkType)
            return;
        networkType = type;
    }
    // Raised after the lock is released, so that a handler can call the getters without locking
    // the mutex twice. An unchanged value has returned above and raises nothing.
    networkTypeChanged.notify(nullptr, type);
}

void NetworkSettings::setAllowMobileDownloads(bool allow) {
    {
        Poco::FastMutex::ScopedLock lock(mutex);
        if (allow == allowMobileDownloads)
            return;
        allowMobileDownloads = allow;
    }
    allowMobileDownloadsChanged.notify(nullptr, allow);
}

void NetworkSettings::setScreenSize(double inches) {
    Poco::FastMutex::ScopedLock lock(mutex);
    screenSize = inches;
}

std::string NetworkSettings::getUserAgent() {
    Poco::FastMutex::ScopedLock lock(mutex);
    return userAgent;
}

NetworkSettings::NetworkType NetworkSettings::getNetworkType() {
    Poco::FastMutex::ScopedLock lock(mutex);
    return networkType;
}

void NetworkSettings::prepareRequest(Poco::Net::HTTPRequest& request, bool allowCompression) {
    std::string agent;
    std::string acceptLanguage;
    {
        Poco::FastMutex::ScopedLock lock(mutex);
        agent = userAgent;
        acceptLanguage = language;
    }
    request.set("Accept", "*/*");
    // "identity" asks for a body without content coding, the kind HTTPBodyReader::canRead accepts.
    request.set("Accept-Encoding", allowCompression ? "gzip, deflate" : "identity");
    request.set("User-Agent", agent);
    if (!acceptLanguage.empty())
        request.set("Accept-Language", acceptLanguage);
    request.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
}

void NetworkSettings::prepareHTTPSession(Poco::Net::HTTPClientSession& session) {
    // A default config has an empty host, which the session takes as no proxy. Setting it even
    // when useProxy is off therefore also clears a proxy the session had before.
    Poco::Net::HTTPClientSession::ProxyConfig config;
    Poco::Timespan connect;
    Poco::Timespan receive;
    {
        Poco::FastMutex::ScopedLock lock(mutex);
        connect = connectTimeout;
        receive = receiveTimeout;
        if (useProxy) {
            config.host = proxyHost;
            config.port = proxyPort;
            config.username = proxyLogin;
            config.password = proxyPassword;
            // The HTTP library sends Basic credentials whatever they are:
            // an empty login would go as "Basic Og==", which no proxy
            // asked for.
            if (proxyLogin.empty() && proxyPassword.empty())
                config.authMethod = Poco::Net::HTTPClientSession::PROXY_AUTH_NONE;
        }
    }
    session.setProxyConfig(config);
    session.setTimeout(connect, receive, receive);
}

// Appends the application's parameters to the query the URL already has. For query "x=1", id "a",
// version "2" and a 5.5 inch screen the result is
// "x=1&AppID=a&AppVersion=2&WithoutPlugin=1&ScreenSize=55".
std::string NetworkSettings::buildEntryURL(const std::string& url) {
    std::string id;
    std::string version;
    double screen;
    {
        Poco::FastMutex::ScopedLock lock(mutex);
        id = appId;
        version = appVersion;
        screen = screenSize;
    }
    URI uri(url.empty() ? DEFAULT_PORTAL_URL : url);
    if (uri.getScheme() == "vlwp")
        uri.setScheme("http");
    std::string query = uri.getQuery();
    if (!query.empty())
        query += "&";
    query += Poco::format("AppID=%s&AppVersion=%s&WithoutPlugin=1", id, version);
    // Sent in whole tenths of an inch, the rest cut off; a size of 0, the initial value, leaves
    // the parameter out.
    if (screen > 0)
        query += Poco::format("&ScreenSize=%d", static_cast<int>(screen * 10));
    uri.setQuery(query);
    return uri.toString();
}

// Builds the context on first use and again when caLocation differs from the one it was built
// with. The lock is held throughout, so threads arriving together wait and share one context
// instead of each building their own.
Poco::Net::Context::Ptr NetworkSettings::defaultContext() {
    Poco::FastMutex::ScopedLock lock(mutex);
    if (tlsContext && tlsContextCALocation == caLocation)
        return tlsContext;

    Poco::Net::Context::Params params;
    params.caLocation = caLocation;
    // The system's authorities are loaded only without a caLocation; a configured one replaces
    // them rather than adding to them.
    params.loadDefaultCAs = caLocation.empty();
    // Strict: Poco skips the host-name check for loopback peers in relaxed
    // mode; a client always receives the server's certificate, so strict
    // costs nothing else.
    params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
    params.verificationDepth = 9;
    params.cipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
    context->enableExtendedCertificateVerification(true);

    Poco::Net::SSLManager::InvalidCertificateHandlerPtr reject = new Poco::Net::RejectCertificateHandler(false);
    // Also makes this context the default for client sessions that are created without one of
    // their own.
    Poco::Net::SSLManager::instance().initializeClient(nullptr, reject, context);

    // Stored only once everything above has succeeded: after an exception the old pair stays and
    // the next call tries again. Holders of a replaced context keep it alive through their own
    // references.
    tlsContext = context;
    tlsContextCALocation = caLocation;
    return tlsContext;
}

} // namespace YEX
