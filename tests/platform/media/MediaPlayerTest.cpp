// The platform media player against real GStreamer: MP4 clips made by
// ffmpeg from its test sources, served over HTTP by nginx, audio to a
// synchronised fakesink so that playback runs in real time.
#include "platform/media/MediaPlayer.h"

#include "support/MediaClips.h"
#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using QeraPlatform::MediaPlayer;

namespace {

// Every report of the player, in order.
struct Recorder : MediaPlayer::Listener {
    int ready = 0;
    int ended = 0;
    int frames = 0;
    std::vector<std::string> failures;
    std::vector<double> rates;
    std::vector<bool> emptiness;

    void playerReady() override { ++ready; }
    void playerFailed(const std::string& message) override { failures.push_back(message); }
    void playerRateChanged(double rate) override { rates.push_back(rate); }
    void playerBufferEmptyChanged(bool empty) override { emptiness.push_back(empty); }
    void playerEnded() override { ++ended; }
    void playerFrameReady() override { ++frames; }
};

// Runs a bounded number of GLib's main-loop dispatches: while an item
// plays, its frames keep the loop busy, and dispatching until nothing is
// pending would last to the item's end.
void dispatchSome() {
    for (int i = 0; i < 32 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

const std::size_t NONE = static_cast<std::size_t>(-1);

// Where the value first comes in the reports from that index on.
template <typename T> std::size_t indexOf(const std::vector<T>& reports, T value, std::size_t from) {
    for (std::size_t i = from; i < reports.size(); ++i) {
        if (reports[i] == value) {
            return i;
        }
    }
    return NONE;
}

// Runs the main loop (where the player reports) until the condition holds.
bool pumpUntil(const std::function<bool()>& condition, long timeoutMs = QeraTest::HANG_GUARD_MS) {
    return QeraTest::waitUntil(
        [&] {
            dispatchSome();
            return condition();
        },
        timeoutMs);
}

// Runs the main loop for everything already due (queued reports).
void drain() {
    for (int i = 0; i < 50; ++i) {
        dispatchSome();
    }
}

class MediaPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR); }

    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }

    void SetUp() override {
        if (clips == nullptr) {
            // Started here, so that a failure fails the test.
            ASSERT_NO_THROW(clips = new QeraTest::MediaClipServer());
        }
        MediaPlayer::Options options;
        options.audioSink = "fakesink sync=true";
        options.onPosted = [this](const std::string& type) {
            if (type == "eos") {
                eosPosted = true;
            } else if (type == "error") {
                errorPosted = true;
            }
        };
        player = std::make_unique<MediaPlayer>(recorder, options);
    }

    void TearDown() override {
        player.reset();
        drain();
    }

    static std::string url(const std::string& path) { return clips->url(path); }

    void loadReady(const std::string& path) {
        const int before = recorder.ready;
        player->load(url(path));
        ASSERT_TRUE(pumpUntil([&] { return recorder.ready > before || !recorder.failures.empty(); }));
        ASSERT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    }

    static QeraTest::MediaClipServer* clips;
    Recorder recorder;
    std::unique_ptr<MediaPlayer> player;
    std::atomic<bool> eosPosted{false};
    std::atomic<bool> errorPosted{false};
};

QeraTest::MediaClipServer* MediaPlayerTest::clips = nullptr;

