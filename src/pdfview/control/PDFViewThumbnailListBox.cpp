/*
 * A list box paints page thumbnails and keeps its selection in step with a view. The work is done
 * by a helper object, made in Create and deleted in the destructor, which holds the document
 * pointer and a bitmap cache. The view's ready and closed events set and clear the document, its
 * page changes move the selection, and a selection made in the list calls GoToPage on the view.
 * Scrolling, painting and these events recompute the range of pages kept, and drawing a row
 * renders its thumbnail if it is not cached.
 */
#include "pdfview/control/PDFViewThumbnailListBox.h"

#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewImpl.h"
#include "pdfview/control/PDFViewPages.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

class wxPDFViewThumbnailListBoxImpl {
public:
    explicit wxPDFViewThumbnailListBoxImpl(wxPDFViewThumbnailListBox* list) : m_list(list)
    {
        m_list->Bind(wxEVT_LISTBOX, &wxPDFViewThumbnailListBoxImpl::OnSelection, this);
        // Scrolling to a row does not always go through ScrollWindow (the
        // toolkit may repaint instead): the rows painted next are the ones shown.
        m_list->Bind(wxEVT_PAINT, &wxPDFViewThumbnailListBoxImpl::OnPaint, this);
    }
    ~wxPDFViewThumbnailListBoxImpl()
    {
        m_list->Unbind(wxEVT_LISTBOX, &wxPDFViewThumbnailListBoxImpl::OnSelection, this);
        m_list->Unbind(wxEVT_PAINT, &wxPDFViewThumbnailListBoxImpl::OnPaint, this);
    }

    void SetPDFView(wxPDFView* view)
    {
        // Unbind needs the view the handlers were bound to, so this comes before m_view changes. A
        // null view just detaches.
        if (m_view) {
            m_view->Unbind(wxEVT_PDFVIEW_DOCUMENT_READY, &wxPDFViewThumbnailListBoxImpl::OnDocumentReady, this);
            m_view->Unbind(wxEVT_PDFVIEW_DOCUMENT_CLOSED, &wxPDFViewThumbnailListBoxImpl::OnDocumentClosed, this);
            m_view->Unbind(wxEVT_PDFVIEW_PAGE_CHANGED, &wxPDFViewThumbnailListBoxImpl::OnPageChanged, this);
            m_pages.SetDocument(nullptr);
        }
        m_view = view;
        if (m_view) {
            m_view->Bind(wxEVT_PDFVIEW_DOCUMENT_READY, &wxPDFViewThumbnailListBoxImpl::OnDocumentReady, this);
            m_view->Bind(wxEVT_PDFVIEW_DOCUMENT_CLOSED, &wxPDFViewThumbnailListBoxImpl::OnDocumentClosed, this);
            m_view->Bind(wxEVT_PDFVIEW_PAGE_CHANGED, &wxPDFViewThumbnailListBoxImpl::OnPageChanged, this);
        }
    }
    wxPDFView* GetPDFView() const { return m_view; }

    void UpdateVisiblePages()
    {
        if (!m_document) {
            m_first = m_last = -1;
            return;
        }
        const int r = static_cast<int>(m_list->GetVisibleRowsBegin());
        const int v = static_cast<int>(m_list->GetVisibleRowsEnd()) - r;
        // GetVisibleRowsEnd is one past the last visible row, so r + v already names the extra
        // page: rows 3 to 6 give v = 4 and m_last = 7, or 6 in a document of seven pages.
        m_first = std::min(r, m_document->pageCount() - 1);
        m_last = std::min(r + v, m_document->pageCount() - 1);
        m_pages.SetVisiblePages(m_first, m_last);
    }

