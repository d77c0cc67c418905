// Printing a PDF view's document through the toolkit's PostScript output
// to a file, and through GTK's "Print to File" printer; ghostscript's bbox
// device measures what each page printed, its ink coverage tells the
// pages apart.
#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewImpl.h"
#include "pdfview/control/PDFViewPrintout.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/dcps.h>
#include <wx/frame.h>
#include <wx/gtk/print.h>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <sstream>

#include <unistd.h>

using namespace QeraTest;

namespace {

// Pages filled edge to edge in grey, so that the printed bounding box is the page's.
std::string filledPages(const std::vector<std::pair<int, int>>& sizes)
{
    // Entry i of boxes and entry i of contents describe the same page, so the two are filled in
    // step. The size {200, 100} gives the box "0 0 200 100" and the content "0.5 g 0 0 200 100 re
    // f", a rectangle with the page's own corners.
    PdfWriter w;
    std::vector<std::string> boxes, contents;
    for (const auto& s : sizes) {
        const std::string wh = std::to_string(s.first) + " " + std::to_string(s.second);
        boxes.push_back("0 0 " + wh);
        contents.push_back("0.5 g 0 0 " + wh + " re f");
    }
    return w.write(addPages(w, boxes, contents));
}

// The printed extent of one page in points, lower left corner first; x1 - x0 is the width and y1 -
// y0 the height.
struct Box {
    double x0, y0, x1, y1;
};

// Takes the part of wxPrinter: gives the printout a DC, the paper's size and the resolution, asks
// for its range and prints page by page into psFile. The result has one box for each bounding box
// line that ghostscript writes, so callers use its size as the number of printed pages. The
// printout stays the caller's.
std::vector<Box> printToBoxes(wxPrintout* printout, const std::string& psFile)
{
    wxPrintData data;
    data.SetFilename(psFile);
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetPaperId(wxPAPER_A4);
    wxPostScriptDC dc(data);
    EXPECT_TRUE(dc.IsOk());
    printout->SetDC(&dc);
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    // The printout learns the paper from these two calls, so they come before GetPageInfo and the
    // first page, as in wxPrinter.
    printout->SetPageSizePixels(w, h);
    printout->SetPPIPrinter(dc.GetPPI().x, dc.GetPPI().y);
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout->GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_TRUE(printout->OnBeginDocument(from, to));
    // HasPage is asked before a page starts, so a range that reaches past the document ends at the
    // first missing page instead of printing an empty sheet.
    for (int page = from; printout->HasPage(page) && page <= to; ++page) {
        dc.StartPage();
        EXPECT_TRUE(printout->OnPrintPage(page));
        dc.EndPage();
    }
    printout->OnEndDocument();
    // The DC is a local of this function while the printout lives on in the caller, so the pointer
    // must not stay behind in it.
    printout->SetDC(nullptr);
    const std::string out = peer("gs -q -dBATCH -dNOPAUSE -sDEVICE=bbox " + shellQuote(psFile));
    std::vector<Box> boxes;
    const std::string key = "%%HiResBoundingBox: ";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The device also writes a %%BoundingBox line in whole numbers for a page. Taking the high
        // resolution line alone counts the page once and keeps the fractions.
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::istringstream numbers(line.substr(key.size()));
        Box box{};
        // A line whose four numbers do not parse adds no box, so it shows up as a missing page in
        // the callers' size checks.
        if (numbers >> box.x0 >> box.y0 >> box.x1 >> box.y1) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

std::vector<Box> printedBoxes(wxPDFView* view, const std::string& psFile)
{
    // CreatePrintout hands its result over to the caller. Where it answers null there is nothing
    // to print, and the empty vector reads as zero pages.
    std::unique_ptr<wxPrintout> printout(view->CreatePrintout());
    return printout ? printToBoxes(printout.get(), psFile) : std::vector<Box>();
}

// Filled pages of 200 x 100 points whose document-level script prints.
std::string printingScriptPages(int pages)
{
    PdfWriter w;
    // The script is entered in the catalog's /JavaScript name tree below, so it belongs to the
    // document and runs when the document is opened, without a click.
    const int script = addScript(w, "this.print();");
    // The parentheses pick the constructor that takes a count and a value: `pages` copies of the
    // same box and of the same content.
    std::vector<std::string> boxes(size_t(pages), "0 0 200 100"), contents(size_t(pages), "0.5 g 0 0 200 100 re f");
    return w.write(addPages(w, boxes, contents, nullptr, {},
                            "/Names << /JavaScript << /Names [(init) " + PdfWriter::ref(script) + "] >> >>"));
}

// The view's printout with a page range chosen, as the print dialog's
// "Pages" field gives one to the print job.
class RangePrintout : public wxPDFViewPrintout {
public:
    RangePrintout(wxPDFView* view, int from, int to) : wxPDFViewPrintout(view, false), m_from(from), m_to(to) {}
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override
    {
        // The base class fills in all four values first, so minPage and maxPage keep the
        // document's bounds. The chosen range must be written afterwards or it would be
        // overwritten.
        wxPDFViewPrintout::GetPageInfo(minPage, maxPage, pageFrom, pageTo);
        *pageFrom = m_from;
        *pageTo = m_to;
    }

private:
    int m_from, m_to;
};

// Ghostscript's ink coverage of each page of a printed file, as the
// dominant channel: "C", "M", "Y" or "K" (the one above a tenth of the
// largest), joined, e.g. "MY" for red; one entry a page.
std::vector<std::string> inkOfPages(const std::string& file)
{
    // "-o -" sends the report to standard output: a line a page that starts with the cyan,
    // magenta, yellow and black coverage.
    const std::string out = peer("gs -q -dNOPAUSE -dBATCH -o - -sDEVICE=inkcov " + shellQuote(file));
    std::vector<std::string> pages;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream numbers(line);
        double ink[4];
        // Lines that do not begin with four numbers describe no page and are passed over.
        if (!(numbers >> ink[0] >> ink[1] >> ink[2] >> ink[3]))
            continue;
        // The limit follows the page's strongest ink, so a half-covered page is judged like a full
        // one. Coverage 0, 1, 1, 0 has the limit 0.1 and gives "MY"; 0, 0, 0, 0.5 has the limit
        // 0.05 and gives "K". A blank page gives an empty string and still counts as a page.
        const double top = std::max(std::max(ink[0], ink[1]), std::max(ink[2], ink[3]));
        std::string names;
        for (int i = 0; i < 4; ++i)
            if (top > 0 && ink[i] > top / 10)
                names += "CMYK"[i];
        pages.push_back(names);
    }
    return pages;
}

class PDFViewPrintoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "printout", wxDefaultPosition, wxSize(400, 300));
        // The frame is the view's parent and deletes it, so no test may delete the view itself.
        view = new wxPDFView(frame);
        ASSERT_TRUE(showAndWait(frame));
    }
    void TearDown() override
    {
        frame->Destroy();
        // Destroy puts off the deletion of a top-level window until the event loop is idle.
        // Pumping the events here completes it before the next test opens its own frame.
        pumpEvents();
    }
    wxFrame* frame = nullptr;
    wxPDFView* view = nullptr;
    TempDir dir;
};

} // namespace

