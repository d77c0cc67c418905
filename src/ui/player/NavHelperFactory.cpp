#include "ui/player/NavHelperFactory.h"

#include <stdexcept>
#include <utility>

namespace {

NavHelperFactory& replacement() {
    static NavHelperFactory factory;
    return factory;
}

} // namespace

void setNavHelperFactory(NavHelperFactory factory) { replacement() = std::move(factory); }

YEX::RemuxNavHelper* createNavHelper(YEX::ContentItem* item, YEX::PlaybackHTTPServer* server) {
    if (replacement()) {
        return replacement()(item, server);
    }
    throw std::runtime_error("DVD playback needs the remuxing helper");
}

void detachNavHelper(YEX::RemuxNavHelper*) {
    // The helpers made here publish nothing yet.
}