    void DrawPage(wxDC& dc, const wxRect& rect, int page)
    {
        if (!m_document || !m_view || page < 0 || page >= m_document->pageCount() || rect.height <= 0)
            return;
        const wxSize pageSize = m_view->GetImpl()->GetPageSize(page);
        if (pageSize.x <= 0 || pageSize.y <= 0)
            return;
        const int height = rect.height;
        // The height is given and the width follows: a 400 x 800 page at height 120 is 60 wide,
        // and in a rect 150 wide it starts 45 in.
        const int width = static_cast<int>(height / (double(pageSize.y) / double(pageSize.x)));
        const wxRect thumb(rect.x + (rect.width - width) / 2, rect.y + (rect.height - height) / 2, width, height);
        dc.SetPen(wxPen(wxColour(211, 211, 211)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // Inflated by one pixel, the frame lies outside the thumbnail, where the bitmap does not
        // cover it.
        dc.DrawRectangle(wxRect(thumb).Inflate(1));
        const wxBitmap& bitmap = m_pages.GetCachedBitmap(page, thumb.GetSize());
        if (bitmap.IsOk())
            dc.DrawBitmap(bitmap, thumb.GetPosition());
    }

    int First() const { return m_first; }
    int Last() const { return m_last; }
    size_t CachedCount() const { return m_pages.CachedBitmapCount(); }

private:
    void OnPaint(wxPaintEvent& event)
    {
        UpdateVisiblePages();
        // Without this the list's own paint handler would not run and the rows would not be drawn.
        event.Skip();
    }
    void OnSelection(wxCommandEvent& event)
    {
        if (m_view && m_list->GetSelection() != wxNOT_FOUND)
            m_view->GoToPage(m_list->GetSelection());
        UpdateVisiblePages();
        event.Skip();
    }
    void OnDocumentReady(wxCommandEvent& event)
    {
        m_document = m_view->GetImpl()->GetDocument();
        m_pages.SetDocument(m_document);
        m_list->SetItemCount(size_t(m_view->GetPageCount()));
        // Reads both the document and the new row count, so it has to follow them.
        UpdateVisiblePages();
        m_list->RefreshAll();
        event.Skip();
    }
    void OnDocumentClosed(wxCommandEvent& event)
    {
        // The thumbnails go with the document: cached by page index, they
        // would otherwise stand for the next document's pages.
        m_document = nullptr;
        m_pages.SetDocument(nullptr);
        m_list->SetItemCount(0);
        UpdateVisiblePages();
        m_list->RefreshAll();
        event.Skip();
    }
    void OnPageChanged(wxCommandEvent& event)
    {
        const int page = event.GetInt();
        // The sign is tested before the cast, as a negative page would turn into a huge size_t. A
        // page past the last row is ignored.
        if (page >= 0 && size_t(page) < m_list->GetItemCount()) {
            // SetSelection sends no wxEVT_LISTBOX, so this does not come back through OnSelection.
            m_list->SetSelection(page);
            if (size_t(page) < m_list->GetVisibleRowsBegin() || size_t(page) >= m_list->GetVisibleRowsEnd())
                m_list->ScrollToRow(size_t(page));
        }
        UpdateVisiblePages();
        event.Skip();
    }

    wxPDFViewThumbnailListBox* m_list;
    wxPDFView* m_view = nullptr;
    const QeraPdf::PdfDocument* m_document = nullptr; // the view's, between its ready and closed events
    wxPDFViewPages m_pages;
    int m_first = -1;
    int m_last = -1;
};

wxPDFViewThumbnailListBox::~wxPDFViewThumbnailListBox()
{
    if (m_impl) {
        // The helper's destructor unbinds from the list alone, so the view is detached here first;
        // a view that is set must still exist at this point.
        m_impl->SetPDFView(nullptr);
        delete m_impl;
    }
}

bool wxPDFViewThumbnailListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style, const wxString& name)
{
    if (!wxVListBox::Create(parent, id, pos, size, style, name))
        return false;
    m_impl = new wxPDFViewThumbnailListBoxImpl(this);
    return true;
}

void wxPDFViewThumbnailListBox::SetPDFView(wxPDFView* view)
{
    // Until Create has succeeded there is no helper, and the view is not remembered.
    if (m_impl)
        m_impl->SetPDFView(view);
}

wxPDFView* wxPDFViewThumbnailListBox::GetPDFView() const
{
    return m_impl ? m_impl->GetPDFView() : nullptr;
}

void wxPDFViewThumbnailListBox::DrawPage(wxDC& dc, const wxRect& rect, int page) const
{
    // The helper is reached through a pointer, so this const method can still fill its cache.
    if (m_impl)
        m_impl->DrawPage(dc, rect, page);
}

int wxPDFViewThumbnailListBox::GetFirstCachedPage() const
{
    return m_impl ? m_impl->First() : -1;
}

int wxPDFViewThumbnailListBox::GetLastCachedPage() const
{
    return m_impl ? m_impl->Last() : -1;
}

size_t wxPDFViewThumbnailListBox::CachedThumbnailCount() const
{
    return m_impl ? m_impl->CachedCount() : 0;
}

void wxPDFViewThumbnailListBox::ScrollWindow(int dx, int dy, const wxRect* rect)
{
    wxVListBox::ScrollWindow(dx, dy, rect);
    if (m_impl)
        m_impl->UpdateVisiblePages();
}

void wxPDFViewThumbnailListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (!IsEnabled())
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    else if (IsSelected(n) && HasFocus())
        dc.SetTextForeground(*wxWHITE);
    else
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    const wxRect label = wxRect(rect).Deflate(1);
    dc.DrawLabel(wxString::Format("%d", int(n) + 1), wxNullBitmap, label,
                 wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALIGN_BOTTOM);
    wxRect thumb = wxRect(label).Deflate(1);
    // Leaves room for the number below: a 100 x 80 row with 16-pixel text gives an area of 96 x
    // 76, cut to 60 high.
    thumb.height -= dc.GetCharHeight();
    DrawPage(dc, thumb, int(n));
}

wxCoord wxPDFViewThumbnailListBox::OnMeasureItem(size_t n) const
{
    // The height is 72 vertical dialog units, so it follows the list's font; the x of -1 is a
    // default that is not converted.
    return ConvertDialogToPixels(wxPoint(-1, 72)).y;
}
