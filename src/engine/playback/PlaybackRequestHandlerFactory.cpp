#include "playback/PlaybackRequestHandlerFactory.h"

#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackRequestHandler.h"

namespace YEX {

PlaybackRequestHandlerFactory::PlaybackRequestHandlerFactory(const PlaybackHTTPServer& server)
    : _published(server.published()) {}

PlaybackRequestHandlerFactory::~PlaybackRequestHandlerFactory() = default;

Poco::Net::HTTPRequestHandler* PlaybackRequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest&) {
    return new PlaybackRequestHandler(_published);
}

} // namespace YEX
