// The window starts the media framework's warm-up as it opens, so that the
// first Play of a run finds GStreamer set up, and lets it load the movies'
// decoders once it is up. The warm-up is once per
// process, so the case runs in a process of its own (a death test in the
// style that runs the program anew), where nothing else has started it.
#include "MainWindowFixture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "platform/media/MediaFramework.h"

#include <gst/gst.h>

#include <cstdio>
#include <unistd.h>

namespace {

class MediaWarmUpTest : public MainWindowFixture {};

bool decoderLoaded() {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "libav");
    const bool loaded = plugin != nullptr && gst_plugin_is_loaded(plugin);
    if (plugin != nullptr) {
        gst_object_unref(plugin);
    }
    return loaded;
}

} // namespace

TEST_F(MediaWarmUpTest, OpeningTheWindowStartsTheMediaFrameworksWarmUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
            YEX::ContentManager manager;
            const bool before = QeraPlatform::MediaFramework::warmUpStarted();
            open(manager, 1);
            const bool after = QeraPlatform::MediaFramework::warmUpStarted();
            // The movies' decoders are loaded once the window is up, with
            // no player made.
            const bool decoders = QeraTest::pumpUntil([] { return decoderLoaded(); });
            std::fprintf(stderr, "warm-up before the window: %s, with it open: %s, decoders: %s\n",
                         before ? "started" : "not started", after ? "started" : "not started",
                         decoders ? "loaded" : "not loaded");
            std::fflush(stderr);
            // The process ends here, the window with it.
            ::_exit(0);
        },
        testing::ExitedWithCode(0),
        "warm-up before the window: not started, with it open: started, decoders: loaded\n");
}
