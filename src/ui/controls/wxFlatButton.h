// A borderless button that shows only a glyph and draws itself. The glyph's
// colour doubles as a toggle state (black is "off"); a click is queued on
// the control as wxEVT_BUTTON. The control never takes the focus by tabbing.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/control.h>

class wxFlatButton : public wxControl {
public:
    wxFlatButton();
    wxFlatButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                 const wxString& name = wxASCII_STR(wxControlNameStr));

    bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxASCII_STR(wxControlNameStr));

    ~wxFlatButton() override;

    // Repaints at once.
    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return false; }

    // Takes on the current glyph colour: a new glyph drawn in black shows in
    // the colour the button has.
    void SetBitmap(const wxBitmap& bitmap);
    const wxBitmap& GetBitmap() const;
    void SetGlyphColor(const wxColour& colour);
    const wxColour& GetGlyphColor() const;
    // Turns the pixels of exactly that colour into the current glyph colour.
    void UpdateGlyphColor(wxColour from);
    // On: the system's selection highlight colour; off: black.
    void SetValue(bool on);
    bool GetValue() const;

protected:
    wxSize DoGetBestClientSize() const override;

    void Init();

    void OnPaint(wxPaintEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);

private:
    wxBitmap m_bitmap;
    wxColour m_glyphColour;
    bool m_pressed = false;
    bool m_hover = false;
};
