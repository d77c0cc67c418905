// The menu overlay on the screen of the headless X server, over a corpus
// disc's menu: the navigation helper runs the disc's navigation with the
// real emulator, its subpicture decoded by the real decoder; the pointer
// and the keys are driven through XTest by the toolkit's UI action
// simulator, and what the screen shows is read from a capture.
#include "ui/player/NavHelperOverlayControl.h"

#include "playback/RemuxNavHelper.h"

#include "support/DiscLibrary.h"
#include "support/ManualClock.h"
#include "support/NavDelegateRecorder.h"
#include "support/ScriptedNavSegments.h"
#include "support/desktop/WindowTestHelpers.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <memory>

using namespace QeraTest;
using YEX::RemuxNavHelper;

namespace {

// The buttons of make-disc-corpus's menus, in the 720 x 576 frame.
const wxRect BOXES[] = {{100, 100, 200, 60}, {100, 220, 200, 60}, {100, 340, 200, 60}};
// The stand-in for the video that the platform player paints into the
// media control.
const wxColour VIDEO(20, 40, 200);
// The overlay is three quarters of the frame's size.
const int VIEW_W = 540;
const int VIEW_H = 432;

wxPoint centre(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }

// The bridge's part: the helper's reports reach the overlay on the main
// thread.
class OverlayDelegate : public NavDelegateRecorder {
public:
    NavHelperOverlayControl* overlay = nullptr;
    void subpictureChanged(RemuxNavHelper* helper) override {
        NavDelegateRecorder::subpictureChanged(helper);
        wxTheApp->CallAfter([this] {
            if (overlay != nullptr) {
                overlay->UpdateSubpictureData();
            }
        });
    }
};

class NavHelperOverlayControlTest : public testing::Test {
protected:
    void SetUp() override {
        lib.manager.setClock(&clock);
        item = lib.item("firstplay-menu");
        auto source = std::make_unique<ScriptedSegmentSource>("firstplay-menu");
        segments = source.get();
        helper.reset(new RemuxNavHelper(item, std::move(source)));
        helper->setDelegate(&delegate);

        frame = new wxFrame(nullptr, wxID_ANY, "nav-overlay", wxPoint(40, 40), wxDefaultSize);
        video = new wxPanel(frame);
        video->SetBackgroundStyle(wxBG_STYLE_PAINT);
        video->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(video);
            dc.SetBrush(wxBrush(VIDEO));
            dc.SetPen(wxPen(VIDEO));
            dc.DrawRectangle(wxRect(video->GetClientSize()));
        });
        overlay = new NavHelperOverlayControl();
        ASSERT_TRUE(overlay->Create(video, wxID_ANY, wxPoint(0, 0), wxSize(VIEW_W, VIEW_H)));
        frame->SetClientSize(VIEW_W, VIEW_H);
        video->SetSize(VIEW_W, VIEW_H);
        ASSERT_TRUE(showAndWait(frame));
        delegate.overlay = overlay;
        overlay->SetNavigationHelper(helper.get());
    }
    void TearDown() override {
        helper->waitForLoads();
        delegate.overlay = nullptr;
        frame->Destroy();
        pumpEvents();
    }

    // Plays the loaded segment as the bridge does, until it shows.
    bool show(int loaded) {
        if (!pumpUntil([&] { return delegate.waitForState(RemuxNavHelper::STATE_LOADED, loaded); })) {
            return false;
        }
        helper->notifyVideoReady();
        // The subpicture unit is read on the pool.
        helper->waitForLoads();
        helper->updatePlayPosition(1);
        return pumpUntil([&] { return overlay->HasOverlay(); });
    }

    // The screen's colour at a point of the frame (720 x 576 coordinates),
    // once it satisfies expected; invalid after the safety timeout.
    wxColour shownAt(const wxPoint& framePoint, const std::function<bool(const wxColour&)>& expected) {
        wxColour seen;
        const wxPoint p = overlay->GetScreenPosition() - frame->GetScreenPosition() + inView(framePoint);
        const bool ok = pumpUntil([&] {
            const wxImage shot = captureWindow("nav-overlay", dir.path());
            if (!shot.IsOk() || p.x >= shot.GetWidth() || p.y >= shot.GetHeight()) {
                return false;
            }
            seen = wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
            return expected(seen);
        });
        return ok ? seen : wxColour();
    }
    // The colour the helper's picture gives a point over the video.
    wxColour overlaidAt(const wxPoint& framePoint) {
        std::vector<unsigned char> pixels;
        int w = 0;
        int h = 0;
        EXPECT_TRUE(helper->copySubpictureData(pixels, w, h));
        const unsigned char* px = &pixels[(static_cast<size_t>(framePoint.y) * w + framePoint.x) * 4];
        auto mix = [&](int c, int under) { return (c * px[3] + under * (255 - px[3])) / 255; };
        return wxColour(mix(px[0], VIDEO.Red()), mix(px[1], VIDEO.Green()), mix(px[2], VIDEO.Blue()));
    }
    static bool near(const wxColour& a, const wxColour& b) {
        return std::abs(a.Red() - b.Red()) <= 3 && std::abs(a.Green() - b.Green()) <= 3 &&
               std::abs(a.Blue() - b.Blue()) <= 3;
    }
    // The load that an activation started: it keeps the activated
    // highlight a quarter second on the clock.
    bool activated() {
        const Poco::Timestamp until = clock.now() + 250000;
        if (!pumpUntil([&] { return clock.waitForWaiter(until, 50); })) {
            return false;
        }
        clock.advance(250000);
        return pumpUntil([&] { return delegate.waitForState(RemuxNavHelper::STATE_LOADED, 2); });
    }
    // A key pressed on the overlay, as the toolkit hands it over (key
    // down); true when the overlay passed it on. Keys are handed to the
    // control: on the headless X server without a window manager, XTest's
    // key presses did not reach the toolkit.
    bool press(int key) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(overlay);
        overlay->GetEventHandler()->ProcessEvent(event);
        pumpEvents();
        return event.GetSkipped();
    }
    bool pointerTo(const wxPoint& framePoint) {
        const wxPoint screen = overlay->ClientToScreen(inView(framePoint));
        sim.MouseMove(screen);
        return pumpUntil([&] { return wxGetMousePosition() == screen; });
    }
    // The corpus menu's titles by their cells: title 1 plays VOB 1, title
    // 2 VOB 2, title 3 both of its clips (dvdauthor gives the first the
    // VOB id of title 1's same clip); 0 for a menu.
    int titleShown() const {
        const std::vector<SegmentInfo> s = segments->segments();
        if (s.empty() || !s.back().title) {
            return 0;
        }
        return s.back().cellCount > 1 ? 3 : s.back().firstVob;
    }

    wxPoint inView(const wxPoint& frame) const {
        const wxSize view = overlay->GetClientSize();
        return wxPoint(frame.x * view.x / 720, frame.y * view.y / 576);
    }

    TempDir dir;
    // The clock outlives the manager, whose workers may wait on it.
    ManualClock clock;
    DiscLibrary lib{{"firstplay-menu"}};
    YEX::ContentItem* item = nullptr;
    ScriptedSegmentSource* segments = nullptr;
    OverlayDelegate delegate;
    std::unique_ptr<RemuxNavHelper> helper;
    wxFrame* frame = nullptr;
    wxPanel* video = nullptr;
    NavHelperOverlayControl* overlay = nullptr;
    wxUIActionSimulator sim;
};

} // namespace

