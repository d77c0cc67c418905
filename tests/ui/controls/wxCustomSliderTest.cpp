// The owner-drawn slider on the screen of the headless X server: its
// geometry, the scroll events that pointer and keys queue (driven through
// XTest by the toolkit's UI action simulator), and what it draws.
#include "ui/controls/wxCustomSlider.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The slider with its protected geometry in reach.
class Slider : public wxCustomSlider {
public:
    using wxCustomSlider::wxCustomSlider;
    using wxCustomSlider::DoSetValue;
    using wxCustomSlider::GetFilledWidth;
    using wxCustomSlider::GetThumbRect;
    using wxCustomSlider::SetValueFromMousePos;
};

struct Scroll {
    std::string type;
    int position;
    bool operator==(const Scroll& other) const { return type == other.type && position == other.position; }
};

void PrintTo(const Scroll& s, std::ostream* os) { *os << s.type << "(" << s.position << ")"; }

class wxCustomSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        _frame = new wxFrame(nullptr, wxID_ANY, "slider", wxPoint(50, 50), wxDefaultSize);
        _panel = new wxPanel(_frame);
        _panel->SetBackgroundColour(*wxWHITE);
    }
    void TearDown() override {
        _frame->Destroy();
        QeraTest::pumpEvents();
    }

    // A slider of 200 x 14 pixels at (20, 20) of the frame, shown.
    Slider* slider(wxCustomSlider::ThumbStyle style, int value = 0, int minimum = 0, int maximum = 100) {
        Slider* s = new Slider(_panel, wxID_HIGHEST + 7, value, minimum, maximum, style, wxPoint(20, 20),
                               wxSize(200, 14));
        const struct {
            wxEventType type;
            const char* name;
        } types[] = {{wxEVT_SCROLL_THUMBTRACK, "track"},
                     {wxEVT_SCROLL_CHANGED, "changed"},
                     {wxEVT_SCROLL_TOP, "top"},
                     {wxEVT_SCROLL_BOTTOM, "bottom"},
                     {wxEVT_SCROLL_THUMBRELEASE, "release"}};
        for (const auto& t : types) {
            const std::string name = t.name;
            s->Bind(wxEventTypeTag<wxScrollEvent>(t.type), [this, name, s](wxScrollEvent& e) {
                EXPECT_EQ(s->GetId(), e.GetId());
                EXPECT_EQ(s, e.GetEventObject());
                _events.push_back(Scroll{name, e.GetPosition()});
            });
        }
        s->Bind(wxEVT_SLIDER, [](wxCommandEvent&) { ADD_FAILURE() << "the slider sends only scroll events"; });
        s->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            _lastMotion = e.GetPosition();
            e.Skip();
        });
        // Only what the slider itself queues: nothing else in the frame.
        _frame->SetClientSize(240, 60);
        EXPECT_TRUE(QeraTest::showAndWait(_frame));
        EXPECT_EQ(wxSize(200, 14), s->GetClientSize());
        return s;
    }

    // The point of the slider at x, on the screen.
    static wxPoint at(wxWindow* w, int x) { return w->ClientToScreen(wxPoint(x, 7)); }

    // Runs the queued events; the list of scroll events since the last call.
    std::vector<Scroll> events() {
        QeraTest::pumpEvents();
        std::vector<Scroll> result;
        result.swap(_events);
        return result;
    }

    // Moves the pointer to x on the slider and waits until the slider has
    // handled a motion there. The X server may leave out a motion that
    // follows another closely, so a move not seen in a while is made again
    // by way of a neighbouring pixel.
    bool moveTo(wxWindow* w, int x) {
        const wxPoint target(x, 7);
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt > 0) {
                _sim.MouseMove(w->ClientToScreen(wxPoint(x + 1, 7)));
                QeraTest::pumpUntil([&] { return wxGetMousePosition() == w->ClientToScreen(wxPoint(x + 1, 7)); });
            }
            _sim.MouseMove(w->ClientToScreen(target));
            if (QeraTest::pumpUntil([&] { return _lastMotion == target; }, 2000)) {
                return true;
            }
        }
        return false;
    }

    // Waits until the toolkit has seen the pointer at that point.
    bool pointerAt(const wxPoint& screen) {
        return QeraTest::pumpUntil([&] { return wxGetMousePosition() == screen; });
    }

    wxFrame* _frame = nullptr;
    wxPanel* _panel = nullptr;
    std::vector<Scroll> _events;
    wxPoint _lastMotion = wxDefaultPosition;
    wxUIActionSimulator _sim;
};

std::vector<Scroll> set(int v, const char* end = nullptr) {
    std::vector<Scroll> r = {{"track", v}, {"changed", v}};
    if (end != nullptr) {
        r.push_back({end, v});
    }
    return r;
}

