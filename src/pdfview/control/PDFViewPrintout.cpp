/*
 * The print framework drives the callbacks: OnBeginDocument decides whether pages are on offer,
 * HasPage answers for a page number, and OnPrintPage finds the paper's size in pixels and hands it
 * to RenderPage. RenderPage loads the page afresh, renders it to an RGB bitmap limited by
 * MAX_PRINT_DPI, and lets the DC's user scale enlarge that to the size on paper. Page numbers
 * count from 1 in the callbacks and from 0 in RenderPage.
 */
#include "pdfview/control/PDFViewPrintout.h"

#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewImpl.h"
#include "pdfview/control/PDFViewPrintJob.h"

#include <wx/dc.h>
#include <wx/image.h>

#include <algorithm>
#include <cstring>

namespace {

// Resolution of the page bitmaps sent to the printer.
const double MAX_PRINT_DPI = 300.0;

} // namespace

wxPDFViewPrintout::wxPDFViewPrintout(wxPDFView* view, bool lowQuality)
    : wxPrintout(GetDocTitle(view)), m_view(view), m_lowQuality(lowQuality)
{
}

wxString wxPDFViewPrintout::GetDocTitle(wxPDFView* view)
{
    const wxString title = view ? view->GetDocumentTitle() : wxString();
    return title.empty() ? _("PDF Document") : title;
}

bool wxPDFViewPrintout::OnBeginDocument(int startPage, int endPage)
{
    // Stays false if the base class cannot begin the document, and HasPage then denies every page.
    m_printingEnabled = false;
    if (!wxPrintout::OnBeginDocument(startPage, endPage))
        return false;
    m_printingEnabled = true;
    return true;
}

void wxPDFViewPrintout::OnPreparePrinting()
{
    wxPDFViewKeepPrintJobPageCount(GetDC(), m_view->GetPageCount());
}

bool wxPDFViewPrintout::HasPage(int page)
{
    return page > 0 && m_printingEnabled && page <= m_view->GetPageCount();
}

void wxPDFViewPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = *pageFrom = 1;
    *maxPage = *pageTo = m_view->GetPageCount();
}

bool wxPDFViewPrintout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (!dc || !dc->IsOk() || !HasPage(page))
        return false;
    int w = 0, h = 0;
    GetPageSizePixels(&w, &h);
    if (w <= 0 || h <= 0)
        dc->GetSize(&w, &h);
    // RenderPage reports nothing back: a page that cannot be loaded or rendered is left blank and
    // the job goes on.
    RenderPage(*dc, page - 1, wxRect(0, 0, w, h));
    return true;
}

void wxPDFViewPrintout::RenderPage(wxDC& dc, int index, const wxRect& target)
{
    dc.SetBackgroundMode(wxTRANSPARENT);
    const QeraPdf::PdfDocument* doc = m_view->GetImpl() ? m_view->GetImpl()->GetDocument() : nullptr;
    if (!doc || target.width <= 0 || target.height <= 0)
        return;
    // A page of its own for printing, released when the page is printed.
    std::unique_ptr<QeraPdf::PdfPage> page = doc->loadPage(index);
    if (!page)
        return;
    const QeraPdf::PdfSize size = page->size();
    if (size.width <= 0 || size.height <= 0)
        return;
    // Stretching the page to the paper would distort it: one scale for both.
    const double scale = std::min(target.width / size.width, target.height / size.height);
    // A 600 x 800 page on 2400 x 2400 pixels has scale min(4, 3) = 3, so it becomes 1800 x 2400
    // and starts at x 300.
    const int outW = std::max(1, int(size.width * scale));
    const int outH = std::max(1, int(size.height * scale));
    const wxPoint at(target.x + (target.width - outW) / 2, target.y + (target.height - outH) / 2);

    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    const wxSize dcPpi = dc.GetPPI();
    const double ppi = ppiX > 0 ? ppiX : (dcPpi.x > 0 ? dcPpi.x : 72);
    // Bitmap pixels per device pixel: the rendering stays within MAX_PRINT_DPI.
    const double ratio = std::min(1.0, MAX_PRINT_DPI / ppi);
    // At 600 ppi the ratio is 0.5, so an output of 1800 x 2400 is rendered as 900 x 1200.
    const int bmpW = std::max(1, int(outW * ratio));
    const int bmpH = std::max(1, int(outH * ratio));
    const QeraPdf::PdfBitmap pixels = page->render(bmpW, bmpH, QeraPdf::PdfPage::USAGE_PRINT,
                                                   QeraPdf::PdfPage::RENDER_ANNOTATIONS | QeraPdf::PdfPage::RENDER_FORMS);
    if (pixels.empty())
        return;
    wxImage image(pixels.width, pixels.height, false);
    // The rows of a wxImage are packed, width * 3 bytes each, while the source rows lie stride
    // bytes apart.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.GetData() + size_t(y) * size_t(pixels.width) * 3,
                    pixels.pixels.data() + size_t(y) * size_t(pixels.stride), size_t(pixels.width) * 3);
    double sx = 1, sy = 1;
    dc.GetUserScale(&sx, &sy);
    // The scale grows by 1800 / 900 = 2 in that example and applies to positions too, so x 300 is
    // passed as 300 * 900 / 1800 = 150.
    dc.SetUserScale(sx * outW / bmpW, sy * outH / bmpH);
    dc.DrawBitmap(wxBitmap(image), int(at.x * double(bmpW) / outW), int(at.y * double(bmpH) / outH), false);
    dc.SetUserScale(sx, sy);
}