TEST_F(NavHelperOverlayControlTest, TheHighlightFollowsThePointerOverTheVideo) {
    helper->start();
    ASSERT_TRUE(show(1));
    const wxPoint first = centre(BOXES[0]);
    const wxPoint second = centre(BOXES[1]);
    // The video shows through where the menu has nothing.
    EXPECT_TRUE(shownAt(wxPoint(600, 500), [](const wxColour& c) { return near(c, VIDEO); }).IsOk());

    ASSERT_TRUE(pointerTo(second));
    ASSERT_TRUE(pumpUntil([&] { return helper->getSelectedButton() == 2; }));
    const wxColour highlight = overlaidAt(second);
    ASSERT_FALSE(near(highlight, VIDEO));
    EXPECT_TRUE(shownAt(second, [&](const wxColour& c) { return near(c, highlight); }).IsOk()) << highlight;
    EXPECT_TRUE(shownAt(first, [](const wxColour& c) { return near(c, VIDEO); }).IsOk());
    EXPECT_TRUE(overlay->GetCursor().IsOk());

    // To the first button: the highlight moves with the pointer.
    ASSERT_TRUE(pointerTo(first));
    ASSERT_TRUE(pumpUntil([&] { return helper->getSelectedButton() == 1; }));
    EXPECT_TRUE(shownAt(first, [&](const wxColour& c) { return near(c, highlight); }).IsOk());
    EXPECT_TRUE(shownAt(second, [](const wxColour& c) { return near(c, VIDEO); }).IsOk());
    // Off every button: the arrow again, and no highlight.
    ASSERT_TRUE(pointerTo(wxPoint(600, 500)));
    ASSERT_TRUE(pumpUntil([&] { return helper->getSelectedButton() == 0; }));
    EXPECT_FALSE(overlay->GetCursor().IsOk());
}