// The events with repeats of one value's group dropped: the X server may
// report a pointer position more than once.
std::vector<Scroll> distinct(const std::vector<Scroll>& events) {
    std::vector<Scroll> result;
    for (const Scroll& e : events) {
        const bool repeat = e.type != "release" && std::find(result.begin(), result.end(), e) != result.end() &&
                            result.back().position == e.position;
        if (!repeat) {
            result.push_back(e);
        }
    }
    return result;
}

std::vector<Scroll> operator+(std::vector<Scroll> a, const std::vector<Scroll>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(wxCustomSliderTest, TheFilledWidthAndTheThumbFollowTheValue) {
    struct Case {
        wxCustomSlider::ThumbStyle style;
        int minimum, maximum, value;
        int filled;
        wxRect thumb;
    };
    const Case cases[] = {
        // A ring is as wide as the control is high (14), a bar 6 wide.
        {wxCustomSlider::THUMB_RING, 0, 100, 0, 0, wxRect(0, 0, 14, 14)},     // left edge at 0
        {wxCustomSlider::THUMB_RING, 0, 100, 50, 100, wxRect(93, 0, 14, 14)}, // centred on the fill
        {wxCustomSlider::THUMB_RING, 0, 100, 33, 66, wxRect(59, 0, 14, 14)},  // 200 / (100 / 33)
        {wxCustomSlider::THUMB_RING, 0, 100, 100, 200, wxRect(185, 0, 14, 14)}, // right edge at w - 2
        {wxCustomSlider::THUMB_BAR, 0, 100, 50, 100, wxRect(97, 0, 6, 14)},
        {wxCustomSlider::THUMB_BAR, 0, 100, 100, 200, wxRect(193, 0, 6, 14)},
        {wxCustomSlider::THUMB_BAR, 0, 100, 1, 2, wxRect(0, 0, 6, 14)},
        {wxCustomSlider::THUMB_BAR, 0, 3000, 1000, 66, wxRect(63, 0, 6, 14)},
        // Equal ends: nothing filled, no division by zero.
        {wxCustomSlider::THUMB_RING, 5, 5, 5, 0, wxRect(0, 0, 14, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.value);
        Slider* s = slider(c.style, c.value, c.minimum, c.maximum);
        EXPECT_EQ(c.filled, s->GetFilledWidth());
        EXPECT_EQ(c.thumb, s->GetThumbRect());
        s->Destroy();
    }
}

TEST_F(wxCustomSliderTest, APointerPositionGivesTheValueOfItsShareOfTheWidth) {
    struct Case {
        int minimum, maximum, x, value;
    };
    const Case cases[] = {
        {0, 100, 0, 0},    {0, 100, 50, 25},  {0, 100, 199, 99}, // 100 / (200 / 199), truncated
        {0, 100, 200, 100}, {0, 100, 250, 100}, {0, 100, -5, 0},  {0, 3000, 1, 15},
        {7, 7, 120, 7},     // equal ends: always the minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at x " << c.x);
        Slider* s = slider(wxCustomSlider::THUMB_RING, c.minimum, c.minimum, c.maximum);
        events();
        s->SetValueFromMousePos(wxPoint(c.x, 7));
        EXPECT_EQ(c.value, s->GetValue());
        const char* end = c.value == c.minimum ? "top" : (c.value == c.maximum ? "bottom" : nullptr);
        EXPECT_EQ(set(c.value, end), events());
        s->Destroy();
    }
}

TEST_F(wxCustomSliderTest, SettersClampSilently) {
    Slider* s = slider(wxCustomSlider::THUMB_BAR, 40);
    events();
    s->SetValue(150);
    EXPECT_EQ(100, s->GetValue());
    s->SetValue(-3);
    EXPECT_EQ(0, s->GetValue());
    s->SetValue(60);
    // A new range leaves the value until the next setter clamps it.
    s->SetRange(0, 50);
    EXPECT_EQ(60, s->GetValue());
    EXPECT_EQ(50, s->GetMax());
    s->SetValue(s->GetValue());
    EXPECT_EQ(50, s->GetValue());
    EXPECT_TRUE(events().empty());
    // Sent even when the value does not change; queued, so that they arrive
    // after the caller is done.
    s->DoSetValue(50, true);
    EXPECT_TRUE(_events.empty());
    EXPECT_EQ(set(50, "bottom"), events());
    // The plain accessors.
    EXPECT_EQ(5, s->GetLineSize());
    EXPECT_EQ(25, s->GetPageSize());
    EXPECT_EQ(16, s->GetThumbLength());
    s->SetThumbLength(30);
    EXPECT_EQ(30, s->GetThumbLength());
    EXPECT_FALSE(s->AcceptsFocus());
    EXPECT_EQ(wxSize(80, 14), wxCustomSlider(_panel, wxID_ANY, 0, 0, 10, wxCustomSlider::THUMB_BAR).GetBestSize());
}

TEST_F(wxCustomSliderTest, ADragQueuesTrackAndChangedForEachStepAndAReleaseAtTheEnd) {
    Slider* s = slider(wxCustomSlider::THUMB_RING);
    ASSERT_TRUE(moveTo(s, 50));
    events();
    _sim.MouseDown();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return s->HasCapture(); }));
    std::vector<Scroll> seen = events();
    EXPECT_EQ(set(25), seen);
    ASSERT_TRUE(moveTo(s, 150));
    // Dragging beyond the right end holds the maximum.
    ASSERT_TRUE(moveTo(s, 260));
    _sim.MouseUp();
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        seen = seen + events();
        return !seen.empty() && seen.back().type == "release";
    }));
    EXPECT_FALSE(s->HasCapture());
    EXPECT_EQ((set(25) + set(75) + set(100, "bottom") + std::vector<Scroll>{{"release", 0}}), distinct(seen));
    EXPECT_EQ(100, s->GetValue());
}

