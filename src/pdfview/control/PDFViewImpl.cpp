/*
 * Keeps an open document laid out, zoomed, scrolled and painted in a scrolling control, and
 * reports changes as command events sent through that control. LoadStream closes the old document,
 * loads the new one, builds the page rectangles and then settles the visible pages and the zoom.
 * Coordinates pass through three units: points of a page, layout units (points times PageScale)
 * and pixels (layout units times m_zoom, shifted by the scroll position). After the layout, zoom
 * or scroll position changes, CalcVisiblePages has to run, because painting, hit tests and the
 * link cache rely on the page range it stores.
 */
#include "pdfview/control/PDFViewImpl.h"

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <cmath>

using namespace QeraPdf;

namespace {

// Feature codes of wxEVT_PDFVIEW_UNSUPPORTED_FEATURE by the names the
// bridge gives.
int featureCode(const std::string& name)
{
    // A name not listed gives 0, which LoadStream also takes as the sign to send "Unknown" in
    // place of the name.
    static const std::pair<const char*, int> codes[] = {
        {"XFA", 1}, {"Portfolios_Packages", 2}, {"Attachment", 3}, {"Rights_Management", 4},
        {"3D", 11}, {"Movie", 12}, {"Sound", 13}, {"Screen", 14}, {"Digital_Signature", 17},
    };
    for (const auto& c : codes)
        if (name == c.first)
            return c.second;
    return 0;
}

// The dialog opens with the password tried before. On cancel the result is false and entered is
// left untouched.
bool showPasswordPrompt(wxWindow* parent, const wxString& tried, wxString& entered)
{
    wxPasswordEntryDialog dialog(parent, _("Password to open the document"), wxGetPasswordFromUserPromptStr, tried,
                                 wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    entered = dialog.GetValue();
    return true;
}

} // namespace

wxPDFViewImpl::wxPDFViewImpl(wxPDFView* ctrl) : m_ctrl(ctrl), m_linkCursor(wxCURSOR_HAND)
{
    m_ctrl->Bind(wxEVT_PAINT, &wxPDFViewImpl::OnPaint, this);
    m_ctrl->Bind(wxEVT_SIZE, &wxPDFViewImpl::OnSize, this);
    m_ctrl->Bind(wxEVT_MOUSEWHEEL, &wxPDFViewImpl::OnMouseWheel, this);
    m_ctrl->Bind(wxEVT_MOTION, &wxPDFViewImpl::OnMouseMotion, this);
    m_ctrl->Bind(wxEVT_LEFT_UP, &wxPDFViewImpl::OnMouseLeftUp, this);
    m_ctrl->Bind(wxEVT_CHAR, &wxPDFViewImpl::OnChar, this);
}

wxPDFViewImpl::~wxPDFViewImpl()
{
    // No script shows anything while the control goes.
    if (m_document)
        m_document->setScriptHost(nullptr);
    CloseDocument();
    // Each Bind of the constructor is undone with the same arguments; otherwise the control would
    // keep handlers that point to a deleted object.
    m_ctrl->Unbind(wxEVT_PAINT, &wxPDFViewImpl::OnPaint, this);
    m_ctrl->Unbind(wxEVT_SIZE, &wxPDFViewImpl::OnSize, this);
    m_ctrl->Unbind(wxEVT_MOUSEWHEEL, &wxPDFViewImpl::OnMouseWheel, this);
    m_ctrl->Unbind(wxEVT_MOTION, &wxPDFViewImpl::OnMouseMotion, this);
    m_ctrl->Unbind(wxEVT_LEFT_UP, &wxPDFViewImpl::OnMouseLeftUp, this);
    m_ctrl->Unbind(wxEVT_CHAR, &wxPDFViewImpl::OnChar, this);
}

// A queued event is copied and handled later from the event loop; any other runs its handlers
// before this returns, so they see the view in the state it has at the call.
void wxPDFViewImpl::RaiseEvent(wxEventType type, int value, const wxString& text, bool queued)
{
    wxCommandEvent event(type, 0);
    event.SetEventObject(m_ctrl);
    event.SetInt(value);
    event.SetString(text);
    if (queued)
        m_ctrl->GetEventHandler()->AddPendingEvent(event);
    else
        m_ctrl->GetEventHandler()->ProcessEvent(event);
}

bool wxPDFViewImpl::LoadStream(wxSharedPtr<std::istream> stream, const wxString& password)
{
    // The old document goes before the stream is checked, so a null stream or a failed load leaves
    // the view empty.
    CloseDocument();
    m_dataStream = stream;
    if (!stream)
        return false;
    // The bridge keeps the stream as long as the document: share ownership.
    wxSharedPtr<std::istream> keep = stream;
    // The deleter does not delete the stream: it holds a wxSharedPtr to it and drops that when the
    // last std::shared_ptr goes, so the two kinds of pointer share one lifetime.
    std::shared_ptr<std::istream> shared(stream.get(), [keep](std::istream*) mutable { keep.reset(); });

    // Without a password from the caller, the one remembered from an earlier load is tried first.
    const wxString first = password.empty() ? m_password : password;
    auto prompt = [this](const std::string& tried, std::string& entered) {
        wxString answer;
        const wxString triedText = wxString::FromUTF8(tried);
        // A handler set with SetPasswordPrompt takes the place of the built-in dialog.
        const bool again = m_passwordPrompt ? m_passwordPrompt(triedText, answer)
                                            : showPasswordPrompt(m_ctrl, triedText, answer);
        entered = answer.ToStdString(wxConvUTF8);
        return again;
    };
    PdfDocument::LoadResult result = PdfDocument::load(shared, first.ToStdString(wxConvUTF8), prompt);
    if (!result.document) {
        wxLogError(_("PDF Error: %s"), wxString::FromUTF8(pdfErrorMessage(result.error)));
        return false;
    }
    if (!result.password.empty())
        m_password = wxString::FromUTF8(result.password);
    m_document = std::move(result.document);
    for (const std::string& feature : m_document->unsupportedFeatures())
        RaiseEvent(wxEVT_PDFVIEW_UNSUPPORTED_FEATURE, featureCode(feature),
                   featureCode(feature) ? wxString(feature) : wxString("Unknown"));
    m_pages.SetDocument(m_document.get());
    RecalculatePageRects();
    m_bookmarks.reset(new wxPDFViewBookmarks(m_document->outline()));
    m_ctrl->Refresh(true);
    UpdateDocumentInfo();
    // The document's scripts, its open action, then the open action of the
    // page shown, which ran before scripts were on.
    if (m_document->startScripts(&m_scriptHost)) {
        m_document->runOpenAction();
        SyncPageActions();
    }
    return true;
}

void wxPDFViewImpl::CloseDocument()
{
    // Raised at once, so handlers still find the document open. It is also raised when none is
    // open, as on the first load.
    RaiseEvent(wxEVT_PDFVIEW_DOCUMENT_CLOSED);
    if (m_document) {
        // Typed text is committed first, while the script host is still set, so that the field's
        // scripts run before the document's closing action.
        CommitFocus();
        m_document->runWillCloseAction();
        m_document->setScriptHost(nullptr);
    }
    // The pages were given a plain pointer to the document, so it is taken from them before
    // m_document is reset.
    m_pages.SetDocument(nullptr);
    m_bookmarks.reset();
    ++m_documentSerial;
    m_links.clear();
    m_document.reset();
    m_layout.setPageSizes({});
    m_layout.recalculate(0);
    UpdateVirtualSize();
    m_mostVisiblePage = -1;
    m_openedPage = -1;
    m_pageActionsPending = false;
    m_firstVisible = m_lastVisible = -1;
    m_formFocus.drop();
    ClearFind();
}

void wxPDFViewImpl::UpdateDocumentInfo()
{
    // The page-changed event of a load is the one raised below, at once.
    m_announcePages = false;
    UpdateVirtualSize();
    // The fitting zooms need a most visible page: find it before they apply.
    CalcVisiblePages();
    CalcZoomLevel();
    m_announcePages = true;
    RaiseEvent(wxEVT_PDFVIEW_DOCUMENT_READY);
    RaiseEvent(wxEVT_PDFVIEW_PAGE_CHANGED, 0);
}

// The wider of the document and the window, in layout units: a virtual width of 600 and a client
// width of 800 pixels at zoom 2 give 400.
int wxPDFViewImpl::VirtualWidthUnscaled() const
{
    const int width = std::max(m_ctrl->GetVirtualSize().x, m_ctrl->GetClientSize().x);
    return static_cast<int>(width / m_zoom);
}

void wxPDFViewImpl::RecalculatePageRects()
{
    std::vector<std::pair<int, int>> sizes;
    std::vector<PdfSize> points;
    const int count = GetPageCount();
    for (int i = 0; i < count; ++i) {
        points.push_back(m_document->pageSize(i));
        sizes.push_back(PdfViewLayout::pageUnits(points.back().width, points.back().height));
    }
    m_layout.setPageSizes(sizes);
    m_layout.setDisplayFlags(m_displayFlags);
    m_layout.recalculate(VirtualWidthUnscaled());
    // A page the layout had to scale down maps its points through its
    // scale; every other page keeps one unit a point.
    m_pageScale.assign(size_t(count), 1.0);
    for (int i = 0; i < count; ++i) {
        const LayoutRect& r = m_layout.pageRects()[size_t(i)];
        const PdfSize& p = points[size_t(i)];
        if (sizes[size_t(i)].first < 0)
            continue; // shown at another page's size, as the layout has it
        // The extent is compared first so that a huge size is never cast to int. The comparison
        // truncates as well, so a page 612.5 points wide laid out at 612 units keeps the scale 1.
        const bool asIs = p.width < PdfViewLayout::MAX_PAGE_EXTENT && p.height < PdfViewLayout::MAX_PAGE_EXTENT &&
                          r.width == static_cast<int>(p.width) && r.height == static_cast<int>(p.height);
        // For example, a page 20000 points wide that is laid out 10000 units wide gets 0.5.
        if (!asIs)
            m_pageScale[size_t(i)] = double(r.width) / p.width;
    }
}

double wxPDFViewImpl::PageScale(int page) const
{
    return page >= 0 && page < static_cast<int>(m_pageScale.size()) ? m_pageScale[size_t(page)] : 1.0;
}

// Undoes the scaling that PageRectToClient applies: at a scale of 0.5, layout position 100 is
// point 200 of the page.
PdfPoint wxPDFViewImpl::LayoutToPage(int page, const wxPoint& pagePos) const
{
    const double scale = PageScale(page);
    return PdfPoint{pagePos.x / scale, pagePos.y / scale};
}

namespace {

// A window coordinate of a value in any range: a rectangle of a page's
// text or annotation lies where the file puts it, far outside the page too.
int toPixel(double value)
{
    // Casting a double beyond the range of int is undefined, and so is casting NaN. A limit of
    // 2^30, half that range, also leaves room for the scroll offset and the growth added
    // afterwards.
    const double limit = 1 << 30;
    return std::isnan(value) ? 0 : static_cast<int>(std::max(-limit, std::min(limit, value)));
}

} // namespace

// The page must be a valid index, as it is not checked here. With the page at x 10, a left edge of
// 100, scale 1 and zoom 1.5, the result is 165 pixels before the scroll offset.
wxRect wxPDFViewImpl::PageRectToClient(int page, const PdfRect& rect, int grow) const
{
    const LayoutRect& pr = m_layout.pageRects()[size_t(page)];
    const double scale = PageScale(page);
    const wxPoint at = m_ctrl->CalcScrolledPosition(
        wxPoint(toPixel((pr.x + rect.left * scale) * m_zoom), toPixel((pr.y + rect.top * scale) * m_zoom)));
    return wxRect(at, wxSize(toPixel(rect.width() * scale * m_zoom) + grow, toPixel(rect.height() * scale * m_zoom) + grow));
}

void wxPDFViewImpl::UpdateVirtualSize()
{
    const int width = static_cast<int>(m_layout.docWidth() * m_zoom);
    const int height = static_cast<int>(m_layout.docHeight() * m_zoom);
    m_ctrl->SetVirtualSize(width, height);
    // The scroll step grows with the zoom but stays at least 1 pixel, since a rate of 0 turns
    // scrolling off.
    const int ux = std::max(1, static_cast<int>(std::lround(PdfViewLayout::SCROLL_UNIT * m_zoom)));
    const int uy = std::max(1, static_cast<int>(std::lround(PdfViewLayout::SCROLL_UNIT * m_zoom)));
    m_ctrl->SetScrollRate(ux, uy);
    // Has to follow SetVirtualSize, because VirtualWidthUnscaled reads the size set there.
    m_layout.align(VirtualWidthUnscaled());
    int ppuX = 1, ppuY = 1;
    m_ctrl->GetScrollPixelsPerUnit(&ppuX, &ppuY);
    // Centres the document sideways; -1 leaves the vertical position alone. A width of 1000 in a
    // window of 800 with 20 pixels a unit scrolls to (200 / 2) / 20 = 5.
    if (ppuX > 0)
        m_ctrl->Scroll(((width - m_ctrl->GetClientSize().x) / 2) / ppuX, -1);
}

void wxPDFViewImpl::CalcZoomLevel()
{
    // Without a most visible page there is nothing to fit to, so the zoom stays, as it does for a
    // fit result of zero or less.
    if (GetPageCount() == 0 || m_mostVisiblePage < 0)
        return;
    const wxSize client = m_ctrl->GetClientSize();
    const double zoom = m_layout.fitZoom(static_cast<PdfViewZoomType>(m_zoomType), client.x, client.y);
    if (zoom > 0)
        SetZoom(zoom);
}

void wxPDFViewImpl::SetZoom(double zoom)
{
    // Clamping comes before the comparison, so a further step in at the largest zoom changes
    // nothing and raises no event.
    zoom = std::max(m_minZoom, std::min(m_maxZoom, zoom));
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    UpdateVirtualSize();
    CalcVisiblePages();
    m_ctrl->Refresh(true);
    RaiseEvent(wxEVT_PDFVIEW_ZOOM_CHANGED);
}

void wxPDFViewImpl::SetZoomType(wxPDFViewZoomType type)
{
    if (type == m_zoomType)
        return;
    m_zoomType = type;
    if (m_document)
        RecalculatePageRects();
    CalcZoomLevel();
    // Needed although SetZoom does the same, because SetZoom returns early when the new type gives
    // the same zoom.
    CalcVisiblePages();
    m_ctrl->Refresh(true);
    RaiseEvent(wxEVT_PDFVIEW_ZOOM_TYPE_CHANGED);
}

void wxPDFViewImpl::SetDisplayFlags(int flags)
{
    if (flags == m_displayFlags)
        return;
    m_displayFlags = flags;
    if (m_document)
        RecalculatePageRects();
    // The new page arrangement can change the document's size without changing the zoom, so the
    // virtual size is not left to SetZoom.
    UpdateVirtualSize();
    CalcZoomLevel();
    CalcVisiblePages();
    m_ctrl->Refresh(true);
}

void wxPDFViewImpl::CalcVisiblePages()
{
    const wxPoint origin = m_ctrl->CalcUnscrolledPosition(wxPoint(0, 0));
    const wxSize client = m_ctrl->GetClientSize();
    const LayoutRect view{static_cast<int>(origin.x / m_zoom), static_cast<int>(origin.y / m_zoom),
                          static_cast<int>(client.x / m_zoom), static_cast<int>(client.y / m_zoom)};
    const PdfViewLayout::Visible v = m_layout.visiblePages(view);
    // When no page is in view, the last most visible page is kept, so navigation and the fitting
    // zooms still have one to go by.
    if (v.most >= 0 && v.most != m_mostVisiblePage) {
        m_mostVisiblePage = v.most;
        SyncPageActions();
        if (m_announcePages)
            RaiseEvent(wxEVT_PDFVIEW_PAGE_CHANGED, v.most, wxString(), true);
    }
    if (v.first != m_firstVisible || v.last != m_lastVisible) {
        m_firstVisible = v.first;
        m_lastVisible = v.last;
        m_pages.SetVisiblePages(v.first, v.last);
        // Links are kept only for pages in view; LinkAt reads them again when a page comes back.
        // erase returns the next iterator, so the loop must not advance after it.
        for (auto it = m_links.begin(); it != m_links.end();)
            it = (it->first < v.first || it->first > v.last) ? m_links.erase(it) : std::next(it);
    }
}

void wxPDFViewImpl::GoToPage(int page)
{
    if (GetPageCount() == 0)
        return;
    page = m_layout.clampPage(page);
    // Remembered for the GoBack action, and taken before CalcVisiblePages below replaces the most
    // visible page.
    m_prevPage = m_mostVisiblePage;
    const int targetY = m_layout.pageRects()[size_t(page)].y - PdfViewLayout::PAGE_SPACING / 2;
    int ppuX = 1, ppuY = 1;
    m_ctrl->GetScrollPixelsPerUnit(&ppuX, &ppuY);
    // Scroll counts in scroll units, not pixels: a target of 1000 at zoom 1.5 with 30 pixels a
    // unit is 1500 / 30 = 50.
    if (ppuY > 0)
        m_ctrl->Scroll(-1, static_cast<int>(targetY * m_zoom / ppuY));
    CalcVisiblePages();
}

void wxPDFViewImpl::NavigateToPage(wxPDFViewPageNavigation navigation)
{
    const int target = m_layout.navigationTarget(navigation, m_mostVisiblePage);
    if (target >= 0)
        GoToPage(target);
}

// Looks only among the visible pages. The position is in layout units, which LayoutToPage turns
// into points, and pagePos is left untouched when the result is -1.
int wxPDFViewImpl::ClientToPage(const wxPoint& clientPos, wxPoint& pagePos) const
{
    if (GetPageCount() == 0)
        return -1;
    const wxPoint p = m_ctrl->CalcUnscrolledPosition(clientPos);
    int x = 0, y = 0;
    const int page = m_layout.pageAt(static_cast<int>(p.x / m_zoom), static_cast<int>(p.y / m_zoom), m_firstVisible,
                                     m_lastVisible, &x, &y);
    if (page >= 0)
        pagePos = wxPoint(x, y);
    return page;
}

// The size is in layout units, independent of the zoom; an index out of range gives an empty size.
wxSize wxPDFViewImpl::GetPageSize(int page) const
{
    if (page < 0 || page >= static_cast<int>(m_layout.pageRects().size()))
        return wxSize();
    const LayoutRect& r = m_layout.pageRects()[size_t(page)];
    return wxSize(r.width, r.height);
}

void wxPDFViewImpl::RefreshPage(int page)
{
    // The test for a negative page matters when nothing is visible: both bounds are then -1, and
    // page -1 would pass the first two.
    if (page < m_firstVisible || page > m_lastVisible || page < 0)
        return;
    const LayoutRect& r = m_layout.pageRects()[size_t(page)];
    const wxPoint at = m_ctrl->CalcScrolledPosition(wxPoint(int(r.x * m_zoom), int(r.y * m_zoom)));
    m_ctrl->RefreshRect(wxRect(at, wxSize(int(r.width * m_zoom), int(r.height * m_zoom))), true);
}

void wxPDFViewImpl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(m_ctrl);
    dc.SetBackground(wxBrush(m_ctrl->GetBackgroundColour()));
    dc.Clear();
    if (!m_document || m_firstVisible < 0)
        return;
    // Pages render at the window's pixels, not its units: on a screen of
    // two pixels a unit the bitmap has twice the size and draws sharp.
    const double scale = m_ctrl->GetContentScaleFactor();
    for (int i = m_firstVisible; i <= m_lastVisible; ++i) {
        const LayoutRect& r = m_layout.pageRects()[size_t(i)];
        // Each edge truncated on its own, so that the pages of a pair
        // meet without a column of background between them.
        const int left = int(r.x * m_zoom), top = int(r.y * m_zoom);
        const wxPoint at = m_ctrl->CalcScrolledPosition(wxPoint(left, top));
        // At zoom 1.5 a page at 101, 101 wide, runs from 151 to 303, where its neighbour at 202
        // begins. Truncating the width itself would give 151 and end it at 302.
        const wxSize size(int(r.right() * m_zoom) - left, int(r.bottom() * m_zoom) - top);
        const wxBitmap& bitmap = m_pages.GetCachedBitmap(i, wxSize(int(size.x * scale), int(size.y * scale)), scale);
        if (bitmap.IsOk()) {
            dc.DrawBitmap(bitmap, at);
        } else {
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(wxRect(at, size));
        }
        // The spine of a pair: down the right page's left edge.
        if (m_layout.pagePosition(i) == 2) {
            dc.SetPen(*wxLIGHT_GREY_PEN);
            dc.DrawLine(at.x, at.y, at.x, at.y + size.y);
        }
    }
    // The current search match, drawn over its page in translucent blue.
    dc.SetBrush(wxBrush(wxColour(0, 0, 200, 50)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const wxPDFViewTextRange& range : m_selection) {
        // Skipping matches out of view avoids reading the text of pages that are not painted.
        if (range.page < m_firstVisible || range.page > m_lastVisible)
            continue;
        PdfPage* page = m_pages.GetPage(range.page);
        std::unique_ptr<PdfTextPage> text = page ? page->textPage() : nullptr;
        if (!text)
            continue;
        // One match can cover several rectangles. Growing each by a pixel keeps even one of zero
        // width visible.
        for (const PdfRect& rect : text->rangeRects(range.charIndex, range.charCount))
            dc.DrawRectangle(PageRectToClient(range.page, rect, 1));
    }
}

void wxPDFViewImpl::OnSize(wxSizeEvent& event)
{
    // The window may now be wider than the document, so the pages are aligned anew before the zoom
    // and the visible range are worked out.
    m_layout.align(VirtualWidthUnscaled());
    CalcZoomLevel();
    CalcVisiblePages();
    // Skipping lets the control's other size handling run too.
    event.Skip();
}

void wxPDFViewImpl::FollowAction(const PdfAction& action)
{
    switch (action.type) {
    case PdfAction::ACTION_GOTO:
        if (action.page >= 0)
            GoToPage(action.page);
        break;
    case PdfAction::ACTION_URI: RaiseEvent(wxEVT_PDFVIEW_URL_CLICKED, 0, wxString::FromUTF8(action.uri)); break;
    case PdfAction::ACTION_REMOTE:
        // Queued because a handler may load another document, which closes this one while the
        // action is still being followed.
        RaiseEvent(wxEVT_PDFVIEW_REMOTE_GOTO, 0, wxString::FromUTF8(action.file), true);
        break;
    case PdfAction::ACTION_LAUNCH: {
        const wxString file = wxString::FromUTF8(action.file);
        // Lower-casing first makes "A.PDF" count as a PDF too; other files raise the launch event,
        // and nothing is started here.
        if (file.Lower().EndsWith(".pdf"))
            RaiseEvent(wxEVT_PDFVIEW_REMOTE_GOTO, 0, file, true);
        else
            RaiseEvent(wxEVT_PDFVIEW_LAUNCH, 0, file);
        break;
    }
    case PdfAction::ACTION_NAMED: ExecuteNamedAction(wxString::FromUTF8(action.name)); break;
    case PdfAction::ACTION_NONE: break;
    }
}

void wxPDFViewImpl::ExecuteNamedAction(const wxString& name)
{
    wxCommandEvent event(wxEVT_PDFVIEW_NAMED_ACTION, 0);
    event.SetEventObject(m_ctrl);
    event.SetString(name);
    // A handler that processes the event without skipping it replaces the built-in behaviour
    // below.
    if (m_ctrl->GetEventHandler()->ProcessEvent(event))
        return;
    if (name.IsSameAs("Print", false)) {
        // The built-in actions are deferred with CallAfter, so they run once the event or script
        // that asked for them has returned. Printing is silently dropped when the document does
        // not allow it.
        if (IsPrintAllowed())
            CallAfter([this] { Print(); });
    } else if (name.IsSameAs("NextPage", false))
        CallAfter([this] { NavigateToPage(wxPDFVIEW_PAGE_NAV_NEXT); });
    else if (name.IsSameAs("PrevPage", false))
        CallAfter([this] { NavigateToPage(wxPDFVIEW_PAGE_NAV_PREV); });
    else if (name.IsSameAs("FirstPage", false))
        CallAfter([this] { GoToPage(0); });
    else if (name.IsSameAs("GoBack", false)) {
        // m_prevPage is read again when the deferred call runs. GoToPage then stores the page
        // being left, so a second GoBack returns to it: from 9 back to 3, then to 9 again.
        if (m_prevPage >= 0)
            CallAfter([this] { GoToPage(m_prevPage); });
    } else
        wxLogDebug("Unhandled action: %s", name);
}
