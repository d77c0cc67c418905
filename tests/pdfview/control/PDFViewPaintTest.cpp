// What the PDF view paints, as the headless X server shows it: the spine
// between the pages of a pair, the highlight of a search match, and pages
// at the pixels of a screen of two pixels a unit (GDK_SCALE=2).
#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewImpl.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include <unistd.h>

using namespace QeraTest;

namespace {

// The title, told apart from the window of the process that runs the
// case again at another screen scale.
const std::string TITLE = std::string("pdfview-paint") + (getenv("GDK_SCALE") ? "-scaled" : "");
const wxColour BACKGROUND(40, 90, 40);

wxSharedPtr<std::istream> stream(const std::string& data)
{
    return wxSharedPtr<std::istream>(new std::istringstream(data));
}

class PDFViewPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(800, 600));
        view = new wxPDFView(frame);
        view->SetBackgroundColour(BACKGROUND);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        ASSERT_TRUE(showAndWait(frame));
        ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().y > 300; }));
    }
    void TearDown() override
    {
        frame->Destroy();
        pumpEvents();
    }
    // The window's pixels once the view has painted what it shows now:
    // taken until a point known to show `expected` does. Points are in the
    // view's client units; the shot is in the screen's pixels.
    wxImage shotOnce(const wxPoint& at, const std::function<bool(const wxColour&)>& expected)
    {
        view->Refresh();
        view->Update();
        wxImage shot;
        const bool shown = pumpUntil([&] {
            shot = captureWindow(TITLE, dir.path());
            return shot.IsOk() && expected(pixel(shot, at));
        });
        EXPECT_TRUE(shown) << "the view never showed the expected pixel";
        return shot;
    }
    // The colour at a client point of the view (its first screen pixel).
    wxColour pixel(const wxImage& shot, const wxPoint& client) const
    {
        const wxPoint p = devicePoint(client);
        if (p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
            return wxNullColour;
        return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
    }
    wxPoint devicePoint(const wxPoint& client) const
    {
        const double scale = view->GetContentScaleFactor();
        const wxPoint inFrame = view->ClientToScreen(client) - frame->GetScreenPosition();
        return wxPoint(int(inFrame.x * scale), int(inFrame.y * scale));
    }
    // A page's rectangle in client units, its edges truncated on their own.
    wxRect pageInClient(int page) const
    {
        const QeraPdf::LayoutRect& r = view->GetImpl()->GetLayout().pageRects()[size_t(page)];
        const double zoom = view->GetZoom();
        const wxPoint at = view->CalcScrolledPosition(wxPoint(int(r.x * zoom), int(r.y * zoom)));
        return wxRect(at, wxSize(int(r.right() * zoom) - int(r.x * zoom), int(r.bottom() * zoom) - int(r.y * zoom)));
    }

    wxFrame* frame = nullptr;
    wxPDFView* view = nullptr;
    TempDir dir;
};

bool isWhite(const wxColour& c)
{
    return c.IsOk() && c.Red() == 255 && c.Green() == 255 && c.Blue() == 255;
}

} // namespace

TEST_F(PDFViewPaintTest, ThePagesOfAPairMeetAtALightGreySpine)
{
    PdfWriter w;
    ASSERT_TRUE(view->LoadStream(stream(w.write(addPages(w, {"0 0 300 400", "0 0 300 400", "0 0 300 400"}, {})))));
    view->SetDisplayFlags(wxPDFVIEW_DISPLAY_TWO_PAGES);
    // A zoom at which the pages' edges, each scaled and truncated, leave
    // the left page one pixel short of the right one.
    double zoom = 0;
    for (int percent = 51; percent < 150 && zoom == 0; ++percent) {
        view->SetZoom(percent / 100.0);
        const auto& rects = view->GetImpl()->GetLayout().pageRects();
        const double z = view->GetZoom();
        if (int(rects[0].x * z) + int(rects[0].width * z) < int(rects[1].x * z))
            zoom = z;
    }
    ASSERT_GT(zoom, 0);
    view->GoToPage(0);
    const wxRect left = pageInClient(0), right = pageInClient(1);
    ASSERT_EQ(left.GetRight() + 1, right.x);
    const int y = right.y + right.height / 2;
    const wxImage shot = shotOnce(wxPoint(right.x + 5, y), isWhite);
    EXPECT_EQ(pixel(shot, wxPoint(right.x, y)), *wxLIGHT_GREY) << "the spine at zoom " << zoom;
    EXPECT_EQ(pixel(shot, wxPoint(right.x - 1, y)), *wxWHITE) << "the left page reaches the spine";
    EXPECT_EQ(pixel(shot, wxPoint(right.x + 1, y)), *wxWHITE);
    EXPECT_EQ(pixel(shot, wxPoint(right.x, right.y + 2)), *wxLIGHT_GREY) << "the spine runs down the page";
    EXPECT_EQ(pixel(shot, wxPoint(right.x, right.GetBottom() - 2)), *wxLIGHT_GREY);
    EXPECT_EQ(pixel(shot, wxPoint(left.x, y)), *wxWHITE) << "no spine on the left page";
    EXPECT_EQ(pixel(shot, wxPoint(left.x - 1, y)), BACKGROUND);

    // One page a row: no spine.
    view->SetDisplayFlags(0);
    view->SetZoom(1.0);
    view->GoToPage(1);
    const wxRect alone = pageInClient(1);
    const int ay = alone.y + alone.height / 2;
    const wxImage single = shotOnce(wxPoint(alone.x - 1, ay), [](const wxColour& c) { return c == BACKGROUND; });
    EXPECT_EQ(pixel(single, wxPoint(alone.x, ay)), *wxWHITE);
}

