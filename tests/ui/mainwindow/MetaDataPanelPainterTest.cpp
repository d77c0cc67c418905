// The audio view's cover panel painted into a bitmap and read back pixel by
// pixel: black without a cover, the cover fitted and centred over its
// blurred copy, the texts in white at the top left.
#include "ui/mainwindow/MetaDataPanelPainter.h"

#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <memory>

// Checks the painter's fixed results, CoverRect and SecondLine, directly, and its drawing through
// a bitmap. For the drawing, a test makes plain covers with filled, hands them to paint, and looks
// at the returned image with at for single pixels and whitePixels for text. The tests share no
// state, since paint makes a new target each time. PrintTo gives a failed rectangle comparison
// readable numbers; it stands outside the unnamed namespace because GoogleTest finds it by lookup
// in the namespace of wxRect, the global one.
inline void PrintTo(const wxRect& rect, std::ostream* os) {
    *os << rect.x << "," << rect.y << " " << rect.width << " x " << rect.height;
}

namespace {

// One plain colour all over, so that a pixel well inside the picture keeps exactly that colour
// however the painter scales it, and the tests can compare for equality.
wxBitmap filled(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

wxImage paint(const wxSize& panel, const wxBitmap& cover, const wxBitmap& blurred,
              const MetaDataPanelPainter::Texts& texts) {
    wxBitmap target(panel.x, panel.y, 24);
    {
        // The block ends the drawing before the bitmap is read: the graphics context goes first,
        // then the DC, which releases the bitmap. Converting it while still selected could miss
        // drawing not yet flushed.
        wxMemoryDC dc(target);
        dc.SetBackground(*wxGREEN_BRUSH); // none of the painted colours
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        // An ASSERT cannot be used in a function that returns a value, so the null case is
        // recorded here and the painting skipped.
        EXPECT_TRUE(gc != nullptr);
        if (gc) {
            MetaDataPanelPainter::Paint(*gc, panel, cover, blurred, texts);
        }
    }
    return target.ConvertToImage();
}

wxColour at(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Pixels of the rectangle brighter than grey in every channel: text in white.
int whitePixels(const wxImage& image, const wxRect& rect) {
    int count = 0;
    for (int y = rect.y; y < rect.GetBottom(); ++y) {
        for (int x = rect.x; x < rect.GetRight(); ++x) {
            if (image.GetRed(x, y) > 160 && image.GetGreen(x, y) > 160 && image.GetBlue(x, y) > 160) {
                ++count;
            }
        }
    }
    return count;
}

MetaDataPanelPainter::Texts texts(const char* title, int year, const char* director) {
    MetaDataPanelPainter::Texts t;
    t.shown = true;
    t.title = title;
    t.year = year;
    t.director = director;
    return t;
}

} // namespace

TEST(MetaDataPanelPainterTest, TheCoverFitsTheFrameKeepingItsShape) {
    struct Case {
        wxSize panel;
        wxSize cover;
        // The expected place inside a margin of 4 on each side. For the 7 x 3 cover the frame is
        // 200 x 200, the height 85, and the top 4 + (200 - 85) / 2 = 61 in whole numbers. A frame
        // or cover without area gives the empty rectangle.
        wxRect rect;
    } cases[] = {
        // Wide: the frame's width; tall: the frame's height, centred.
        {{208, 208}, {100, 50}, {4, 54, 200, 100}},
        {{208, 108}, {50, 100}, {79, 4, 50, 100}},
        {{208, 108}, {600, 300}, {4, 4, 200, 100}},
        // Truncated: 200 * 3 / 7 is 85.7.
        {{208, 208}, {7, 3}, {4, 61, 200, 85}},
        {{8, 8}, {10, 10}, {}},
        {{208, 208}, {0, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cover.x << " x " << c.cover.y << " in " << c.panel.x << " x "
                                          << c.panel.y);
        EXPECT_EQ(c.rect, MetaDataPanelPainter::CoverRect(c.panel, c.cover));
    }
}

TEST(MetaDataPanelPainterTest, WithoutACoverThePanelIsBlackWithTheTitleInWhiteAtTheTopLeft) {
    const wxImage image = paint(wxSize(300, 200), wxNullBitmap, wxNullBitmap, texts("Night Train", 1999, "A. Maker"));
    EXPECT_EQ(*wxBLACK, at(image, 299, 199));
    EXPECT_EQ(*wxBLACK, at(image, 0, 0));
    EXPECT_EQ(*wxBLACK, at(image, 150, 120));
    EXPECT_GT(whitePixels(image, wxRect(4, 4, 150, 40)), 20);
    EXPECT_EQ(0, whitePixels(image, wxRect(0, 60, 300, 140)));
    // The second line lies below the title.
    const wxImage titleOnly = paint(wxSize(300, 200), wxNullBitmap, wxNullBitmap, texts("Night Train", 0, "A. Maker"));
    // Year 0 leaves the second line out, so the surplus of white pixels in the same area can come
    // only from that line.
    EXPECT_GT(whitePixels(image, wxRect(0, 0, 300, 60)), whitePixels(titleOnly, wxRect(0, 0, 300, 60)));
    EXPECT_EQ(0, whitePixels(titleOnly, wxRect(0, 30, 300, 170)));
}

TEST(MetaDataPanelPainterTest, WithoutAnItemActionNoTextIsDrawn) {
    const wxImage image = paint(wxSize(120, 80), wxNullBitmap, wxNullBitmap, MetaDataPanelPainter::Texts());
    EXPECT_EQ(0, whitePixels(image, wxRect(0, 0, 120, 80)));
    EXPECT_EQ(*wxBLACK, at(image, 10, 10));
}

TEST(MetaDataPanelPainterTest, TheCoverLiesCentredOverItsBlurredCopy) {
    const wxColour red(255, 0, 0);
    const wxColour blue(0, 0, 255);
    // Half the panel's width and height, so blue at 104,180 shows that the copy is enlarged to
    // reach beyond its own size.
    const wxBitmap blurred = filled(104, 104, blue);
    const MetaDataPanelPainter::Texts none;
    const wxImage wide = paint(wxSize(208, 208), filled(100, 50, red), blurred, none);
    EXPECT_EQ(red, at(wide, 104, 104));
    // The cover lies at 4,54 with 200 x 100, so this is two pixels inside its top left corner,
    // clear of any blending at the edge.
    EXPECT_EQ(red, at(wide, 6, 56));
    EXPECT_EQ(blue, at(wide, 104, 30));
    EXPECT_EQ(blue, at(wide, 104, 180));
    EXPECT_EQ(blue, at(wide, 3, 3)); // in the margin

    const wxImage tall = paint(wxSize(208, 108), filled(50, 100, red), blurred, none);
    EXPECT_EQ(red, at(tall, 104, 54));
    // The tall cover takes x from 79 to 128; 40 and 170 lie on either side of it.
    EXPECT_EQ(blue, at(tall, 40, 54));
    EXPECT_EQ(blue, at(tall, 170, 54));
}

TEST(MetaDataPanelPainterTest, SecondLineNeedsBothYearAndDirector) {
    EXPECT_EQ("1999, A. Maker", MetaDataPanelPainter::SecondLine(1999, "A. Maker"));
    EXPECT_EQ("", MetaDataPanelPainter::SecondLine(0, "A. Maker"));
    EXPECT_EQ("", MetaDataPanelPainter::SecondLine(1999, ""));
}