TEST_F(wxCustomSliderTest, AClickAtTheLeftEndQueuesTopAndAReleaseWithoutADragStillReleases) {
    Slider* s = slider(wxCustomSlider::THUMB_BAR, 60);
    ASSERT_TRUE(moveTo(s, 0));
    events();
    _sim.MouseClick();
    std::vector<Scroll> seen;
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        seen = seen + events();
        return !seen.empty() && seen.back().type == "release";
    }));
    EXPECT_EQ((set(0, "top") + std::vector<Scroll>{{"release", 0}}), seen);

    // A release whose press began elsewhere.
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(100, 7));
    up.SetEventObject(s);
    s->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ((std::vector<Scroll>{{"release", 0}}), events());
    EXPECT_EQ(0, s->GetValue());
}

TEST_F(wxCustomSliderTest, TheArrowAndPageKeysStepTheValue) {
    Slider* s = slider(wxCustomSlider::THUMB_RING, 50);
    events();
    struct Case {
        int key;
        std::vector<Scroll> events;
    };
    const Case cases[] = {
        {WXK_LEFT, set(45)},     {WXK_RIGHT, set(50)},     {WXK_PAGEUP, set(75)},
        {WXK_PAGEUP, set(100, "bottom")}, {WXK_PAGEUP, set(100, "bottom")}, // clamped, sent again
        {WXK_PAGEDOWN, set(75)}, {WXK_UP, {}},             {WXK_HOME, {}},
        {WXK_END, {}},           {'A', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The slider never takes the focus, so keys reach it as the window
        // that holds it passes them on.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.key;
        key.SetEventObject(s);
        const bool handled = s->GetEventHandler()->ProcessEvent(key);
        EXPECT_EQ(!c.events.empty(), handled) << "other keys go on";
        EXPECT_EQ(c.events, events());
    }
    s->SetLineSize(10);
    s->SetPageSize(40);
    for (int key : {WXK_PAGEDOWN, WXK_PAGEDOWN, WXK_LEFT, WXK_LEFT}) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        s->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(set(35) + set(0, "top") + set(0, "top") + set(0, "top"), events());
}

TEST_F(wxCustomSliderTest, KeysFromTheKeyboardReachItThroughTheWindowThatHoldsIt) {
    Slider* s = slider(wxCustomSlider::THUMB_BAR, 50);
    // A click leaves the focus with the panel: the slider never takes it.
    ASSERT_TRUE(moveTo(s, 100));
    _sim.MouseClick();
    std::vector<Scroll> seen;
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        seen = seen + events();
        return !seen.empty() && seen.back().type == "release";
    }));
    EXPECT_NE(s, wxWindow::FindFocus());
    // The holder passes its keys on, as the player's window does.
    int keys = 0;
    _panel->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) {
        ++keys;
        s->GetEventHandler()->ProcessEvent(e);
    });
    _panel->SetFocus();
    // The simulated keys go to the X server's focus, which follows later.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return _panel->HasFocus(); }));
    seen.clear();
    for (int key : {WXK_RIGHT, WXK_PAGEDOWN, WXK_UP, WXK_PAGEUP}) {
        _sim.Char(key);
    }
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        seen = seen + events();
        return keys == 4;
    }));
    EXPECT_EQ(set(55) + set(30) + set(55), seen) << "the up arrow is not the slider's";
    EXPECT_EQ(55, s->GetValue());
}

