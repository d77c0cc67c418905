// The flat button on the screen of the headless X server: clicks driven
// through XTest by the toolkit's UI action simulator, the toggle state in
// the glyph's colour, and the hover, pressed and disabled looks.
#include "ui/controls/wxFlatButton.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <string>

namespace {

const wxColour GREY(100, 100, 100);

// 24 x 24, transparent but for a black square (8..15), one anti-aliased
// grey pixel at (2, 2) and a white square (18..21), all opaque.
wxBitmap glyph() {
    wxImage image(24, 24);
    image.SetRGB(wxRect(0, 0, 24, 24), 255, 255, 255);
    image.InitAlpha();
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            image.SetAlpha(x, y, 0);
        }
    }
    auto paint = [&](const wxRect& r, const wxColour& c) {
        image.SetRGB(r, c.Red(), c.Green(), c.Blue());
        for (int y = r.y; y < r.GetBottom() + 1; ++y) {
            for (int x = r.x; x < r.GetRight() + 1; ++x) {
                image.SetAlpha(x, y, 255);
            }
        }
    };
    paint(wxRect(8, 8, 8, 8), *wxBLACK);
    paint(wxRect(2, 2, 1, 1), GREY);
    paint(wxRect(18, 18, 4, 4), *wxWHITE);
    return wxBitmap(image);
}

wxColour pixelOf(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class wxFlatButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        _frame = new wxFrame(nullptr, wxID_ANY, "flat-button", wxPoint(60, 60), wxDefaultSize);
        _panel = new wxPanel(_frame);
        _panel->SetBackgroundColour(*wxWHITE);
        _button = new wxFlatButton(_panel, wxID_HIGHEST + 3, glyph(), wxPoint(20, 20));
        _button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            EXPECT_EQ(_button->GetId(), e.GetId());
            EXPECT_EQ(_button, e.GetEventObject());
            ++_clicks;
        });
        _button->Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
            _inside = true;
            e.Skip();
        });
        _button->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            _inside = false;
            e.Skip();
        });
        _button->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            ++_releases;
            e.Skip();
        });
        _panel->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            _panelMotion = e.GetPosition();
            e.Skip();
        });
        _frame->SetClientSize(100, 70);
        EXPECT_TRUE(QeraTest::showAndWait(_frame));
        EXPECT_EQ(wxSize(24, 24), _button->GetClientSize());
    }
    void TearDown() override {
        _frame->Destroy();
        QeraTest::pumpEvents();
    }

    // Puts the pointer on the button and waits until the button knows it.
    // The X server may leave out a crossing that follows another closely,
    // so a move not seen in a while is made again.
    bool enter() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            leave();
            _sim.MouseMove(_button->ClientToScreen(wxPoint(12, 12)));
            if (QeraTest::pumpUntil([&] { return _inside; }, 2000)) {
                return true;
            }
        }
        return false;
    }
    // Puts the pointer on the panel beside the button.
    bool leave() {
        const wxPoint beside(70, 30);
        _sim.MouseMove(_panel->ClientToScreen(beside));
        return QeraTest::pumpUntil([&] { return !_inside && wxGetMousePosition() == _panel->ClientToScreen(beside); });
    }

    // What the screen shows at (x, y) of the button, once it shows what the
    // condition expects of it; invalid after the safety timeout.
    wxColour shownAt(int x, int y, const std::function<bool(const wxColour&)>& expected) {
        wxColour seen;
        const bool ok = QeraTest::pumpUntil([&] {
            const wxImage shot = QeraTest::captureWindow("flat-button", _dir.path());
            if (!shot.IsOk()) {
                return false;
            }
            const wxPoint p = _panel->GetPosition() + _button->GetPosition() + wxPoint(x, y);
            seen = wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
            return expected(seen);
        });
        return ok ? seen : wxColour();
    }
    wxColour shownAt(int x, int y, const wxColour& expected) {
        return shownAt(x, y, [&](const wxColour& c) { return c == expected; });
    }

    wxFrame* _frame = nullptr;
    wxPanel* _panel = nullptr;
    wxFlatButton* _button = nullptr;
    int _clicks = 0;
    int _releases = 0;
    bool _inside = false;
    wxPoint _panelMotion = wxDefaultPosition;
    wxUIActionSimulator _sim;
    QeraTest::TempDir _dir;
};

} // namespace

TEST_F(wxFlatButtonTest, AClickQueuesOneButtonEventAndShowsThePressedAndHoverLooks) {
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    // Away from the pointer: the panel's white behind the glyph.
    ASSERT_TRUE(leave());
    EXPECT_EQ(*wxWHITE, shownAt(4, 20, *wxWHITE));
    ASSERT_TRUE(enter());
    EXPECT_EQ(shadow, shownAt(4, 20, shadow)) << "hover";
    EXPECT_EQ(*wxBLACK, shownAt(10, 10, *wxBLACK)) << "the glyph over the hover background";
    _sim.MouseDown();
    EXPECT_EQ(highlight, shownAt(4, 20, highlight)) << "pressed";
    EXPECT_EQ(0, _clicks) << "nothing before the release";
    _sim.MouseUp();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return _clicks > 0; }));
    EXPECT_EQ(shadow, shownAt(4, 20, shadow)) << "hover again after the release";
    QeraTest::pumpEvents();
    EXPECT_EQ(1, _clicks);
    EXPECT_FALSE(_button->AcceptsFocus());
    EXPECT_NE(_button, wxWindow::FindFocus());
}

