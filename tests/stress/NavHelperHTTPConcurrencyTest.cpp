// The navigation helper served over HTTP played from several threads: a
// back end that shows and ticks every loaded segment, ends some and
// detaches and attaches the server between loads, input threads pressing
// buttons and asking for titles, and clients reading the current play URL
// while loads swap the published segment. Built also under
// ThreadSanitizer; the server's port is fixed, so the test runs itself
// again in a network namespace of its own.
#include "support/DiscLibrary.h"
#include "support/NavDelegateRecorder.h"
#include "support/OwnNamespace.h"
#include "support/RangeReader.h"
#include "support/ScriptedNavSegments.h"
#include "support/TestSupport.h"

#include "playback/PlaybackHTTPServer.h"
#include "playback/RemuxNavHelperHTTP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace QeraTest;
using YEX::RemuxNavHelper;

TEST(NavHelperHTTPConcurrency, SegmentsSwapWhileClientsReadThem) {
    switch (runInOwnNamespace("NavHelperHTTPConcurrency.SegmentsSwapWhileClientsReadThem")) {
    case Namespace::INSIDE:
        break;
    case Namespace::RAN:
        return;
    case Namespace::REFUSED:
        GTEST_SKIP() << "unshare -rn is refused here";
    }
    DiscLibrary lib({"firstplay-menu"});
    YEX::PlaybackHTTPServer server("127.0.0.1");
    NavDelegateRecorder delegate;
    YEX::RemuxNavHelperHTTP helper(lib.item("firstplay-menu"), std::make_unique<ScriptedSegmentSource>("firstplay-menu"));
    helper.setDelegate(&delegate);
    helper.setPlaybackServer(&server);
    helper.start();
    // What every scripted segment serves.
    const std::string segment(4096, 'x');

    const int LOADS = 24;
    std::atomic<bool> done{false};
    Tally tally;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        int position = 1;
        for (int loaded = 1; loaded <= LOADS && delegate.waitForState(RemuxNavHelper::STATE_LOADED, loaded); ++loaded) {
            helper.notifyVideoReady();
            if (loaded == 1) {
                // However loaded the machine, the clients read one segment
                // whole before the swaps begin.
                EXPECT_TRUE(waitUntil([&] { return tally.matched.load() > 0; }));
            }
            for (int tick = 0; tick < 5; ++tick) {
                helper.updatePlayPosition(position);
                position += 125;
            }
            if (loaded % 4 == 0) {
                helper.setPlaybackServer(nullptr);
                helper.setPlaybackServer(&server);
            }
            if (loaded % 3 == 0) {
                helper.notifyPlaybackFinished();
            }
        }
        done = true;
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            while (!done) {
                switch (random() % 4) {
                case 0:
                    helper.selectAtPos(static_cast<int>(random() % 720), static_cast<int>(random() % 576));
                    break;
                case 1:
                    helper.activateButton();
                    break;
                case 2:
                    if (random() % 8 == 0) {
                        helper.gotoTitle(1 + static_cast<int>(random() % 3));
                    }
                    break;
                default:
                    helper.selectRelativeButton(static_cast<RemuxNavHelper::RelativeButton>(random() % 4));
                    break;
                }
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(50 + t));
            while (!done) {
                const std::string url = helper.getPlayURL();
                if (!url.empty()) {
                    readRange(url.substr(std::string("http://127.0.0.1:5359").size()), segment, random, tally);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    helper.waitForLoads();
    EXPECT_EQ(tally.wrong.load(), 0);
    EXPECT_GT(tally.matched.load(), 0);
    helper.stop();
    helper.setPlaybackServer(nullptr);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.playbackURL(), "");
}
