// The list-row renderer drawing into a bitmap: the text colour of each row
// state, the selection background and the progress bar's filled part.
#include "ui/controls/UIElementRenderer.h"

#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace {

class UIElementRendererTest : public ::testing::Test {
protected:
    // The frame is deleted directly in TearDown, which also destroys child windows made by a test.
    // Most tests never show it and use it only to construct the renderer.
    void SetUp() override { _frame = new wxFrame(nullptr, wxID_ANY, "rows"); }
    void TearDown() override { delete _frame; }

    // Draws on a white bitmap and gives the picture.
    template <class Draw>
    wxImage drawn(const wxSize& size, Draw draw) {
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The DC lives in its own block because the bitmap must no longer be selected into it
            // when the pixels are read.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            draw(dc);
        }
        return bitmap.ConvertToImage();
    }

    static wxColour at(const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    wxFrame* _frame = nullptr;
};

} // namespace

TEST_F(UIElementRendererTest, TextTakesTheColourOfTheRowsState) {
    // Two different greys: this fixed one belongs to secondary text, while the next comes from the
    // system and marks disabled rows.
    const wxColour grey(139, 139, 139);
    const wxColour gray = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    struct Case {
        int flags;
        bool secondary;
        wxColour colour;
    };
    // Disabled wins over everything. Next, a row both selected and focused is white, secondary or
    // not. Otherwise the secondary flag alone decides between grey and the list's text colour, so
    // selection or focus by itself changes nothing.
    const Case cases[] = {
        {0, false, text},
        {0, true, grey},
        {wxCONTROL_CURRENT, false, text},
        {wxCONTROL_SELECTED, false, text}, // an unfocused list's selection
        {wxCONTROL_SELECTED, true, grey},
        {wxCONTROL_SELECTED | wxCONTROL_FOCUSED, false, *wxWHITE},
        {wxCONTROL_SELECTED | wxCONTROL_FOCUSED, true, *wxWHITE},
        {wxCONTROL_FOCUSED, true, grey},
        {wxCONTROL_DISABLED, false, gray},
        {wxCONTROL_DISABLED | wxCONTROL_SELECTED | wxCONTROL_FOCUSED, true, gray},
    };
    UIElementRenderer renderer(*_frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " secondary " << c.secondary);
        wxBitmap bitmap(200, 40, 24);
        wxMemoryDC dc(bitmap);
        renderer.DrawListItemText(dc, wxRect(5, 5, 10, 10), c.flags, "Title", c.secondary);
        // The renderer leaves its colour and font set on the DC, so they can be read exactly,
        // without smoothed glyph edges disturbing the comparison.
        EXPECT_EQ(c.colour, dc.GetTextForeground());
        EXPECT_EQ(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT), dc.GetFont());
    }
}

TEST_F(UIElementRendererTest, TextStartsAtTheRectanglesCornerAndIsNotClipped) {
    UIElementRenderer renderer(*_frame);
    const wxImage image = drawn(wxSize(300, 40), [&](wxDC& dc) {
        renderer.DrawListItemText(dc, wxRect(40, 10, 4, 4), 0, "WWWWWWWWWW", false);
    });
    // The scan goes column by column, so left keeps the first column with ink and right ends as
    // the last. If nothing was drawn, left stays -1 and the first check fails.
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.GetWidth(); ++x) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            if (at(image, x, y) != *wxWHITE) {
                if (left < 0) {
                    left = x;
                }
                right = x;
            }
        }
    }
    // A few pixels of room are left for the blank margin a glyph may have before its ink.
    EXPECT_GE(left, 40);
    EXPECT_LE(left, 44);
    // The rectangle is 4 pixels wide and ends at x = 44, so ink beyond 64 shows that the text was
    // not cut to it.
    EXPECT_GT(right, 44 + 20) << "drawn beyond the rectangle";
}

TEST_F(UIElementRendererTest, OnlyASelectedRowGetsABackground) {
    UIElementRenderer renderer(*_frame);
    const wxRect row(0, 0, 100, 20);
    const wxImage plain = drawn(row.GetSize(), [&](wxDC& dc) { renderer.DrawListItemBackGround(dc, row, 0); });
    const wxImage current =
        drawn(row.GetSize(), [&](wxDC& dc) { renderer.DrawListItemBackGround(dc, row, wxCONTROL_CURRENT); });
    const wxImage selected = drawn(row.GetSize(), [&](wxDC& dc) {
        renderer.DrawListItemBackGround(dc, row, wxCONTROL_SELECTED | wxCONTROL_FOCUSED);
    });
    // One pixel in the middle of the row is enough. Being merely the current row leaves it white.
    EXPECT_EQ(*wxWHITE, at(plain, 50, 10));
    EXPECT_EQ(*wxWHITE, at(current, 50, 10));
    EXPECT_NE(*wxWHITE, at(selected, 50, 10));
}

TEST_F(UIElementRendererTest, TheProgressBarFillsItsShareOfTheRectangle) {
    // Rows are drawn in the list's paint handler: bars of 0, 50 and 100 at
    // 200 pixels, and one past the end of the range, which stays full and
    // inside its rectangle.
    const int values[] = {0, 50, 100, 150};
    wxPanel* list = new wxPanel(_frame);
    list->SetBackgroundColour(*wxWHITE);
    UIElementRenderer renderer(*list);
    list->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(list);
        for (int i = 0; i < 4; ++i) {
            renderer.DrawProgressBar(dc, wxRect(10, 10 + 30 * i, 200, 16), values[i]);
        }
    });
    // captureWindow is given this title to find the window on the screen.
    _frame->SetTitle("progress-rows");
    _frame->SetClientSize(300, 140);
    ASSERT_TRUE(QeraTest::showAndWait(_frame));
    list->Refresh();
    list->Update();
    QeraTest::TempDir dir;
    wxImage shot;
    // The first frames may still be on their way to the screen.
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        // Pixel (250, 18) lies level with the first bar but right of its end at x = 210. It is
        // white once the panel has been painted, so an unpainted frame is less easily taken for
        // the result.
        shot = QeraTest::captureWindow("progress-rows", dir.path());
        return shot.IsOk() && at(shot, 250, 18) == *wxWHITE;
    }));
    // Samples bar i at half its height: bar 3 starts at 10 + 90 = 100 and is read at y = 108.
    auto row = [&](int i, int x) { return at(shot, x, 10 + 30 * i + 8); };
    // The colours are taken from the empty and the full bar instead of being written down, so the
    // test does not depend on particular values.
    const wxColour track = row(0, 110);
    const wxColour fill = row(2, 110);
    EXPECT_NE(track, fill);
    EXPECT_EQ(track, row(0, 30));
    EXPECT_EQ(fill, row(1, 30));
    // Half of 200 pixels from x = 10 ends at 110, so 100 must be filled and 120 must not.
    EXPECT_EQ(fill, row(1, 100));
    EXPECT_EQ(track, row(1, 120));
    EXPECT_EQ(track, row(1, 190));
    EXPECT_EQ(fill, row(2, 190));
    EXPECT_EQ(fill, row(3, 190));
    // Unlimited, a value of 150 would fill 300 pixels, up to x = 310. White at 250 shows that the
    // bar stops at its rectangle.
    EXPECT_EQ(*wxWHITE, row(3, 250));
}
