#include "playback/PlaybackConnectionFilter.h"

namespace YEX {

namespace {
// How long one wait lasts before the queue and the running flag are looked
// at again: a connection taken without a word (one that Poco answers
// itself, a malformed request) frees its place unannounced.
const long RECHECK_MS = 20;
} // namespace

PlaybackConnectionFilter::PlaybackConnectionFilter(const Poco::SharedPtr<PublishedParamsList>& published,
                                                   int maxQueued)
    : _published(published), _maxQueued(maxQueued) {}

PlaybackConnectionFilter::~PlaybackConnectionFilter() = default;

bool PlaybackConnectionFilter::accept(const Poco::Net::StreamSocket&) {
    while (_published->isRunning()) {
        if (_server == nullptr || _server->queuedConnections() < _maxQueued) {
            return true;
        }
        _taken.tryWait(RECHECK_MS);
    }
    return false;
}

} // namespace YEX
