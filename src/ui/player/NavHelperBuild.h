// Makes the navigation helper of a DVD-structured item on a thread of its
// own: the helper opens the package when it is made, and a package still
// downloading may keep that waiting for its data as long as the download
// lasts, or for ever when its server has gone. The main thread never waits
// for it: the result comes to it through the handler's deferred calls, and
// the build's end (a stop, another load, the back end going) cancels the
// build's waits for data and lets go of what it made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

class wxEvtHandler;

namespace YEX {
class ContentItem;
class PlaybackHTTPServer;
class RemuxNavHelper;
} // namespace YEX

class NavHelperBuild {
public:
    // On the main thread: the helper made (owned by the receiver from
    // then on), or null with the reason why none could be made.
    using Done = std::function<void(YEX::RemuxNavHelper* helper, const std::string& error)>;

    // Starts making the item's helper for the server (createNavHelper);
    // done is called through the handler unless the build ends first.
    NavHelperBuild(wxEvtHandler* handler, YEX::ContentItem* item, YEX::PlaybackHTTPServer* server, Done done);
    // Ends the build: its waits for the package's data fail at once, the
    // thread is joined, a helper made but not yet handed over is detached
    // and deleted, and done is never called.
    ~NavHelperBuild();
    NavHelperBuild(const NavHelperBuild&) = delete;
    NavHelperBuild& operator=(const NavHelperBuild&) = delete;

private:
    struct State;

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
