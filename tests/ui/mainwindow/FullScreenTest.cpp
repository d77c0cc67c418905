// The main window in full screen under a real window manager (openbox) on
// the headless X server: the transport bar hidden while a title plays, back
// on motion (the window system's first motion aside) and hidden again when
// the controls timer fires, Escape leaving full screen, and the bar back
// after playback stopped in full screen.
#include "PlaybackFixture.h"

#include "support/desktop/WindowManager.h"

#include <memory>
#include <string>

using namespace QeraTest;

namespace {

class FullScreenTest : public PlaybackFixture {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        _wm.reset(new WindowManager(_dir.path()));
        ASSERT_TRUE(_wm->ready()) << _wm->log();
    }

    void TearDown() override {
        PlaybackFixture::TearDown();
        _wm.reset();
    }

    static void motion(wxWindow* view) {
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition(wxPoint(10, 10));
        event.SetEventObject(view);
        view->HandleWindowEvent(event);
        pumpEvents();
    }

    static bool barShown(VellMoviesContentList* window) {
        return window->GetTransportPanel()->IsShown() && window->GetSeparatorPanel()->IsShown();
    }

    static void escape(VellMoviesContentList* window) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = WXK_ESCAPE;
        event.SetEventObject(window);
        window->HandleWindowEvent(event);
    }

    std::unique_ptr<WindowManager> _wm;
};

TEST_F(FullScreenTest, TheTransportBarHidesInFullScreenAndComesBackOnTheSecondMotion) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Movie"));
    backend()->raiseStateChanged(wxMEDIASTATE_PLAYING);
    pumpEvents();
    ASSERT_TRUE(barShown(window));

    command(window, ContentList::ID_FULL_SCREEN);
    ASSERT_TRUE(pumpUntil([&] { return window->IsFullScreen(); }));
    EXPECT_FALSE(window->GetTransportPanel()->IsShown());
    EXPECT_FALSE(window->GetSeparatorPanel()->IsShown());
    EXPECT_FALSE(window->GetMenuBar()->IsShown());
    wxWindow* view = window->GetFullScreenCtrl();
    ASSERT_NE(nullptr, view);
    EXPECT_TRUE(view->HasFocus() || wxWindow::FindFocus() == view);

    // The first motion is the window system's own.
    motion(view);
    EXPECT_FALSE(window->GetTransportPanel()->IsShown());
    EXPECT_FALSE(window->GetFullScreenCtrlTimer().IsRunning());
    motion(view);
    EXPECT_TRUE(window->GetTransportPanel()->IsShown());
    ASSERT_TRUE(window->GetFullScreenCtrlTimer().IsRunning());
    EXPECT_EQ(4000, window->GetFullScreenCtrlTimer().GetInterval());
    EXPECT_TRUE(window->GetFullScreenCtrlTimer().IsOneShot());
    // Four seconds without motion.
    window->GetFullScreenCtrlTimer().Stop();
    window->GetFullScreenCtrlTimer().Notify();
    pumpEvents();
    EXPECT_FALSE(window->GetTransportPanel()->IsShown());

    // Escape asks to leave; the bar comes back with the window manager's
    // report.
    escape(window);
    ASSERT_TRUE(pumpUntil([&] { return !window->IsFullScreen(); }));
    EXPECT_TRUE(barShown(window));
    EXPECT_TRUE(window->GetMenuBar()->IsShown());
    motion(view);
    EXPECT_FALSE(window->GetFullScreenCtrlTimer().IsRunning());
    window->Destroy();
    pumpEvents();
}

TEST_F(FullScreenTest, AfterPlaybackStopsInFullScreenTheTransportBarIsShownAgain) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Movie"));
    backend()->raiseStateChanged(wxMEDIASTATE_PLAYING);
    pumpEvents();
    command(window, ContentList::ID_FULL_SCREEN);
    ASSERT_TRUE(pumpUntil([&] { return window->IsFullScreen(); }));
    ASSERT_FALSE(window->GetTransportPanel()->IsShown());

    command(window, ContentList::ID_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !window->IsFullScreen(); }));
    EXPECT_EQ(nullptr, window->GetItemAction());
    EXPECT_TRUE(barShown(window));
    // A controls timer firing after the stop changes nothing.
    window->GetFullScreenCtrlTimer().Notify();
    pumpEvents();
    EXPECT_TRUE(barShown(window));

    // Full screen with nothing playing leaves the bar as it is.
    command(window, ContentList::ID_FULL_SCREEN);
    ASSERT_TRUE(pumpUntil([&] { return window->IsFullScreen(); }));
    EXPECT_TRUE(barShown(window));
    escape(window);
    ASSERT_TRUE(pumpUntil([&] { return !window->IsFullScreen(); }));
    EXPECT_TRUE(barShown(window));
    window->Destroy();
    pumpEvents();
}

} // namespace
