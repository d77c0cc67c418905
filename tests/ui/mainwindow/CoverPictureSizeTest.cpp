// The size of the cover pictures the window has the engine ask for: the
// engine's picture size multiplied once by the window's content scale
// factor before the library starts, so that covers come at the screen's
// resolution. The toolkit fixes a process's scale when it opens the
// display, so the scaled screen is a process of its own started with
// GDK_SCALE=2 (a death test in the style that runs the program anew).
#include "MainWindowFixture.h"
#include "support/desktop/WindowTestHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class CoverPictureSizeTest : public MainWindowFixture {};

} // namespace

TEST_F(CoverPictureSizeTest, AtScaleOneTheEnginesPictureSizeStaysAtItsDefault) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    ASSERT_EQ(128, manager.getPictureSize());
    VellMoviesContentList* window = open(manager, 1);
    EXPECT_EQ(1.0, window->GetContentScaleFactor());
    EXPECT_EQ(128, manager.getPictureSize());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(CoverPictureSizeTest, OnAScreenOfScaleTwoTheEngineAsksForCoversOfTwiceThePictureSize) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("GDK_SCALE", "2", 1);
    EXPECT_EXIT(
        {
            movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
            YEX::ContentManager manager;
            VellMoviesContentList* window = open(manager, 1);
            std::fprintf(stderr, "picture size %d at scale %g\n", manager.getPictureSize(),
                         window->GetContentScaleFactor());
            std::fflush(stderr);
            // The process ends here, the window with it.
            ::_exit(0);
        },
        testing::ExitedWithCode(0), "picture size 256 at scale 2\n");
    ::unsetenv("GDK_SCALE");
}