TEST_F(wxCustomSliderTest, LosingTheCaptureEndsTheDragWithARelease) {
    Slider* s = slider(wxCustomSlider::THUMB_RING);
    ASSERT_TRUE(moveTo(s, 50));
    _sim.MouseDown();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return s->HasCapture(); }));
    EXPECT_EQ(set(25), events());
    // As when the system takes the pointer away in the middle of a drag.
    wxMouseCaptureLostEvent lost(s->GetId());
    lost.SetEventObject(s);
    EXPECT_TRUE(s->GetEventHandler()->ProcessEvent(lost)) << "handled, not passed on";
    EXPECT_EQ((std::vector<Scroll>{{"release", 0}}), events());
    s->ReleaseMouse();
    // No longer dragging: the pointer moves without changing the value.
    ASSERT_TRUE(moveTo(s, 150));
    _sim.MouseUp();
    std::vector<Scroll> seen;
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        seen = seen + events();
        return !seen.empty();
    }));
    EXPECT_EQ((std::vector<Scroll>{{"release", 0}}), seen) << "the release of the button, no value";
    EXPECT_EQ(25, s->GetValue());
}

TEST_F(wxCustomSliderTest, ADisabledSliderIgnoresThePointer) {
    Slider* s = slider(wxCustomSlider::THUMB_RING, 30);
    s->Disable();
    _sim.MouseMove(at(s, 120));
    ASSERT_TRUE(pointerAt(at(s, 120)));
    _sim.MouseClick();
    // The click has been through the toolkit once the pointer moves on.
    _sim.MouseMove(at(s, 10));
    ASSERT_TRUE(pointerAt(at(s, 10)));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(30, s->GetValue());
    EXPECT_FALSE(s->HasCapture());
}

TEST_F(wxCustomSliderTest, TheRingShowsOnlyUnderThePointerAndTheBarAlways) {
    _frame->SetTitle("slider-look");
    Slider* ring = slider(wxCustomSlider::THUMB_RING, 50);
    Slider* bar = new Slider(_panel, wxID_ANY, 50, 0, 100, wxCustomSlider::THUMB_BAR, wxPoint(20, 40),
                             wxSize(200, 14));
    // The pointer away from both.
    _sim.MouseMove(_frame->ClientToScreen(wxPoint(230, 5)));
    ASSERT_TRUE(pointerAt(_frame->ClientToScreen(wxPoint(230, 5))));
    ring->Refresh();
    bar->Refresh();
    QeraTest::TempDir dir;
    wxImage shot;
    auto pixel = [&](wxWindow* w, int x, int y) {
        const wxPoint p = w->GetPosition() + wxPoint(x, y);
        return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
    };
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    // The ring's track: filled up to its value, then the shadow.
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        shot = QeraTest::captureWindow("slider-look", dir.path());
        return shot.IsOk() && pixel(ring, 50, 7) == highlight;
    }));
    EXPECT_EQ(shadow, pixel(ring, 150, 7));
    EXPECT_EQ(*wxWHITE, pixel(ring, 50, 2)) << "the track leaves 5 pixels above";
    EXPECT_EQ(highlight, pixel(ring, 93, 7)) << "no ring while the pointer is away";
    // The bar: a plain track and a black thumb at its value.
    EXPECT_EQ(shadow, pixel(bar, 50, 7));
    EXPECT_EQ(*wxBLACK, pixel(bar, 100, 7));
    EXPECT_EQ(*wxBLACK, pixel(bar, 100, 1));

    // Over the ring (away from its thumb) the ring shows, unfilled.
    ASSERT_TRUE(moveTo(ring, 30));
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        shot = QeraTest::captureWindow("slider-look", dir.path());
        return shot.IsOk() && pixel(ring, 100, 2) == *wxBLACK;
    }));
    const wxColour inside = pixel(ring, 100, 7);
    EXPECT_NE(highlight, inside) << "unfilled: the track shows inside the ring";
    EXPECT_NE(*wxBLACK, inside);
    // Over the thumb itself the ring is filled with the highlight.
    ASSERT_TRUE(moveTo(ring, 101));
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        shot = QeraTest::captureWindow("slider-look", dir.path());
        return shot.IsOk() && pixel(ring, 100, 7) == highlight;
    }));

    // A white thumb outlines the track and makes it two pixels taller.
    bar->SetThumbColor(*wxWHITE);
    bar->Update();
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        shot = QeraTest::captureWindow("slider-look", dir.path());
        return shot.IsOk() && pixel(bar, 50, 4) != *wxWHITE;
    }));
    EXPECT_EQ(*wxWHITE, pixel(bar, 100, 7)) << "the white thumb";
    EXPECT_EQ(*wxWHITE, pixel(bar, 50, 2));
}