TEST_F(MediaPlayerTest, LoadReturnsAtOnceAndReportsReadyWithPresentationSizeAndDuration) {
    struct Case {
        const char* clip;
        int width;
        int height;
        int seconds;
    };
    // Pixels of 4:3 widen the picture: 320 * 4 / 3 = 426.67, truncated.
    const Case cases[] = {
        {"plain.mp4", 320, 240, 3},
        {"anamorphic.mp4", 426, 240, 3},
        {"audio-only.mp4", 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const int before = recorder.ready;
        player->load(url(c.clip));
        EXPECT_FALSE(player->isReady());
        EXPECT_EQ(player->durationMs(), 0);
        EXPECT_EQ(player->positionMs(), 0);
        ASSERT_TRUE(pumpUntil([&] { return recorder.ready > before || !recorder.failures.empty(); }));
        ASSERT_TRUE(recorder.failures.empty()) << recorder.failures.front();
        EXPECT_EQ(recorder.ready, before + 1);
        EXPECT_TRUE(player->isReady());
        EXPECT_EQ(player->presentationWidth(), c.width);
        EXPECT_EQ(player->presentationHeight(), c.height);
        // AAC priming may lengthen the file by a few frames.
        EXPECT_NEAR(static_cast<double>(player->durationMs()), c.seconds * 1000.0, 150.0);
        EXPECT_EQ(player->rate(), 0.0);
    }
}

TEST_F(MediaPlayerTest, PlaysWithObservedRateAndPicturesThenPauses) {
    // Eight seconds: the pause must come before the end on a loaded machine.
    loadReady("long.mp4");
    // The paused item already shows its first picture.
    ASSERT_TRUE(pumpUntil([&] { return recorder.frames > 0; }));
    player->setVolume(0.25);
    EXPECT_DOUBLE_EQ(player->volume(), 0.25);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->positionMs() >= 500 && recorder.frames > 0; }));
    EXPECT_EQ(player->rate(), 1.0);
    ASSERT_FALSE(recorder.rates.empty());
    EXPECT_EQ(recorder.rates.back(), 1.0);

    QeraPlatform::VideoFrame frame;
    ASSERT_TRUE(player->latestFrame(frame));
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
    ASSERT_EQ(frame.rgb.size(), 320u * 240u * 3u);
    // The test picture is coloured: not one value throughout.
    bool varied = false;
    for (std::size_t i = 3; i < frame.rgb.size() && !varied; ++i) {
        varied = frame.rgb[i] != frame.rgb[0];
    }
    EXPECT_TRUE(varied);

    player->pause();
    ASSERT_TRUE(pumpUntil([&] { return player->rate() == 0.0; }));
    EXPECT_EQ(recorder.rates.back(), 0.0);
    const std::int64_t held = player->positionMs();
    drain();
    EXPECT_EQ(player->positionMs(), held);
}

TEST_F(MediaPlayerTest, SeeksExactlyToWholeSeconds) {
    EXPECT_FALSE(player->seekToSecond(1)); // nothing loaded
    loadReady("plain.mp4");
    for (const int second : {2, 1, 0}) {
        SCOPED_TRACE(second);
        ASSERT_TRUE(player->seekToSecond(second));
        ASSERT_TRUE(pumpUntil([&] { return player->positionMs() == second * 1000; }));
    }
    EXPECT_FALSE(player->seekToSecond(-1));
}

TEST_F(MediaPlayerTest, ReportsTheEndOnceAndStopsThere) {
    loadReady("plain.mp4");
    ASSERT_TRUE(player->seekToSecond(2));
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended > 0; }));
    ASSERT_TRUE(pumpUntil([&] { return player->rate() == 0.0; }));
    drain();
    EXPECT_EQ(recorder.ended, 1);
    EXPECT_GE(player->positionMs(), 2900);
}

