// The view's page layout: rectangles, rows, fitting zooms, visible pages
// and points on pages, as numbers.
#include "pdfview/view/PdfViewLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace QeraPdf;

namespace {

PdfViewLayout layout(int pages, int w, int h, int flags, int virtualWidth = 0)
{
    PdfViewLayout l;
    l.setPageSizes(std::vector<std::pair<int, int>>(size_t(pages), {w, h}));
    l.setDisplayFlags(flags);
    l.recalculate(virtualWidth);
    return l;
}

} // namespace

TEST(PdfViewLayout, RowsFollowSpacingAndTheScrollGrid)
{
    struct Case {
        const char* name;
        int pages, w, h, flags;
        std::vector<int> ys; // the top of each page
        int docWidth, docHeight;
    };
    const std::vector<Case> cases = {
        // (16 + 792) mod 20 = 8: 12 more units bring the next row onto the grid.
        {"one letter page", 1, 612, 792, 0, {8}, 612, 812},
        {"three letter pages", 3, 612, 792, 0, {8, 828, 1648}, 612, 2452},
        {"two pages a row", 4, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES, {8, 8, 828, 828}, 1200, 1632},
        // A last page on the left of its row still lies inside the document.
        {"cover page", 4, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES | PDFVIEW_DISPLAY_COVER_PAGE, {8, 828, 828, 1648}, 1200, 2452},
        {"two pages a row, odd count", 3, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES, {8, 8, 828}, 1200, 1632},
        {"one page in two-page mode", 1, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES, {8}, 600, 812},
    };
    for (const Case& c : cases) {
        const PdfViewLayout l = layout(c.pages, c.w, c.h, c.flags);
        std::vector<int> ys;
        for (const LayoutRect& r : l.pageRects())
            ys.push_back(r.y);
        EXPECT_EQ(ys, c.ys) << c.name;
        EXPECT_EQ(l.docWidth(), c.docWidth) << c.name;
        EXPECT_EQ(l.docHeight(), c.docHeight) << c.name;
        EXPECT_EQ(l.maxPageHeight(), c.h) << c.name;
    }
}

TEST(PdfViewLayout, PositionsAndAlignmentInRows)
{
    const PdfViewLayout plain = layout(3, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES, 1300);
    EXPECT_EQ(plain.pagePosition(0), 1);
    EXPECT_EQ(plain.pagePosition(1), 2);
    EXPECT_EQ(plain.pagePosition(2), 1);
    EXPECT_EQ(plain.pageRects()[0].x, 50);  // left page ends at the middle
    EXPECT_EQ(plain.pageRects()[1].x, 650); // right page starts there
    const PdfViewLayout cover = layout(3, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES | PDFVIEW_DISPLAY_COVER_PAGE, 1300);
    EXPECT_EQ(cover.pagePosition(0), 0);
    EXPECT_EQ(cover.pagePosition(1), 1);
    EXPECT_EQ(cover.pagePosition(2), 2);
    EXPECT_EQ(cover.pageRects()[0].x, 350); // alone and centred
    const PdfViewLayout single = layout(2, 600, 800, 0, 1301);
    EXPECT_EQ(single.pageRects()[1].x, 350);
}

TEST(PdfViewLayout, UnknownPageSizesTakeTheFirstKnownOne)
{
    PdfViewLayout l;
    l.setPageSizes({{-1, -1}, {300, 400}, {-1, -1}, {200, 100}});
    l.recalculate(0);
    EXPECT_EQ(l.pageRects()[0].width, -1);
    EXPECT_EQ(l.pageRects()[2].width, 300);
    EXPECT_EQ(l.pageRects()[2].height, 400);
    EXPECT_EQ(l.pageRects()[3].height, 100);
}

