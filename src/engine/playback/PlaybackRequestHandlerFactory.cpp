#include "playback/PlaybackRequestHandlerFactory.h"

#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackRequestHandler.h"

namespace YEX {

PlaybackRequestHandlerFactory::PlaybackRequestHandlerFactory(const PlaybackHTTPServer& server,
                                                             const Poco::AutoPtr<PlaybackConnectionFilter>& filter)
    : _published(server.published()), _filter(filter) {}

PlaybackRequestHandlerFactory::~PlaybackRequestHandlerFactory() = default;

Poco::Net::HTTPRequestHandler* PlaybackRequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest&) {
    if (_filter) {
        _filter->connectionTaken();
    }
    return new PlaybackRequestHandler(_published);
}

} // namespace YEX
