// The window starts the media framework's warm-up as it opens, so that the
// first Play of a run finds GStreamer set up. The warm-up is once per
// process, so the case runs in a process of its own (a death test in the
// style that runs the program anew), where nothing else has started it.
#include "MainWindowFixture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "platform/media/MediaFramework.h"

#include <cstdio>
#include <unistd.h>

namespace {

class MediaWarmUpTest : public MainWindowFixture {};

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
            std::fprintf(stderr, "warm-up before the window: %s, with it open: %s\n",
                         before ? "started" : "not started", after ? "started" : "not started");
            std::fflush(stderr);
            // The process ends here, the window with it.
            ::_exit(0);
        },
        testing::ExitedWithCode(0), "warm-up before the window: not started, with it open: started\n");
}