TEST(PdfViewLayout, FittingZooms)
{
    const PdfViewLayout l = layout(2, 600, 800, 0);
    struct Case {
        PdfViewZoomType type;
        int cw, ch;
        double zoom;
    };
    const std::vector<Case> cases = {
        {PDFVIEW_ZOOM_TYPE_PAGE_FIT, 2000, 816, 1.0},        // wide window: the height decides
        {PDFVIEW_ZOOM_TYPE_PAGE_FIT, 303, 2000, 0.5},        // narrower than the page plus 6: the width
        {PDFVIEW_ZOOM_TYPE_PAGE_WIDTH, 1212, 100, 2.0},
        {PDFVIEW_ZOOM_TYPE_FREE, 1212, 100, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(l.fitZoom(c.type, c.cw, c.ch), c.zoom) << c.type << " " << c.cw;
    EXPECT_EQ(PdfViewLayout().fitZoom(PDFVIEW_ZOOM_TYPE_PAGE_WIDTH, 100, 100), 0);
}

TEST(PdfViewLayout, VisibleAndMostVisiblePages)
{
    const PdfViewLayout single = layout(10, 600, 800, 0, 600);
    // Page tops: 8, 828, 1648, ...; a 600 x 900 view.
    struct Case {
        int top;
        int first, last, most;
    };
    const std::vector<Case> cases = {
        {0, 0, 1, 0},
        {300, 0, 1, 0},   // page 0 shows 508 units, page 1 372
        {400, 0, 1, 1},   // page 0 408, page 1 472
        {820, 1, 2, 1},
        {7300, 8, 9, 9},
        {9000, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const auto v = single.visiblePages(LayoutRect{0, c.top, 600, 900});
        EXPECT_EQ(v.first, c.first) << c.top;
        EXPECT_EQ(v.last, c.last) << c.top;
        EXPECT_EQ(v.most, c.most) << c.top;
    }
    // Two pages a row: the most visible page is the row's left page.
    const PdfViewLayout two = layout(6, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES, 1200);
    EXPECT_EQ(two.visiblePages(LayoutRect{0, 0, 1200, 900}).most, 0);
    EXPECT_EQ(two.visiblePages(LayoutRect{0, 300, 1200, 900}).most, 0);
    EXPECT_EQ(two.visiblePages(LayoutRect{0, 600, 1200, 900}).most, 2);
}

TEST(PdfViewLayout, PointsOnPagesAndNavigation)
{
    const PdfViewLayout two = layout(4, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES, 1300);
    int px = -1, py = -1;
    EXPECT_EQ(two.pageAt(700, 100, 0, 3, &px, &py), 1); // on the right page
    EXPECT_EQ(px, 50);
    EXPECT_EQ(py, 92);
    EXPECT_EQ(two.pageAt(20, 100, 0, 3, nullptr, nullptr), -1);  // margin beside the pages
    EXPECT_EQ(two.pageAt(100, 815, 0, 3, nullptr, nullptr), -1); // between rows
    EXPECT_EQ(two.pageAt(100, 100, -1, -1, nullptr, nullptr), -1);

    const PdfViewLayout cover = layout(6, 600, 800, PDFVIEW_DISPLAY_TWO_PAGES | PDFVIEW_DISPLAY_COVER_PAGE);
    EXPECT_EQ(cover.navigationTarget(PDFVIEW_PAGE_NAV_NEXT, 1), 3);
    EXPECT_EQ(cover.navigationTarget(PDFVIEW_PAGE_NAV_NEXT, 0), 1);
    EXPECT_EQ(cover.navigationTarget(PDFVIEW_PAGE_NAV_PREV, 3), 2);
    EXPECT_EQ(cover.navigationTarget(PDFVIEW_PAGE_NAV_LAST, 0), 5);
    EXPECT_EQ(cover.navigationTarget(PDFVIEW_PAGE_NAV_NEXT, 5), 5);
    EXPECT_EQ(cover.navigationTarget(7, 0), -1);
    EXPECT_EQ(cover.clampPage(-5), 0);
    EXPECT_EQ(cover.clampPage(1000), 5);
}

TEST(PdfViewLayout, AnyPageSizeFitsTheWindowsCoordinates)
{
    // Points as the engine measures them, in whole units the layout holds:
    // a page beyond two hundred inches keeps its shape, scaled down.
    struct Size {
        double w, h;
        std::pair<int, int> units;
    };
    const double huge = 14400000.0 * 75000; // a media box in the millions with /UserUnit 75000
    const std::vector<Size> sizes = {
        {612.9, 792.2, {612, 792}},      {huge, huge, {14400, 14400}},     {huge, huge / 2, {14400, 7200}},
        {14400, 300, {14400, 300}},      {28800, 14400, {14400, 7200}},    {std::numeric_limits<double>::infinity(), 10, {-1, -1}},
        {std::nan(""), 10, {-1, -1}},    {0.5, 10, {-1, -1}},              {-612, 792, {-1, -1}},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(PdfViewLayout::pageUnits(s.w, s.h), s.units) << s.w << " x " << s.h;

    // Sizes beyond what a page holds, or pages so many that all rows of
    // the largest page would pass the document's extent: the rows still fit
    // it, and each page keeps its shape.
    struct Case {
        int pages, w, h, flags;
    };
    const std::vector<Case> cases = {
        {3, 2000000000, 2000000000, 0},
        {2, 2000000000, 1000000000, PDFVIEW_DISPLAY_TWO_PAGES},
        {20000, 14400, 14400, 0},
        {300000, 612, 792, PDFVIEW_DISPLAY_TWO_PAGES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages of " + std::to_string(c.w) + " x " + std::to_string(c.h));
        const PdfViewLayout l = layout(c.pages, c.w, c.h, c.flags, 1000);
        EXPECT_GT(l.docHeight(), 0);
        EXPECT_LE(l.docHeight(), PdfViewLayout::MAX_DOCUMENT_EXTENT);
        EXPECT_LE(l.docWidth(), 2 * PdfViewLayout::MAX_PAGE_EXTENT);
        const LayoutRect& last = l.pageRects().back();
        EXPECT_LE(last.bottom(), l.docHeight());
        EXPECT_LE(last.height, PdfViewLayout::MAX_PAGE_EXTENT);
        EXPECT_NEAR(double(last.width) / last.height, double(c.w) / c.h, 0.01);
    }
    // Pages the layout holds as they are stay so.
    EXPECT_EQ(layout(100000, 612, 792, 0).pageRects().back().height, 792);
}
