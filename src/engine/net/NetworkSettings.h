// The process-wide settings of the engine's HTTP traffic: user agent,
// application identity, language, proxy, trusted certificate authorities and
// the shared TLS client context, plus the current network type.
#pragma once

#include "net/NetworkStatusMonitor.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <Poco/Timespan.h>
#include <Poco/Types.h>

#include <string>

namespace Poco {
namespace Net {
class HTTPRequest;
class HTTPClientSession;
// The TLS context is held and handed out by pointer only: its header pulls
// in OpenSSL's and the certificates' headers, which most users of the
// settings never need.
class Context;
} // namespace Net
} // namespace Poco

namespace YEX {

class NetworkSettings {
public:
    enum NetworkType {
        NETWORK_ONLINE = 0,        // Wi-Fi or Ethernet
        NETWORK_ONLINE_MOBILE = 1, // mobile network (never produced here)
        NETWORK_OFFLINE = 2,
    };

    // Used when buildEntryURL is given an empty URL.
    static const std::string DEFAULT_PORTAL_URL;
    // The time-outs a settings object starts with.
    static constexpr long DEFAULT_CONNECT_TIMEOUT_SECONDS = 15;
    static constexpr long DEFAULT_RECEIVE_TIMEOUT_SECONDS = 30;

    // Builds a settings object with its own reachability monitor, watching
    // the given host, and starts the monitor. The engine uses the one
    // instance of defaultSettings(); separate objects serve tests.
    explicit NetworkSettings(const std::string& monitoredHost = NetworkStatusMonitor::SERVICE_HOST);
    ~NetworkSettings();
    NetworkSettings(const NetworkSettings&) = delete;
    NetworkSettings& operator=(const NetworkSettings&) = delete;

    static NetworkSettings& defaultSettings();

    void setUserAgentParams(const std::string& comment, const std::string& extra, const std::string& prefix);
    void setAppInformation(const std::string& appId, const std::string& appVersion);
    void updateUserAgent();
    void setNetworkType(NetworkType type);
    void setAllowMobileDownloads(bool allow);
    void setScreenSize(double inches);

    // Adds "Accept", "Accept-Encoding", "User-Agent" and (when a language is
    // set) "Accept-Language", and sets HTTP/1.1.
    void prepareRequest(Poco::Net::HTTPRequest& request, bool allowCompression);
    // Applies the proxy when one is configured; otherwise makes sure the
    // session uses none. Sets the session's time-outs: connectTimeout for
    // the connection, receiveTimeout for each send and receive.
    void prepareHTTPSession(Poco::Net::HTTPClientSession& session);
    // The portal entry URL for a page of the service's web portal.
    std::string buildEntryURL(const std::string& url);
    // The shared TLS client context: peer and host-name verification on,
    // TLS 1.2 or later, trusting caLocation (or the system's authorities when
    // it is empty). A changed caLocation gives a new context.
    Poco::AutoPtr<Poco::Net::Context> defaultContext();

    // Copies taken under the mutex.
    std::string getUserAgent();
    std::string getAppId();
    std::string getAppVersion();
    NetworkType getNetworkType();

    Poco::BasicEvent<const int, Poco::FastMutex> waitTick;
    Poco::BasicEvent<const NetworkType, Poco::FastMutex> networkTypeChanged;
    Poco::BasicEvent<const bool, Poco::FastMutex> allowMobileDownloadsChanged;

    // Fields below are written under `mutex` by their writers.
    NetworkType networkType;

private:
    NetworkStatusMonitor statusMonitor;

public:
    bool allowMobileDownloads;

private:
    std::string userAgent;

public:
    bool useProxy;

private:
    Poco::AutoPtr<Poco::Net::Context> tlsContext;
    std::string tlsContextCALocation;

public:
    std::string caLocation;
    std::string proxyLogin;
    std::string proxyPassword; // in memory only; never stored or logged
    std::string proxyHost;
    std::string language;
    Poco::UInt16 proxyPort;
    // How long a connection may take to be made, and how long a send or a
    // receive may wait for the peer, in every session of the engine.
    Poco::Timespan connectTimeout;
    Poco::Timespan receiveTimeout;

private:
    std::string appId;
    std::string appVersion;
    std::string userAgentComment;
    std::string userAgentExtra;
    std::string userAgentPrefix;

public:
    double screenSize;
    Poco::FastMutex mutex;

private:
    void updateUserAgentLocked();
};

} // namespace YEX