TEST_F(PDFViewPrintoutTest, EachPagePrintsOnceWithItsAspectRatio)
{
    // The first and third pages are wider in proportion than A4, so the paper's width limits them;
    // the second is narrower and is limited by the height. Both ways of fitting are covered.
    const std::vector<std::pair<int, int>> sizes = {{200, 100}, {100, 300}, {612, 792}};
    ASSERT_TRUE(view->LoadStream(wxSharedPtr<std::istream>(new std::istringstream(filledPages(sizes)))));
    const wxPrintDialogData dialog = view->GetPrintDialogData();
    EXPECT_EQ(dialog.GetFromPage(), 1);
    EXPECT_EQ(dialog.GetToPage(), 3);
    EXPECT_TRUE(dialog.GetAllPages());
    const std::vector<Box> boxes = printedBoxes(view, dir.file("out.ps"));
    // This has to stop the test on a mismatch, since the loop below indexes boxes by the entries
    // of sizes.
    ASSERT_EQ(boxes.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double w = boxes[i].x1 - boxes[i].x0, h = boxes[i].y1 - boxes[i].y0;
        ASSERT_GT(h, 0) << i;
        // The tolerance is two percent of the expected ratio: 2 within 0.04 for the first page,
        // about 0.333 within 0.007 for the second.
        EXPECT_NEAR(w / h, double(sizes[i].first) / sizes[i].second, 0.02 * double(sizes[i].first) / sizes[i].second) << i;
        // Fitted to A4 (595 x 842 points): one side nearly fills the paper.
        EXPECT_TRUE(w > 560 || h > 800) << i << ": " << w << " x " << h;
    }
}

