// The page overview beside a view in a window of the headless X server:
// thumbnail geometry drawn into a memory bitmap, rows and cached pages
// following the view's documents and its most visible page, and a click on
// a row moving the view.
#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewThumbnailListBox.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <sstream>

using namespace QeraTest;

namespace {

// `pages` letter pages, all black or all white.
std::string filledDocument(int pages, bool black)
{
    PdfWriter w;
    return w.write(addPages(w, std::vector<std::string>(size_t(pages), "0 0 612 792"),
                            std::vector<std::string>(size_t(pages), black ? "0 g 0 0 612 792 re f" : "")));
}

wxSharedPtr<std::istream> stream(const std::string& data)
{
    return wxSharedPtr<std::istream>(new std::istringstream(data));
}

class PDFViewThumbnailListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "thumbnails", wxDefaultPosition, wxSize(900, 700));
        list = new wxPDFViewThumbnailListBox(frame);
        view = new wxPDFView(frame);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(list, 0, wxEXPAND);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        list->SetMinSize(wxSize(160, -1));
        ASSERT_TRUE(showAndWait(frame));
        pumpUntil([&] { return view->GetClientSize().y > 300; });
        list->SetPDFView(view);
    }
    void TearDown() override
    {
        frame->Destroy();
        pumpEvents();
    }
    // The thumbnail of page 0 drawn into a white 200 x 120 image at (0, 0, 150, 100).
    wxImage drawn()
    {
        wxBitmap bitmap(200, 120, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            list->DrawPage(dc, wxRect(0, 0, 150, 100), 0);
        }
        return bitmap.ConvertToImage();
    }
    static bool dark(const wxImage& image, int x, int y) { return image.GetRed(x, y) < 64; }
    // Makes rows 0 to 3 wholly and row 4 partly visible.
    void showFourAndAHalfRows()
    {
        const int row = list->ConvertDialogToPixels(wxPoint(-1, 72)).y;
        const int frameExtra = frame->GetSize().y - list->GetClientSize().y;
        frame->SetSize(wxSize(900, frameExtra + row * 4 + row / 2));
        pumpUntil([&] { return list->GetClientSize().y == row * 4 + row / 2; });
        list->ScrollToRow(0);
        pumpEvents();
    }

    wxFrame* frame = nullptr;
    wxPDFViewThumbnailListBox* list = nullptr;
    wxPDFView* view = nullptr;
};

} // namespace

TEST_F(PDFViewThumbnailListBoxTest, APortraitPageFillsTheRowHeightCentredInItsFrame)
{
    ASSERT_TRUE(view->LoadStream(stream(filledDocument(1, true))));
    const wxImage image = drawn();
    // 612 x 792 points in a 150 x 100 rectangle: 77 x 100, from x = 36.
    for (int y : {0, 50, 99}) {
        EXPECT_FALSE(dark(image, 35, y)) << y;
        EXPECT_TRUE(dark(image, 36, y)) << y;
        EXPECT_TRUE(dark(image, 112, y)) << y;
        EXPECT_FALSE(dark(image, 113, y)) << y;
    }
    EXPECT_FALSE(dark(image, 50, 100));
    // The frame is light grey around the page.
    EXPECT_EQ(wxColour(image.GetRed(35, 50), image.GetGreen(35, 50), image.GetBlue(35, 50)), wxColour(211, 211, 211));
}

TEST_F(PDFViewThumbnailListBoxTest, NoThumbnailOfAClosedDocumentIsShown)
{
    ASSERT_TRUE(view->LoadStream(stream(filledDocument(3, true))));
    EXPECT_TRUE(dark(drawn(), 70, 50));
    EXPECT_GT(list->CachedThumbnailCount(), 0u);
    // The same page size and index in a white document.
    ASSERT_TRUE(view->LoadStream(stream(filledDocument(3, false))));
    EXPECT_EQ(list->CachedThumbnailCount(), 0u);
    EXPECT_FALSE(dark(drawn(), 70, 50));

    view->CloseDocument();
    EXPECT_EQ(list->GetItemCount(), 0u);
    EXPECT_EQ(list->CachedThumbnailCount(), 0u);
    EXPECT_EQ(list->GetFirstCachedPage(), -1);
}

TEST_F(PDFViewThumbnailListBoxTest, RowsFollowTheViewAndItsMostVisiblePage)
{
    showFourAndAHalfRows();
    ASSERT_TRUE(view->LoadStream(stream(filledDocument(10, false))));
    EXPECT_EQ(list->GetItemCount(), 10u);
    ASSERT_EQ(list->GetVisibleRowsBegin(), 0u);
    ASSERT_EQ(list->GetVisibleRowsEnd(), 5u);
    // One row beyond the partly visible one counts as shown.
    EXPECT_EQ(list->GetFirstCachedPage(), 0);
    EXPECT_EQ(list->GetLastCachedPage(), 5);

    struct Case {
        int page;
        bool scrolls;
    };
    for (const Case& c : {Case{2, false}, Case{7, true}}) {
        list->ScrollToRow(0);
        pumpEvents();
        wxCommandEvent changed(wxEVT_PDFVIEW_PAGE_CHANGED, 0);
        changed.SetInt(c.page);
        view->GetEventHandler()->ProcessEvent(changed);
        EXPECT_EQ(list->GetSelection(), c.page);
        EXPECT_TRUE(list->IsRowVisible(size_t(c.page))) << c.page;
        EXPECT_EQ(list->GetVisibleRowsBegin() != 0, c.scrolls) << c.page;
    }
    // Scrolled to row 7, the list keeps the pages of its rows.
    EXPECT_LE(list->GetFirstCachedPage(), 7);
    EXPECT_GE(list->GetLastCachedPage(), 7);
    EXPECT_GT(list->GetFirstCachedPage(), 0);

    // A click on row 3 moves the view there.
    list->ScrollToRow(0);
    pumpEvents();
    list->SetSelection(3);
    wxCommandEvent click(wxEVT_LISTBOX, list->GetId());
    click.SetEventObject(list);
    click.SetInt(3);
    list->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(view->GetMostVisiblePage(), 3);
}