TEST_F(wxFlatButtonTest, APressThatLeavesTheButtonSendsNothingAndAReleaseOverItAlwaysClicks) {
    ASSERT_TRUE(enter());
    _sim.MouseDown();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return shownAt(4, 20, [](const wxColour&) { return true; }).IsOk(); }));
    // Leaving clears the pressed look; the release outside sends nothing.
    _sim.MouseMove(_panel->ClientToScreen(wxPoint(70, 30)));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !_inside; }));
    EXPECT_EQ(*wxWHITE, shownAt(4, 20, *wxWHITE));
    _sim.MouseUp();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return _releases == 1; })) << "the button holds the pointer's grab";
    QeraTest::pumpEvents();
    EXPECT_EQ(0, _clicks);

    // A release over the button whose press began elsewhere: under X the
    // press's grab sends that release to where it began, so it is given to
    // the button directly.
    ASSERT_TRUE(enter());
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(12, 12));
    up.SetEventObject(_button);
    _button->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(0, _clicks) << "queued, not sent at once";
    QeraTest::pumpEvents();
    EXPECT_EQ(1, _clicks);
}

TEST_F(wxFlatButtonTest, TheToggleStateIsTheGlyphsColour) {
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    EXPECT_FALSE(_button->GetValue());
    _button->SetValue(true);
    EXPECT_TRUE(_button->GetValue());
    EXPECT_EQ(highlight, pixelOf(_button->GetBitmap(), 10, 10));
    EXPECT_EQ(GREY, pixelOf(_button->GetBitmap(), 2, 2)) << "only exact matches change";
    EXPECT_EQ(*wxWHITE, pixelOf(_button->GetBitmap(), 19, 19));
    EXPECT_EQ(255, _button->GetBitmap().ConvertToImage().GetAlpha(10, 10)) << "alpha unchanged";
    EXPECT_EQ(0, _button->GetBitmap().ConvertToImage().GetAlpha(0, 0));
    // The screen follows without anything else repainting the button.
    EXPECT_EQ(highlight, shownAt(10, 10, highlight));

    _button->SetValue(true);
    EXPECT_EQ(highlight, pixelOf(_button->GetBitmap(), 10, 10));
    // A new glyph drawn in black takes on the colour of the state.
    _button->SetBitmap(glyph());
    EXPECT_TRUE(_button->GetValue());
    EXPECT_EQ(highlight, pixelOf(_button->GetBitmap(), 10, 10));
    _button->SetValue(false);
    EXPECT_FALSE(_button->GetValue());
    EXPECT_EQ(*wxBLACK, pixelOf(_button->GetBitmap(), 10, 10));
    EXPECT_EQ(*wxBLACK, shownAt(10, 10, *wxBLACK));
    // A click does not toggle: the owner does.
    ASSERT_TRUE(enter());
    _sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return _clicks == 1; }));
    EXPECT_FALSE(_button->GetValue());
}

TEST_F(wxFlatButtonTest, ADisabledButtonIgnoresClicksAndShowsItsGlyphDimmed) {
    // Away first: a disabled button is told of no crossing.
    ASSERT_TRUE(leave());
    _button->Disable();
    _sim.MouseMove(_button->ClientToScreen(wxPoint(12, 12)));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxGetMousePosition() == _button->ClientToScreen(wxPoint(12, 12)); }));
    _sim.MouseClick();
    // The click has been through the toolkit once the panel sees the
    // pointer move on.
    _sim.MouseMove(_panel->ClientToScreen(wxPoint(70, 40)));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return _panelMotion == wxPoint(70, 40); }));
    EXPECT_EQ(0, _clicks);
    // The toolkit's greyed glyph, and no hover background.
    const wxImage disabled = _button->GetBitmap().ConvertToDisabled(255).ConvertToImage();
    const wxColour grey(disabled.GetRed(10, 10), disabled.GetGreen(10, 10), disabled.GetBlue(10, 10));
    EXPECT_NE(*wxBLACK, grey);
    EXPECT_EQ(grey, shownAt(10, 10, grey));
    EXPECT_EQ(*wxWHITE, shownAt(4, 20, *wxWHITE));

    // On black, a glyph with alpha at three quarters of its opacity: white
    // over black gives 255 * 0.75.
    _button->SetBackgroundColour(*wxBLACK);
    _button->Refresh();
    EXPECT_EQ(wxColour(191, 191, 191), shownAt(19, 19, [](const wxColour& c) { return c.Red() < 255; }));
    EXPECT_EQ(*wxBLACK, shownAt(4, 20, *wxBLACK));

    _button->Enable();
    _button->SetBackgroundColour(*wxWHITE);
    _button->Refresh();
    EXPECT_EQ(*wxBLACK, shownAt(10, 10, *wxBLACK));
    ASSERT_TRUE(enter());
    _sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return _clicks == 1; }));
}

TEST_F(wxFlatButtonTest, TheBestSizeIsTheGlyphsOr24Square) {
    EXPECT_EQ(wxSize(24, 24), _button->GetBestSize());
    wxFlatButton* empty = new wxFlatButton(_panel, wxID_ANY, wxNullBitmap);
    EXPECT_EQ(wxSize(24, 24), empty->GetBestSize());
    wxFlatButton* wide = new wxFlatButton(_panel, wxID_ANY, wxBitmap(40, 16));
    EXPECT_EQ(wxSize(40, 16), wide->GetBestSize());
    wide->SetBitmap(wxBitmap(30, 12));
    EXPECT_EQ(wxSize(30, 12), wide->GetBestSize());
}
