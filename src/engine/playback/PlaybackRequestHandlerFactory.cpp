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

void PlaybackRequestHandlerFactory::abortConnections() {
    // Poco's connections listen to this event and shut their sockets down
    // when it says to abort.
    const bool abortCurrent = true;
    serverStopped.notify(this, abortCurrent);
}

} // namespace YEX
