// The DVD navigation helper played from several threads at once: a back
// end that shows every loaded segment and ticks its position, while other
// threads move the pointer, press keys and buttons, copy the overlay and
// ask for titles, so that loads run on the pool while ticks and input come
// in. Built also under ThreadSanitizer.
#include "support/DiscLibrary.h"
#include "support/NavDelegateRecorder.h"
#include "support/ScriptedNavSegments.h"

#include "playback/RemuxNavHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace QeraTest;
using YEX::RemuxNavHelper;

TEST(NavHelperConcurrency, LoadsTicksAndButtonPressesFromManyThreads) {
    DiscLibrary lib({"firstplay-menu"});
    auto owned = std::make_unique<ScriptedSegmentSource>("firstplay-menu");
    ScriptedSegmentSource* source = owned.get();
    NavDelegateRecorder delegate;
    RemuxNavHelper helper(lib.item("firstplay-menu"), std::move(owned));
    helper.setDelegate(&delegate);
    helper.start();

    const int LOADS = 40;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    // The back end: every loaded segment is shown and ticked.
    threads.emplace_back([&] {
        int position = 1;
        for (int loaded = 1; loaded <= LOADS && delegate.waitForState(RemuxNavHelper::STATE_LOADED, loaded); ++loaded) {
            helper.notifyVideoReady();
            for (int tick = 0; tick < 5; ++tick) {
                helper.updatePlayPosition(position);
                position += 125;
            }
            if (loaded % 3 == 0) {
                helper.notifyPlaybackFinished();
            }
        }
        done = true;
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            std::vector<unsigned char> pixels;
            while (!done) {
                switch (random() % 6) {
                case 0:
                    helper.selectAtPos(static_cast<int>(random() % 720), static_cast<int>(random() % 576));
                    break;
                case 1:
                    helper.activateButton();
                    break;
                case 2:
                    helper.selectRelativeButton(static_cast<RemuxNavHelper::RelativeButton>(random() % 4));
                    break;
                case 3: {
                    int w = 0;
                    int h = 0;
                    if (helper.copySubpictureData(pixels, w, h)) {
                        EXPECT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
                    }
                    break;
                }
                case 4:
                    if (random() % 8 == 0) {
                        helper.gotoTitle(1 + static_cast<int>(random() % 3));
                    }
                    break;
                default:
                    helper.updatePlayPosition(static_cast<int>(random() % 3000));
                    break;
                }
                // Give the loads room: input comes at a player's pace only
                // in bursts.
                std::this_thread::yield();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    helper.waitForLoads();
    EXPECT_TRUE(done);
    EXPECT_GE(source->prepares(), LOADS);
    // Loads never overlap: every segment ready follows its own load.
    const std::vector<RemuxNavHelper::NavigationState> states = delegate.states();
    RemuxNavHelper::NavigationState last = RemuxNavHelper::STATE_STOPPED;
    for (RemuxNavHelper::NavigationState s : states) {
        if (s == RemuxNavHelper::STATE_LOADED) {
            EXPECT_EQ(last, RemuxNavHelper::STATE_LOADING);
        }
        if (s == RemuxNavHelper::STATE_PLAYING) {
            EXPECT_EQ(last, RemuxNavHelper::STATE_LOADED);
        }
        last = s;
    }
    helper.stop();
}
