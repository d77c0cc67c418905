/*
 * Builds one Poco session, TLS or plain by the target's scheme, and applies the engine's network
 * settings to it before a request can use it.
 */
#include "net/WebSessionPoco.h"

#include "base/URI.h"
#include "net/NetworkSettings.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>

namespace YEX {

WebSessionPoco::WebSessionPoco(const URI& target, bool keepAlive) : secure(target.getScheme() == "https") {
    NetworkSettings& settings = NetworkSettings::defaultSettings();
    if (secure)
        httpSession.reset(
            new Poco::Net::HTTPSClientSession(target.getHost(), target.getPort(), settings.defaultContext()));
    else
        httpSession.reset(new Poco::Net::HTTPClientSession(target.getHost(), target.getPort()));
    httpSession->setKeepAlive(keepAlive);
    settings.prepareHTTPSession(*httpSession);
}

// Defined here because the header only forward-declares HTTPClientSession, and unique_ptr needs
// the complete type to delete it.
WebSessionPoco::~WebSessionPoco() = default;

void WebSessionPoco::setTimeout(const Poco::Timespan& timeout) { httpSession->setTimeout(timeout); }

} // namespace YEX
