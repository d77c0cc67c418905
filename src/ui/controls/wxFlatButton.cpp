#include "ui/controls/wxFlatButton.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <memory>

wxFlatButton::wxFlatButton() { Init(); }

wxFlatButton::wxFlatButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxPoint& pos,
                           const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    Init();
    Create(parent, id, bitmap, pos, size, style, validator, name);
}

void wxFlatButton::Init() {
    m_glyphColour = *wxBLACK;
    m_pressed = false;
    m_hover = false;
    // Painted only in the paint handler: no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

bool wxFlatButton::Create(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxPoint& pos,
                          const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name)) {
        return false;
    }
    m_bitmap = bitmap;
    // The best size comes from the bitmap, which the base did not know yet.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &wxFlatButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &wxFlatButton::OnMouseEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &wxFlatButton::OnMouseLeave, this);
    Bind(wxEVT_LEFT_DOWN, &wxFlatButton::OnMouseDown, this);
    Bind(wxEVT_LEFT_UP, &wxFlatButton::OnMouseUp, this);
    return true;
}

wxFlatButton::~wxFlatButton() = default;

bool wxFlatButton::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    Refresh();
    Update();
    return changed;
}

void wxFlatButton::SetBitmap(const wxBitmap& bitmap) {
    m_bitmap = bitmap;
    UpdateGlyphColor(*wxBLACK);
    InvalidateBestSize();
    Refresh();
}

const wxBitmap& wxFlatButton::GetBitmap() const { return m_bitmap; }

void wxFlatButton::SetGlyphColor(const wxColour& colour) {
    const wxColour previous = m_glyphColour;
    m_glyphColour = colour;
    UpdateGlyphColor(previous);
    // The menu commands toggle the button too, where nothing else repaints it.
    Refresh();
}

const wxColour& wxFlatButton::GetGlyphColor() const { return m_glyphColour; }

void wxFlatButton::UpdateGlyphColor(wxColour from) {
    if (!m_bitmap.IsOk()) {
        return;
    }
    wxImage image = m_bitmap.ConvertToImage();
    const unsigned char r = from.Red();
    const unsigned char g = from.Green();
    const unsigned char b = from.Blue();
    const unsigned char nr = m_glyphColour.Red();
    const unsigned char ng = m_glyphColour.Green();
    const unsigned char nb = m_glyphColour.Blue();
    unsigned char* data = image.GetData();
    const long pixels = static_cast<long>(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < pixels; ++i) {
        unsigned char* p = data + 3 * i;
        if (p[0] == r && p[1] == g && p[2] == b) {
            p[0] = nr;
            p[1] = ng;
            p[2] = nb;
        }
    }
    m_bitmap = wxBitmap(image, wxBITMAP_SCREEN_DEPTH, m_bitmap.GetScaleFactor());
}

void wxFlatButton::SetValue(bool on) {
    SetGlyphColor(on ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : *wxBLACK);
}

bool wxFlatButton::GetValue() const { return m_glyphColour != *wxBLACK; }

wxSize wxFlatButton::DoGetBestClientSize() const {
    if (m_bitmap.IsOk()) {
        const wxSize scaled = m_bitmap.GetScaledSize();
        return wxSize(static_cast<int>(scaled.x), static_cast<int>(scaled.y));
    }
    return wxSize(24, 24);
}

void wxFlatButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        return;
    }
    const wxSize client = GetClientSize();
    const int grow = static_cast<int>(dc.GetContentScaleFactor());
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(GetBackgroundColour()));
    gc->DrawRectangle(-grow, -grow, client.x + 2 * grow, client.y + 2 * grow);

    const bool enabled = IsEnabled();
    if (enabled && (m_pressed || m_hover)) {
        gc->SetBrush(wxBrush(wxSystemSettings::GetColour(m_pressed ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_BTNSHADOW)));
        gc->DrawRectangle(0, 0, client.x, client.y);
    }
    if (!m_bitmap.IsOk()) {
        return;
    }
    if (enabled) {
        gc->DrawBitmap(m_bitmap, 0, 0, client.x, client.y);
        return;
    }
    wxImage image = m_bitmap.ConvertToImage();
    if (GetBackgroundColour() == *wxBLACK && image.HasAlpha()) {
        unsigned char* alpha = image.GetAlpha();
        const long pixels = static_cast<long>(image.GetWidth()) * image.GetHeight();
        for (long i = 0; i < pixels; ++i) {
            alpha[i] = static_cast<unsigned char>(alpha[i] * 0.75);
        }
        gc->DrawBitmap(wxBitmap(image), 0, 0, client.x, client.y);
    } else {
        gc->DrawBitmap(m_bitmap.ConvertToDisabled(255), 0, 0, client.x, client.y);
    }
}

void wxFlatButton::OnMouseEnter(wxMouseEvent& event) {
    m_hover = true;
    Refresh();
    event.Skip();
}

void wxFlatButton::OnMouseLeave(wxMouseEvent& event) {
    m_pressed = false;
    m_hover = false;
    Refresh();
    event.Skip();
}

void wxFlatButton::OnMouseDown(wxMouseEvent& event) {
    m_pressed = true;
    Refresh();
    event.Skip();
}

void wxFlatButton::OnMouseUp(wxMouseEvent& event) {
    if (m_hover && IsEnabled()) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        AddPendingEvent(click);
    }
    m_pressed = false;
    Refresh();
    event.Skip();
}