// A message that the old item posted but the main loop had not yet handled
// when the next item was loaded must not reach the listener: an old end
// would start another step, an old error would fail the new item.
TEST_F(MediaPlayerTest, DropsWhatTheReplacedItemPostedBeforeTheReload) {
    struct Case {
        const char* name;
        const char* first;
        bool play; // played to its end; else it fails
    };
    const Case cases[] = {
        {"end", "short.mp4", true},
        {"error", "missing.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eosPosted = errorPosted = false;
        if (c.play) {
            loadReady(c.first);
            player->play();
        } else {
            player->load(url(c.first));
        }
        // The main loop does not run here: the message stays queued.
        std::atomic<bool>& posted = c.play ? eosPosted : errorPosted;
        ASSERT_TRUE(QeraTest::waitUntil([&] { return posted.load(); }));
        const int readyBefore = recorder.ready;
        const int endedBefore = recorder.ended;
        player->load(url("two-seconds.mp4"));
        ASSERT_TRUE(pumpUntil([&] { return recorder.ready > readyBefore; }));
        drain();
        EXPECT_EQ(recorder.ended, endedBefore);
        EXPECT_TRUE(recorder.failures.empty());
        EXPECT_NEAR(static_cast<double>(player->durationMs()), 2000.0, 150.0);
    }
}

TEST_F(MediaPlayerTest, FailsOnceForWhatCannotBePlayed) {
    const std::string cases[] = {
        url("missing.mp4"),
        url("notes.txt"),
        "http://127.0.0.1:" + std::to_string(QeraTest::freeLoopbackPort()) + "/plain.mp4",
        "qera-unknown-scheme://item/1",
    };
    for (const std::string& uri : cases) {
        SCOPED_TRACE(uri);
        recorder.failures.clear();
        player->load(uri);
        ASSERT_TRUE(pumpUntil([&] { return !recorder.failures.empty(); }));
        drain();
        EXPECT_EQ(recorder.failures.size(), 1u);
        EXPECT_EQ(recorder.ready, 0);
        EXPECT_FALSE(player->isReady());
        EXPECT_FALSE(player->seekToSecond(0));
    }
}

TEST_F(MediaPlayerTest, CancelDropsTheLoad) {
    player->load(url("plain.mp4"));
    player->cancel();
    player->play();
    drain();
    EXPECT_EQ(recorder.ready, 0);
    EXPECT_FALSE(player->isReady());
    EXPECT_EQ(player->rate(), 0.0);
    // The player takes the next item as usual.
    loadReady("short.mp4");
}

TEST_F(MediaPlayerTest, ChoosesAmongTheAudioTracks) {
    loadReady("two-languages.mp4");
    EXPECT_EQ(player->audioTrackCount(), 2);
    EXPECT_EQ(player->currentAudioTrack(), 0);
    EXPECT_TRUE(player->setCurrentAudioTrack(1));
    EXPECT_EQ(player->currentAudioTrack(), 1);
    EXPECT_FALSE(player->setCurrentAudioTrack(2));
    EXPECT_FALSE(player->setCurrentAudioTrack(-1));
    EXPECT_EQ(player->currentAudioTrack(), 1);
}

// A stream that arrives slower than it plays runs the buffer empty: the
// player holds playback while it refills and then plays on, unless it was
// paused meanwhile.
TEST_F(MediaPlayerTest, HoldsPlaybackWhileTheBufferRefillsAndKeepsAPauseMadeMeanwhile) {
    for (const bool pauseWhileEmpty : {false, true}) {
        SCOPED_TRACE(pauseWhileEmpty);
        loadReady("slow/long.mp4");
        // The reports' histories, not the current states: on a loaded
        // machine a hold or a refill may be over before the test looks.
        const std::size_t emptinessFrom = recorder.emptiness.size();
        const std::size_t ratesFrom = recorder.rates.size();
        player->play();
        std::size_t emptied = 0;
        ASSERT_TRUE(pumpUntil([&] { return (emptied = indexOf(recorder.emptiness, true, emptinessFrom)) != NONE; }));
        EXPECT_GT(player->positionMs(), 0);
        // Played, then held.
        std::size_t held = NONE;
        ASSERT_TRUE(pumpUntil([&] {
            const std::size_t played = indexOf(recorder.rates, 1.0, ratesFrom);
            return played != NONE && (held = indexOf(recorder.rates, 0.0, played + 1)) != NONE;
        })) << testing::PrintToString(recorder.rates);
        if (pauseWhileEmpty) {
            player->pause();
        }
        ASSERT_TRUE(pumpUntil([&] { return indexOf(recorder.emptiness, false, emptied + 1) != NONE; }));
        if (pauseWhileEmpty) {
            drain();
            EXPECT_EQ(player->rate(), 0.0);
        } else {
            // The refill plays on.
            ASSERT_TRUE(pumpUntil([&] { return indexOf(recorder.rates, 1.0, held + 1) != NONE; }))
                << testing::PrintToString(recorder.rates);
        }
    }
}

} // namespace
