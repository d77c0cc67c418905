#include "ui/viewers/WebNavigationPolicy.h"

#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>

bool WebNavigationPolicy::isLocalServerURL(const std::string& url) {
    try {
        const Poco::URI uri(url);
        // Poco gives http its default port when none is written; a user
        // part would make the same host name another authority.
        return Poco::toLower(uri.getScheme()) == "http" && uri.getUserInfo().empty() &&
               uri.getHost() == YEX::PlaybackHTTPServerParams::SERVER_HOST &&
               uri.getPort() == YEX::PlaybackHTTPServer::PORT;
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool WebNavigationPolicy::decodes(const std::string& url) {
    try {
        // The path is decoded as the URL is read, the query when its
        // fields are asked for.
        const Poco::URI uri(url);
        uri.getQueryParameters();
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

WebNavigationPolicy::Decision WebNavigationPolicy::decide(const std::string& url) {
    if (Poco::icompare(url.substr(0, 6), "about:") == 0) {
        return LOAD_INSIDE;
    }
    if (!decodes(url)) {
        return REFUSE;
    }
    if (isLocalServerURL(url)) {
        return LOAD_INSIDE;
    }
    try {
        const Poco::URI uri(url);
        const std::string scheme = Poco::toLower(uri.getScheme());
        if ((scheme == "http" || scheme == "https") && !uri.getHost().empty()) {
            return OPEN_IN_BROWSER;
        }
    } catch (const Poco::Exception&) {
    }
    return REFUSE;
}

WebNavigationPolicy::Decision WebNavigationPolicy::decide(const std::string& url, bool byUser) {
    const Decision decision = decide(url);
    return decision == OPEN_IN_BROWSER && !byUser ? REFUSE : decision;
}
