#include "platform/media/MediaFramework.h"

#include "platform/ThreadName.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace QeraPlatform {

namespace {

// Made and dropped by the warm-up so that their plugins are loaded and
// their classes set up. First what every player is made of; then, in the
// order a first item meets them, what playbin builds for the library's
// movies (MPEG-4 files of H.264 video and AAC audio over HTTP from the
// playback server) and for its output. A factory that is not installed is
// passed over.
const char* const kPlayerElements[] = {"playbin", "appsink"};
const char* const kPipelineElements[] = {
    "souphttpsrc", "typefind", "qtdemux", "h264parse", "aacparse", "avdec_h264", "avdec_aac",
    "videoconvert", "videoscale", "audioconvert", "audioresample", "volume", "autoaudiosink", "fakesink",
};
// The type finders are features of their own, loaded with their plugin.
const char* const kTypeFinders = "typefindfunctions";

struct WarmUp {
    enum Stage { NotStarted, Running, PlayerSetUp, Done };

    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = NotStarted;
    // Whether the pipeline's plugins wait for continueWarmUp(), whether it
    // was called, and whether the process is ending.
    bool held = false;
    bool released = false;
    bool ending = false;
    std::thread thread;

    ~WarmUp() {
        // At the process's end: a warm-up still loading plugins is let
        // finish rather than run on while the libraries are torn down; one
        // still held loads nothing more.
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Waits while the pipeline's part is held; false when the process
    // ends first.
    bool waitForRelease() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !held || released || ending; });
        return !held || released;
    }

    void reach(Stage reached) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stage = reached;
        }
        changed.notify_all();
    }

    void waitFor(Stage wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        if (stage == NotStarted) {
            return;
        }
        changed.wait(lock, [&] { return stage >= wanted; });
    }
};

WarmUp& warmUp() {
    static WarmUp state;
    return state;
}

void makeAndDrop(const char* factory) {
    if (GstElement* element = gst_element_factory_make(factory, nullptr)) {
        gst_object_unref(gst_object_ref_sink(element));
    }
}

void runWarmUp(WarmUp& state) {
    setCurrentThreadName("Media Warm-up");
    bool initialised = true;
    try {
        MediaFramework::initialise();
    } catch (const std::runtime_error&) {
        // The player's construction reports it.
        initialised = false;
    }
    if (initialised) {
        for (const char* factory : kPlayerElements) {
            makeAndDrop(factory);
        }
    }
    state.reach(WarmUp::PlayerSetUp);
    if (initialised && state.waitForRelease()) {
        if (GstPlugin* plugin = gst_plugin_load_by_name(kTypeFinders)) {
            gst_object_unref(plugin);
        }
        for (const char* factory : kPipelineElements) {
            makeAndDrop(factory);
        }
    }
    state.reach(WarmUp::Done);
}

} // namespace

void MediaFramework::initialise() {
    static std::once_flag once;
    static bool ok = false;
    static std::string failure;
    std::call_once(once, [] {
        // GStreamer's own handler of SIGSEGV and SIGBUS, set while it loads
        // a plugin (the warm-up loads many as the window opens), takes any
        // crash of the process meanwhile for the plugin's and exits: the
        // program's crash record would never be written.
        gst_segtrap_set_enabled(FALSE);
        GError* error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            failure = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
        }
    });
    if (!ok) {
        throw std::runtime_error("GStreamer could not start: " + failure);
    }
}

void MediaFramework::startWarmUp(WarmUpPace pace) {
    WarmUp& state = warmUp();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.stage != WarmUp::NotStarted) {
        return;
    }
    state.held = pace == WarmUpPace::PipelineOnRelease;
    try {
        state.thread = std::thread(&runWarmUp, std::ref(state));
    } catch (const std::system_error&) {
        // No thread to spare: the first player does the set-up itself.
        return;
    }
    state.stage = WarmUp::Running;
}

void MediaFramework::continueWarmUp() {
    WarmUp& state = warmUp();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.released = true;
    }
    state.changed.notify_all();
}

void MediaFramework::waitForPlayerSetUp() { warmUp().waitFor(WarmUp::PlayerSetUp); }

void MediaFramework::waitForWarmUp() { warmUp().waitFor(WarmUp::Done); }

bool MediaFramework::warmUpStarted() {
    WarmUp& state = warmUp();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.stage != WarmUp::NotStarted;
}

} // namespace QeraPlatform