TEST_F(PDFViewPrintoutTest, DocumentWithoutPrintPermissionPrintsNothing)
{
    writeFile(dir.file("plain.pdf"), filledPages({{200, 100}}));
    // The user password is empty, so the file opens without a prompt, and the missing print
    // permission is what the test sees.
    peer("qpdf --encrypt '' owner 256 --print=none -- " + shellQuote(dir.file("plain.pdf")) + " " +
         shellQuote(dir.file("locked.pdf")));
    ASSERT_TRUE(view->LoadFile(dir.file("locked.pdf")));
    EXPECT_FALSE(view->IsPrintAllowed());
    EXPECT_EQ(view->CreatePrintout(), nullptr);

    writeFile(dir.file("low.pdf"), "");
    peer("qpdf --encrypt '' owner 256 --print=low -- " + shellQuote(dir.file("plain.pdf")) + " " +
         shellQuote(dir.file("low.pdf")));
    ASSERT_TRUE(view->LoadFile(dir.file("low.pdf")));
    std::unique_ptr<wxPrintout> printout(view->CreatePrintout());
    ASSERT_TRUE(printout);
    // The cast relies on CreatePrintout making a wxPDFViewPrintout. The permission for low quality
    // printing still yields a printout, but one marked as such.
    EXPECT_TRUE(static_cast<wxPDFViewPrintout*>(printout.get())->IsLowQuality());
}

