#include "ui/controls/UIElementRenderer.h"

#include <wx/renderer.h>
#include <wx/settings.h>

UIElementRenderer::UIElementRenderer(wxWindow& window) : m_window(window) {}

UIElementRenderer::~UIElementRenderer() = default;

void UIElementRenderer::DrawListItemBackGround(wxDC& dc, const wxRect& rect, int flags) const {
    wxRendererNative::Get().DrawItemSelectionRect(&m_window, dc, rect, flags);
}

wxColour UIElementRenderer::TextColour(int flags, bool secondary) {
    if (flags & wxCONTROL_DISABLED) {
        return wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    }
    if ((flags & wxCONTROL_SELECTED) && (flags & wxCONTROL_FOCUSED)) {
        return *wxWHITE;
    }
    if (secondary) {
        return wxColour(139, 139, 139);
    }
    return wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
}

void UIElementRenderer::DrawListItemText(wxDC& dc, const wxRect& rect, int flags, const wxString& text,
                                         bool secondary) const {
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(TextColour(flags, secondary));
    dc.DrawText(text, rect.GetTopLeft());
}

void UIElementRenderer::DrawProgressBar(wxDC& dc, const wxRect& rect, int value) const {
    // The native determinate bar in its active state; the theme's own bar
    // does not animate, so no time-based phase is needed. The toolkit draws
    // a value beyond the range past the rectangle, over the next row: the
    // value is held to the range, as the platform's own bars do.
    const int shown = value < 0 ? 0 : (value > 100 ? 100 : value);
    wxRendererNative::Get().DrawGauge(&m_window, dc, rect, shown, 100, 0);
}
