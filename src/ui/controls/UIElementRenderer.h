// Draws the elements of one row of an owner-drawn list in the platform's
// look: the selection background, a line of primary or secondary text, and
// a progress bar. The flags are the toolkit renderer's (wxCONTROL_DISABLED,
// wxCONTROL_FOCUSED, wxCONTROL_CURRENT, wxCONTROL_SELECTED).
#pragma once

#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/window.h>

class UIElementRenderer {
public:
    // The window is the list on whose behalf the rows are drawn.
    explicit UIElementRenderer(wxWindow& window);
    ~UIElementRenderer();

    UIElementRenderer(const UIElementRenderer&) = delete;
    UIElementRenderer& operator=(const UIElementRenderer&) = delete;

    // The selection highlight for a selected row; nothing otherwise.
    void DrawListItemBackGround(wxDC& dc, const wxRect& rect, int flags) const;
    // The text at the rectangle's top-left corner (neither clipped nor
    // shortened) in the colour of the row's state.
    void DrawListItemText(wxDC& dc, const wxRect& rect, int flags, const wxString& text, bool secondary) const;
    // A horizontal, determinate progress bar over the rectangle, value of 100
    // filled (values beyond 0 to 100 as the nearest end). Drawn for the
    // screen: on a memory DC the theme fills the bar in the DC's background
    // colour.
    void DrawProgressBar(wxDC& dc, const wxRect& rect, int value) const;

    // The colour DrawListItemText uses for the state.
    static wxColour TextColour(int flags, bool secondary);

private:
    wxWindow& m_window;
};
