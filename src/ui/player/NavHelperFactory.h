// Where the player gets the navigation helper of a DVD-structured item:
// the helper that publishes its segments on the playback server.
#pragma once

#include <functional>

namespace YEX {
class ContentItem;
class PlaybackHTTPServer;
class RemuxNavHelper;
} // namespace YEX

// A new helper (owned by the caller) for the item, serving on the server.
// Throws std::exception (Poco's included) with the reason when the item
// cannot be navigated.
YEX::RemuxNavHelper* createNavHelper(YEX::ContentItem* item, YEX::PlaybackHTTPServer* server);
// Withdraws what the helper serves; before it is deleted.
void detachNavHelper(YEX::RemuxNavHelper* helper);

// Replaces createNavHelper's helpers (checks drive the bridge with their
// own); an empty function restores them.
using NavHelperFactory = std::function<YEX::RemuxNavHelper*(YEX::ContentItem*, YEX::PlaybackHTTPServer*)>;
void setNavHelperFactory(NavHelperFactory factory);
