// The playback server's request-handler factory: one handler per request.
#pragma once

#include "playback/PublishedParamsList.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/SharedPtr.h>

namespace YEX {

class PlaybackHTTPServer;

class PlaybackRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    // Bound to the server's published sets, which outlive the server for
    // as long as a request holds them.
    explicit PlaybackRequestHandlerFactory(const PlaybackHTTPServer& server);
    ~PlaybackRequestHandlerFactory() override;

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

private:
    Poco::SharedPtr<PublishedParamsList> _published;
};

} // namespace YEX
