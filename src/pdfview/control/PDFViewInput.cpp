// The view's mouse and keys: the wheel's zoom, links under the pointer,
// and form fields: a click ticks a check box or gives a text field the
// focus, typed characters show in the field, and Tab, Return, Escape, a
// click elsewhere or the close of the document commit its text, which runs the
// field's scripts; what changed is repainted.
#include "pdfview/control/PDFViewImpl.h"

using namespace QeraPdf;

namespace {

// The wheel's zoom step with the control modifier.
const double WHEEL_ZOOM_STEP = 0.05;

} // namespace

void wxPDFViewImpl::OnMouseWheel(wxMouseEvent& event)
{
    if (!event.ControlDown() || event.GetWheelRotation() == 0) {
        event.Skip();
        return;
    }
    SetZoom(m_zoom + (event.GetWheelRotation() > 0 ? WHEEL_ZOOM_STEP : -WHEEL_ZOOM_STEP));
}

const PdfLink* wxPDFViewImpl::LinkAt(const wxPoint& clientPos)
{
    wxPoint pagePos;
    const int page = ClientToPage(clientPos, pagePos);
    if (page < 0)
        return nullptr;
    auto it = m_links.find(page);
    if (it == m_links.end()) {
        PdfPage* p = m_pages.GetPage(page);
        it = m_links.emplace(page, p ? p->links() : std::vector<PdfLink>()).first;
    }
    const PdfPoint point = LayoutToPage(page, pagePos);
    for (const PdfLink& link : it->second)
        if (link.rect.contains(point))
            return &link;
    return nullptr;
}

void wxPDFViewImpl::OnMouseMotion(wxMouseEvent& event)
{
    if (LinkAt(event.GetPosition()))
        m_ctrl->SetCursor(m_linkCursor);
    else
        m_ctrl->SetCursor(wxCursor(m_defaultCursor));
    event.Skip();
}

void wxPDFViewImpl::OnMouseLeftUp(wxMouseEvent& event)
{
    if (const PdfLink* link = LinkAt(event.GetPosition())) {
        const PdfAction action = link->action; // the link list may change while it is followed
        CommitFocus();
        FollowAction(action);
    } else {
        HandleWidgetClick(event.GetPosition());
    }
    event.Skip();
}

void wxPDFViewImpl::InvalidatePage(int page)
{
    m_pages.RemoveCachedBitmap(page);
    RefreshPage(page);
}

void wxPDFViewImpl::RefreshChangedAppearances()
{
    if (m_firstVisible < 0)
        return;
    for (int i = m_firstVisible; i <= m_lastVisible; ++i) {
        PdfPage* p = m_pages.GetPage(i);
        const std::vector<PdfRect> changed = p ? p->updateAppearances() : std::vector<PdfRect>();
        if (changed.empty())
            continue;
        // The page's bitmap is rendered anew; only the changed rectangles are repainted.
        m_pages.RemoveCachedBitmap(i);
        for (const PdfRect& r : changed)
            m_ctrl->RefreshRect(PageRectToClient(i, r, 2), true);
    }
}

void wxPDFViewImpl::CommitFocus()
{
    PdfPage* p = m_formFocus.hasFocus() ? m_pages.GetPage(m_formFocus.page()) : nullptr;
    if (!p) {
        m_formFocus.drop();
        return;
    }
    m_formFocus.commit(*p);
    RefreshChangedAppearances();
}

bool wxPDFViewImpl::HandleWidgetClick(const wxPoint& clientPos)
{
    wxPoint pagePos;
    const int page = ClientToPage(clientPos, pagePos);
    PdfPage* p = page >= 0 ? m_pages.GetPage(page) : nullptr;
    const int index = p ? p->widgetAt(LayoutToPage(page, pagePos)) : -1;
    if (index >= 0 && page == m_formFocus.page() && index == m_formFocus.widget())
        return true; // a click into the focused field keeps its typing
    CommitFocus();
    if (index < 0)
        return false;
    p = m_pages.GetPage(page); // committing may have run scripts
    if (!p)
        return false;
    const PdfWidget widget = p->widgets()[size_t(index)];
    if (widget.type == PdfWidget::WIDGET_CHECKBOX || widget.type == PdfWidget::WIDGET_RADIO) {
        p->toggleWidget(index);
        RefreshChangedAppearances();
        return true;
    }
    if (widget.type == PdfWidget::WIDGET_BUTTON) {
        p->pressWidget(index);
        RefreshChangedAppearances();
        return true;
    }
    if (m_formFocus.focus(*p, index)) {
        m_ctrl->SetFocus();
        return true;
    }
    return false;
}

void wxPDFViewImpl::OnChar(wxKeyEvent& event)
{
    PdfPage* p = m_formFocus.hasFocus() ? m_pages.GetPage(m_formFocus.page()) : nullptr;
    if (!p) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    bool changed = false;
    if (key == WXK_BACK) {
        changed = m_formFocus.backspace(*p);
    } else if (key == WXK_TAB || key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
        CommitFocus();
        event.Skip(key != WXK_RETURN && key != WXK_NUMPAD_ENTER);
        return;
    } else if (event.GetUnicodeKey() >= 32) {
        changed = m_formFocus.type(*p, static_cast<char32_t>(event.GetUnicodeKey()));
    } else {
        event.Skip();
        return;
    }
    // While typing the field shows the text; its scripts run on commit.
    if (changed)
        RefreshChangedAppearances();
}
