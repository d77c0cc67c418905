// GStreamer's warm-up against the real GStreamer: the main thread starts it
// and touches GStreamer no further, yet finds it initialised with playbin's
// plugins and the movies' demuxer and decoders loaded; with no plugins
// installed the warm-up ends quietly and the player refuses as it always
// did. GStreamer's set-up is once per process, so each case runs in a
// process of its own (a death test in the style that runs the program
// anew).
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaPlayer.h"

#include "support/MediaClips.h"
#include "support/TestSupport.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

using QeraPlatform::MediaFramework;

namespace {

// Whether the plugin of the feature of that name is loaded (the registry
// holds the loaded plugin's features in place of the cached ones).
bool featureLoaded(const char* name) {
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name);
    if (feature == nullptr) {
        return false;
    }
    GstPlugin* plugin = gst_plugin_feature_get_plugin(feature);
    const bool loaded = plugin != nullptr && gst_plugin_is_loaded(plugin);
    if (plugin != nullptr) {
        gst_object_unref(plugin);
    }
    gst_object_unref(feature);
    return loaded;
}

bool pluginLoaded(const char* name) {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
    const bool loaded = plugin != nullptr && gst_plugin_is_loaded(plugin);
    if (plugin != nullptr) {
        gst_object_unref(plugin);
    }
    return loaded;
}

struct Quiet : QeraPlatform::MediaPlayer::Listener {
    void playerReady() override {}
    void playerFailed(const std::string&) override {}
    void playerRateChanged(double) override {}
    void playerBufferEmptyChanged(bool) override {}
    void playerEnded() override {}
};

// What the process saw, line by line.
std::string warmUpAndLook() {
    std::string seen;
    if (gst_is_initialized()) {
        seen += "initialised before the warm-up\n";
    }
    MediaFramework::startWarmUp();
    MediaFramework::waitForPlayerSetUp();
    // Nothing of GStreamer ran on this thread: whatever is set up now, the
    // warm-up's own thread did.
    if (!gst_is_initialized()) {
        return seen + "not initialised\n";
    }
    seen += "initialised\n";
    seen += std::string("playbin and appsink ") +
            (featureLoaded("playbin") && featureLoaded("appsink") ? "loaded\n" : "missing\n");
    MediaFramework::waitForWarmUp();
    for (const char* name : {"souphttpsrc", "qtdemux", "avdec_h264", "avdec_aac"}) {
        seen += std::string(name) + (featureLoaded(name) ? " loaded\n" : " missing\n");
    }
    seen += std::string("type finders ") + (pluginLoaded("typefindfunctions") ? "loaded\n" : "missing\n");
    Quiet listener;
    try {
        QeraPlatform::MediaPlayer player(listener, QeraPlatform::MediaPlayer::Options());
        seen += "player made\n";
    } catch (const std::runtime_error& e) {
        seen += std::string("player refused: ") + e.what() + "\n";
    }
    return seen;
}

} // namespace

TEST(MediaFrameworkTest, TheWarmUpSetsGStreamerUpOffTheCallersThreadAndEndsQuietlyWithoutPlugins) {
    QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR);
    QeraTest::TempDir dir;
    struct Case {
        const char* name;
        bool plugins;
        const char* expected;
    };
    const Case cases[] = {
        {"installed plugins", true,
         "initialised\nplaybin and appsink loaded\nsouphttpsrc loaded\nqtdemux loaded\navdec_h264 loaded\n"
         "avdec_aac loaded\ntype finders loaded\nplayer made\n"},
        {"no plugins", false,
         "initialised\nplaybin and appsink missing\nsouphttpsrc missing\nqtdemux missing\navdec_h264 missing\n"
         "avdec_aac missing\ntype finders missing\nplayer refused: GStreamer's playbin or appsink is not "
         "installed\n"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.plugins) {
            // A folder without plugins and a registry of its own, which
            // GStreamer builds from that folder alone.
            setenv("GST_PLUGIN_SYSTEM_PATH_1_0", dir.path().c_str(), 1);
            setenv("GST_PLUGIN_PATH_1_0", "", 1);
            setenv("GST_REGISTRY_1_0", dir.file("registry.bin").c_str(), 1);
        }
        EXPECT_EXIT(
            {
                const std::string seen = warmUpAndLook();
                std::fputs(seen.c_str(), stderr);
                std::fflush(stderr);
                ::_exit(0);
            },
            testing::ExitedWithCode(0), c.expected);
        unsetenv("GST_PLUGIN_SYSTEM_PATH_1_0");
        unsetenv("GST_PLUGIN_PATH_1_0");
        unsetenv("GST_REGISTRY_1_0");
    }
}

// The program's pace: the player's part at once, the pipeline's plugins
// (the decoders' chains of libraries) only once the program lets them;
// a warm-up still held at the process's end loads nothing and lets the
// process end.
TEST(MediaFrameworkTest, AHeldWarmUpLoadsThePipelinesPluginsOnlyOnceContinued) {
    QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR);
    struct Case {
        const char* name;
        bool continued;
        const char* expected;
    };
    const Case cases[] = {
        {"continued", true,
         "playbin loaded\navdec_h264 held: missing\navdec_h264 continued: loaded\nqtdemux continued: loaded\n"},
        {"ending while held", false, "playbin loaded\navdec_h264 held: missing\nending\n"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::string seen;
                MediaFramework::startWarmUp(MediaFramework::WarmUpPace::PipelineOnRelease);
                MediaFramework::waitForPlayerSetUp();
                seen += std::string("playbin ") + (featureLoaded("playbin") ? "loaded\n" : "missing\n");
                // The warm-up's thread waits for the release before its
                // first pipeline plugin: nothing of it can be loaded yet.
                seen += std::string("avdec_h264 held: ") + (featureLoaded("avdec_h264") ? "loaded\n" : "missing\n");
                if (c.continued) {
                    MediaFramework::continueWarmUp();
                    MediaFramework::waitForWarmUp();
                    for (const char* name : {"avdec_h264", "qtdemux"}) {
                        seen += std::string(name) + " continued: " + (featureLoaded(name) ? "loaded\n" : "missing\n");
                    }
                } else {
                    seen += "ending\n";
                }
                std::fputs(seen.c_str(), stderr);
                std::fflush(stderr);
                // The static destructors run: the held warm-up's thread is
                // joined there.
                std::exit(0);
            },
            testing::ExitedWithCode(0), c.expected);
    }
}

TEST(MediaFrameworkTest, ACrashWhileGStreamerLoadsAPluginIsLeftToTheProgramsHandler) {
    // A crash signal during the warm-up's plugin loads must reach the
    // program's own crash record, not GStreamer's handler, which exits.
    MediaFramework::initialise();
    EXPECT_FALSE(gst_segtrap_is_enabled());
}