TEST_F(PDFViewPaintTest, TheSearchMatchIsHighlightedInTranslucentBlue)
{
    // A wide word on white paper: its box holds white between the glyphs.
    PdfWriter w;
    ASSERT_TRUE(view->LoadStream(
        stream(w.write(addPages(w, {"0 0 612 792"}, {"BT /F1 40 Tf 72 600 Td (Needle    Needle) Tj ET"})))));
    view->SetZoom(1.0);
    ASSERT_EQ(view->Find("Needle", 0), 2);
    const wxPDFViewTextRange match = view->GetImpl()->GetSelection().at(0);
    QeraPdf::PdfPage* page = view->GetImpl()->GetPages().GetPage(match.page);
    const auto rects = page->textPage()->rangeRects(match.charIndex, match.charCount);
    ASSERT_EQ(rects.size(), 1u);
    // A point of the box that no glyph covers: below the baseline (the
    // word has no descenders), near its left edge.
    const wxRect pageRect = pageInClient(match.page);
    const wxPoint inBox(pageRect.x + int(rects[0].left) + 2, pageRect.y + int(rects[0].bottom) - 2);
    // White under (0, 0, 200) at 50 of 255: 255 - 255 * 50 / 255 = 205 for
    // red and green, 205 + 200 * 50 / 255 = 244 for blue.
    const wxImage shot = shotOnce(inBox, [](const wxColour& c) { return c.IsOk() && c.Blue() > c.Red() + 10; });
    const wxColour c = pixel(shot, inBox);
    EXPECT_NEAR(c.Red(), 205, 2) << c.GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_NEAR(c.Green(), 205, 2);
    EXPECT_NEAR(c.Blue(), 244, 2);
    // Outside the match the paper stays white.
    EXPECT_EQ(pixel(shot, wxPoint(inBox.x, pageRect.y + int(rects[0].top) - 6)), *wxWHITE);
}

// On a screen of two pixels a unit, a page drawn at one pixel a unit and
// stretched is blurred; drawn at the screen's pixels, lines half a point
// wide stay black and white pixel columns.
TEST_F(PDFViewPaintTest, PagesRenderAtTheScreensPixelsOnADoubleDensityScreen)
{
    if (view->GetContentScaleFactor() != 2.0) {
        // The toolkit takes GDK_SCALE when it starts: the case again in a
        // program of its own on a screen of two pixels a unit.
        const std::string self = std::string("/proc/") + std::to_string(getpid()) + "/exe";
        // Without CTest's shard of this program, which would filter out
        // the one case the child is to run.
        const CommandResult r = runShell("env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE "
                                         "GDK_SCALE=2 " + shellQuote(self) +
                                         " --gtest_filter=PDFViewPaintTest.PagesRenderAtTheScreensPixelsOnADoubleDensityScreen 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
        return;
    }
    std::string stripes = "0 g";
    for (int x = 0; x < 200; ++x)
        stripes += " " + std::to_string(x) + " 0 0.5 400 re";
    stripes += " f";
    PdfWriter w;
    ASSERT_TRUE(view->LoadStream(stream(w.write(addPages(w, {"0 0 200 400"}, {stripes})))));
    view->SetZoom(1.0);
    view->GoToPage(0);
    const wxRect page = pageInClient(0);
    const int y = page.y + page.height / 2;
    // Painted once the background beside the page shows.
    const wxImage shot = shotOnce(wxPoint(page.x - 5, y), [](const wxColour& c) { return c == BACKGROUND; });
    // Forty screen pixels across the middle of the page.
    const wxPoint start = devicePoint(wxPoint(page.x + 40, y));
    int black = 0, white = 0, between = 0;
    for (int x = start.x; x < start.x + 40; ++x) {
        const int v = shot.GetRed(x, start.y);
        (v < 60 ? black : v > 200 ? white : between)++;
    }
    SCOPED_TRACE(pixel(shot, wxPoint(page.x + 40, y)).GetAsString(wxC2S_HTML_SYNTAX).utf8_string() + " shot " +
                 std::to_string(shot.GetWidth()) + " at " + std::to_string(start.x) + "," + std::to_string(start.y) +
                 " page " + std::to_string(page.x) + "," + std::to_string(page.y));
    EXPECT_EQ(between, 0) << black << " black, " << white << " white, shot " << shot.GetWidth() << " x "
                          << shot.GetHeight() << " at " << start.x << ", " << start.y << ": "
                          << pixel(shot, wxPoint(page.x + 40, y)).GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_EQ(black, 20);
    EXPECT_EQ(white, 20);
}