TEST_F(PDFViewPrintoutTest, ScriptsAndThePrintActionPrintThroughThePrintHandler)
{
    std::vector<size_t> printedPages; // one entry a print: the pages ghostscript found
    // The handler prints into a file named after the number of prints so far, print0.ps and then
    // print1.ps, so a later print does not overwrite an earlier one.
    view->SetPrintHandler([&](wxPrintout* printout, const wxPrintDialogData& data) {
        EXPECT_EQ(data.GetToPage(), 2);
        printedPages.push_back(
            printToBoxes(printout, dir.file("print" + std::to_string(printedPages.size()) + ".ps")).size());
        return true;
    });
    // The script prints at once, while the document loads.
    ASSERT_TRUE(view->LoadStream(wxSharedPtr<std::istream>(new std::istringstream(printingScriptPages(2)))));
    EXPECT_EQ(printedPages, std::vector<size_t>{2});
    // The named action prints after the call that asked for it.
    view->GetImpl()->ExecuteNamedAction("print");
    // No event has been pumped since the action was asked for, so a second entry here would mean
    // that it printed inside the call.
    EXPECT_EQ(printedPages.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return printedPages.size() == 2; }));
    EXPECT_EQ(printedPages[1], 2u);

    // Without the print permission neither prints; the script's print is
    // reported as the print command's is.
    writeFile(dir.file("plain.pdf"), printingScriptPages(2));
    peer("qpdf --encrypt '' owner 256 --print=none -- " + shellQuote(dir.file("plain.pdf")) + " " +
         shellQuote(dir.file("locked.pdf")));
    // The capture has to exist before the load, because the document's script runs and logs its
    // error during LoadFile.
    LogCapture log;
    ASSERT_TRUE(view->LoadFile(dir.file("locked.pdf")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Document could not be printed"));
    view->GetImpl()->ExecuteNamedAction("Print");
    // The action waits for the event loop, so an unchanged count means something only after the
    // events have run.
    pumpEvents();
    EXPECT_EQ(printedPages.size(), 2u);
}

TEST_F(PDFViewPrintoutTest, APageRangePrintsExactlyThosePagesThroughGtksPrintToFile)
{
    // Four pages told apart by their ink: red, green, blue, grey.
    PdfWriter w;
    const std::vector<std::string> fills = {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg", "0.5 g"};
    // Entry i is the ink that fills[i] leaves: red prints as magenta and yellow, green as cyan and
    // yellow, blue as cyan and magenta, grey as black alone.
    const std::vector<std::string> names = {"MY", "CY", "CM", "K"};
    std::vector<std::string> contents;
    for (const std::string& fill : fills)
        contents.push_back(fill + " 0 0 612 792 re f");
    ASSERT_TRUE(view->LoadStream(wxSharedPtr<std::istream>(
        new std::istringstream(w.write(addPages(w, std::vector<std::string>(4, "0 0 612 792"), contents))))));
    struct Case {
        int from, to;
        std::vector<int> pages; // printed, numbered from 1
    };
    // Ranges that begin after page 1 would reveal an offset applied twice or not at all: 2-4 has
    // to give green, blue and grey, not just three pages.
    const std::vector<Case> cases = {{2, 4, {2, 3, 4}}, {3, 4, {3, 4}}, {4, 4, {4}}, {1, 2, {1, 2}}, {1, 4, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.from) + "-" + std::to_string(c.to);
        const std::string file = dir.file("range-" + label + ".pdf");
        // The dialog opens on the file printer, the file and the range.
        wxPrintDialogData data = view->GetPrintDialogData();
        data.GetPrintData().SetPrinterName("Print to File");
        // The conversion carries the printer's name into the GTK settings. The output file and its
        // format are put straight into those settings, after this call so that it cannot undo
        // them.
        data.GetPrintData().ConvertToNative();
        GtkPrintSettings* settings =
            static_cast<wxGtkPrintNativeData*>(data.GetPrintData().GetNativeData())->GetPrintConfig();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + file).c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        // Its Print button, once it shows the file printer chosen.
        struct Press {
            std::string printer;
            // Milliseconds spent with a print dialog open and the file printer not yet selected,
            // counted in the timer's steps of 20.
            long waited = 0;
        } press;
        // Print blocks below in the dialog's own event loop. A timer is run by that loop too, so
        // it can answer the dialog from within.
        const guint source = g_timeout_add(
            20,
            [](gpointer p) -> gboolean {
                auto* press = static_cast<Press*>(p);
                GList* windows = gtk_window_list_toplevels();
                for (GList* l = windows; l; l = l->next) {
                    if (!GTK_IS_PRINT_UNIX_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)))
                        continue;
                    // The dialog finds its printers while it runs, so the selection can be null or
                    // another printer at first; the timer then tries again at its next tick.
                    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(l->data));
                    if (printer && std::string(gtk_printer_get_name(printer)) == "Print to File") {
                        press->printer = gtk_printer_get_name(printer);
                        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
                    } else if ((press->waited += 20) > HANG_GUARD_MS) {
                        // Past the guard time the dialog is cancelled, so Print returns and the
                        // checks below fail instead of the test hanging.
                        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
                    }
                }
                // The list is the caller's to free, but the windows in it are not.
                g_list_free(windows);
                // The source stays installed until g_source_remove below, which would complain
                // about an unknown id had the callback removed it already.
                return G_SOURCE_CONTINUE;
            },
            &press);
        wxPrinter printer(&data);
        RangePrintout printout(view, c.from, c.to);
        const bool printed = printer.Print(frame, &printout, true);
        // The timer holds the address of press, a local of this pass through the loop, so it must
        // be gone before the pass ends.
        g_source_remove(source);
        EXPECT_TRUE(printed) << label;
        ASSERT_EQ(press.printer, "Print to File") << label;
        ASSERT_EQ(access(file.c_str(), R_OK), 0) << label << ": nothing printed";
        // Ghostscript opens the printed file as a PDF and prints its page count with a line end:
        // "3\n" for the range 2-4.
        EXPECT_EQ(peer("gs -q -dNODISPLAY -dNOSAFER -c \"(" + file + ") (r) file runpdfbegin pdfpagecount = quit\""),
                  std::to_string(c.pages.size()) + "\n")
            << label;
        std::vector<std::string> expected;
        for (int page : c.pages)
            expected.push_back(names[size_t(page - 1)]);
        // Page numbers start at 1 and names at 0, so the range 2-4 expects names[1] to names[3]:
        // "CY", "CM", "K".
        EXPECT_EQ(inkOfPages(file), expected) << label;
    }
}