TEST_F(NavHelperOverlayControlTest, ArrowKeysMoveTheSelectionAndReturnPlaysTheButtonsTitle) {
    helper->start();
    ASSERT_TRUE(show(1));
    // dvdauthor links the column of buttons up and down.
    struct Step {
        int key;
        int selected;
    };
    for (const Step s : {Step{WXK_DOWN, 2}, Step{WXK_DOWN, 3}, Step{WXK_UP, 2}, Step{WXK_DOWN, 3}}) {
        EXPECT_FALSE(press(s.key));
        EXPECT_EQ(helper->getSelectedButton(), s.selected) << s.key;
    }
    const wxColour highlight = overlaidAt(centre(BOXES[2]));
    EXPECT_TRUE(shownAt(centre(BOXES[2]), [&](const wxColour& c) { return near(c, highlight); }).IsOk());
    // Menu keys are consumed, Space goes on.
    EXPECT_FALSE(press('M'));
    EXPECT_FALSE(press(WXK_BACK));
    EXPECT_TRUE(press(WXK_SPACE));

    EXPECT_FALSE(press(WXK_RETURN));
    ASSERT_TRUE(activated());
    EXPECT_EQ(titleShown(), 3);
}

TEST_F(NavHelperOverlayControlTest, AClickPlaysTheButtonUnderThePointer) {
    helper->start();
    ASSERT_TRUE(show(1));
    ASSERT_TRUE(pointerTo(centre(BOXES[0])));
    sim.MouseClick();
    ASSERT_TRUE(activated());
    EXPECT_EQ(titleShown(), 1);
}

TEST_F(NavHelperOverlayControlTest, TheHintDimsTheVideoAroundTheButtonsAndSaysWhatToDo) {
    // At the frame's own size, so that one-pixel borders stay one pixel.
    frame->SetClientSize(720, 576);
    video->SetSize(720, 576);
    overlay->SetSize(720, 576);
    helper->start();
    ASSERT_TRUE(show(1));
    ASSERT_TRUE(pumpUntil([&] { return overlay->GetClientSize() == wxSize(720, 576); }));
    clock.advanceSeconds(RemuxNavHelper::HINT_DELAY_SECONDS);
    helper->updatePlayPosition(2);
    ASSERT_TRUE(helper->getButtonHintMode());
    // Black at alpha 170 over the video, the border of a button grey at
    // alpha 85: blended as the picture's straight alpha says.
    const wxPoint outside(600, 500);
    const wxPoint border(BOXES[2].x, BOXES[2].y + 30);
    for (const wxPoint& at : {outside, border}) {
        const wxColour expected = overlaidAt(at);
        EXPECT_TRUE(shownAt(at, [&](const wxColour& c) { return near(c, expected); }).IsOk())
            << at.x << "," << at.y << " " << expected.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    }
    EXPECT_FALSE(near(overlaidAt(border), overlaidAt(outside)));
    // The hint's text, white, at the top left.
    wxImage shot;
    ASSERT_TRUE(pumpUntil([&] {
        shot = captureWindow("nav-overlay", dir.path());
        if (!shot.IsOk()) {
            return false;
        }
        const wxPoint origin = overlay->GetScreenPosition() - frame->GetScreenPosition();
        for (int y = origin.y + 20; y < origin.y + 60; ++y) {
            for (int x = origin.x + 20; x < origin.x + 300; ++x) {
                if (shot.GetRed(x, y) > 240 && shot.GetGreen(x, y) > 240 && shot.GetBlue(x, y) > 240) {
                    return true;
                }
            }
        }
        return false;
    }));
}
