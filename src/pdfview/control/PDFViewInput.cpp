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
    for (const PdfLink& link : it->second)
        if (link.rect.contains(PdfPoint{double(pagePos.x), double(pagePos.y)}))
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
        const LayoutRect& pr = m_layout.pageRects()[size_t(i)];
        for (const PdfRect& r : changed) {
            const wxPoint at = m_ctrl->CalcScrolledPosition(
                wxPoint(int((pr.x + r.left) * m_zoom), int((pr.y + r.top) * m_zoom)));
            m_ctrl->RefreshRect(wxRect(at, wxSize(int(r.width() * m_zoom) + 2, int(r.height() * m_zoom) + 2)), true);
        }
    }
}

void wxPDFViewImpl::CommitFocus()
{
    const int page = m_focusPage, widget = m_focusWidget;
    m_focusPage = m_focusWidget = -1;
    PdfPage* p = widget >= 0 ? m_pages.GetPage(page) : nullptr;
    if (!p)
        return;
    // The typed text is committed over the value the field had before the
    // typing, so that one the field's scripts refuse leaves that value, and
    // the calculations use it.
    p->setWidgetTextUncommitted(widget, m_focusOriginal.ToStdString(wxConvUTF8));
    p->setWidgetText(widget, m_focusText.ToStdString(wxConvUTF8));
    p->blurWidget(widget);
    RefreshChangedAppearances();
}

bool wxPDFViewImpl::HandleWidgetClick(const wxPoint& clientPos)
{
    wxPoint pagePos;
    const int page = ClientToPage(clientPos, pagePos);
    PdfPage* p = page >= 0 ? m_pages.GetPage(page) : nullptr;
    const int index = p ? p->widgetAt(PdfPoint{double(pagePos.x), double(pagePos.y)}) : -1;
    if (page == m_focusPage && index == m_focusWidget && index >= 0)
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
    if (widget.type == PdfWidget::WIDGET_TEXT) {
        m_focusPage = page;
        m_focusWidget = index;
        m_focusText = m_focusOriginal = wxString::FromUTF8(widget.value);
        p->focusWidget(index);
        m_ctrl->SetFocus();
        return true;
    }
    return false;
}

void wxPDFViewImpl::OnChar(wxKeyEvent& event)
{
    PdfPage* p = m_focusWidget >= 0 ? m_pages.GetPage(m_focusPage) : nullptr;
    if (!p) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    wxString text = m_focusText;
    if (key == WXK_BACK) {
        if (!text.empty())
            text.RemoveLast();
    } else if (key == WXK_TAB || key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
        CommitFocus();
        event.Skip(key != WXK_RETURN && key != WXK_NUMPAD_ENTER);
        return;
    } else if (event.GetUnicodeKey() >= 32) {
        text += wxUniChar(event.GetUnicodeKey());
    } else {
        event.Skip();
        return;
    }
    // While typing the field shows the text; its scripts run on commit.
    if (p->setWidgetTextUncommitted(m_focusWidget, text.ToStdString(wxConvUTF8))) {
        m_focusText = text;
        RefreshChangedAppearances();
    }
}
