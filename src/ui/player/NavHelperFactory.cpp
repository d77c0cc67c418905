#include "ui/player/NavHelperFactory.h"

#include "playback/RemuxNavHelperHTTP.h"

#include <memory>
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
    std::unique_ptr<YEX::RemuxNavHelperHTTP> helper(new YEX::RemuxNavHelperHTTP(item));
    // Nothing is published until the first segment is prepared.
    helper->setPlaybackServer(server);
    return helper.release();
}

void detachNavHelper(YEX::RemuxNavHelper* helper) {
    // Called at the stop and again before the delete: a detached helper
    // detaches nothing more.
    if (auto* published = dynamic_cast<YEX::RemuxNavHelperHTTP*>(helper)) {
        published->setPlaybackServer(nullptr);
    }
}
