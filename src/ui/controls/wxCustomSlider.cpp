#include "ui/controls/wxCustomSlider.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include <memory>

wxCustomSlider::wxCustomSlider(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue,
                               ThumbStyle thumbStyle, const wxPoint& pos, const wxSize& size, long style,
                               const wxValidator& validator, const wxString& name)
    : m_thumbStyle(thumbStyle), m_thumbColour(*wxBLACK) {
    // Painted only in the paint handler: no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, value, minValue, maxValue, thumbStyle, pos, size, style, validator, name);
}

bool wxCustomSlider::Create(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue,
                            ThumbStyle thumbStyle, const wxPoint& pos, const wxSize& size, long style,
                            const wxValidator& validator, const wxString& name) {
    m_thumbStyle = thumbStyle;
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name)) {
        return false;
    }
    // The toolkit applies a cursor only to a created window.
    SetCursor(wxCursor(wxCURSOR_HAND));
    SetRange(minValue, maxValue);
    SetValue(value);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &wxCustomSlider::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &wxCustomSlider::OnMouseEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &wxCustomSlider::OnMouseLeave, this);
    Bind(wxEVT_LEFT_DOWN, &wxCustomSlider::OnMouseDown, this);
    Bind(wxEVT_LEFT_UP, &wxCustomSlider::OnMouseUp, this);
    Bind(wxEVT_MOTION, &wxCustomSlider::OnMouseMove, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxCustomSlider::OnMouseCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &wxCustomSlider::OnKeyDown, this);
    return true;
}

wxCustomSlider::~wxCustomSlider() = default;

wxSize wxCustomSlider::DoGetBestClientSize() const { return wxSize(80, 14); }

int wxCustomSlider::GetValue() const { return m_value; }

void wxCustomSlider::SetValue(int value) {
    m_value = ClampValue(value);
    Refresh();
}

void wxCustomSlider::SetRange(int minValue, int maxValue) {
    m_minimum = minValue;
    m_maximum = maxValue;
}

int wxCustomSlider::GetMin() const { return m_minimum; }
int wxCustomSlider::GetMax() const { return m_maximum; }
void wxCustomSlider::SetLineSize(int lineSize) { m_lineSize = lineSize; }
void wxCustomSlider::SetPageSize(int pageSize) { m_pageSize = pageSize; }
int wxCustomSlider::GetLineSize() const { return m_lineSize; }
int wxCustomSlider::GetPageSize() const { return m_pageSize; }
void wxCustomSlider::SetThumbLength(int lenPixels) { m_thumbLength = lenPixels; }
int wxCustomSlider::GetThumbLength() const { return m_thumbLength; }
void wxCustomSlider::SetThumbStyle(ThumbStyle thumbStyle) { m_thumbStyle = thumbStyle; }
wxCustomSlider::ThumbStyle wxCustomSlider::GetThumbStyle() const { return m_thumbStyle; }

void wxCustomSlider::SetThumbColor(const wxColour& colour) {
    m_thumbColour = colour;
    Refresh();
}

const wxColour& wxCustomSlider::GetThumbColor() const { return m_thumbColour; }

int wxCustomSlider::ClampValue(int value) const {
    if (value > m_maximum) {
        return m_maximum;
    }
    if (value < m_minimum) {
        return m_minimum;
    }
    return value;
}

void wxCustomSlider::QueueScrollEvent(wxEventType type, int position) {
    wxScrollEvent event(type, GetId(), position, wxHORIZONTAL);
    event.SetEventObject(this);
    AddPendingEvent(event);
}

void wxCustomSlider::DoSetValue(int value, bool sendEvents) {
    m_value = ClampValue(value);
    Refresh();
    if (!sendEvents) {
        return;
    }
    // Sent even when the value stays the same: a drag that does not move
    // still tells its position.
    QueueScrollEvent(wxEVT_SCROLL_THUMBTRACK, m_value);
    QueueScrollEvent(wxEVT_SCROLL_CHANGED, m_value);
    if (m_value == m_minimum) {
        QueueScrollEvent(wxEVT_SCROLL_TOP, m_value);
    } else if (m_value == m_maximum) {
        QueueScrollEvent(wxEVT_SCROLL_BOTTOM, m_value);
    }
}

// Positions count from the minimum; every range the player sets starts at 0.
int wxCustomSlider::GetFilledWidth() const {
    const int span = m_maximum - m_minimum;
    const int advanced = m_value - m_minimum;
    if (advanced == 0 || span == 0) {
        return 0;
    }
    const int w = GetClientSize().x;
    return static_cast<int>(w / (static_cast<double>(span) / advanced));
}

void wxCustomSlider::SetValueFromMousePos(const wxPoint& pos) {
    const int w = GetClientSize().x;
    int value = m_minimum;
    if (w > 0 && pos.x > 0) {
        const double span = static_cast<double>(m_maximum) - m_minimum;
        const double offset = span / (static_cast<double>(w) / pos.x);
        // Far beyond the right end is the maximum (and no int overflow).
        value = offset >= span ? m_maximum : m_minimum + static_cast<int>(offset);
    }
    DoSetValue(value, true);
}

wxRect wxCustomSlider::GetThumbRect() const {
    const wxSize client = GetClientSize();
    const int centre = GetFilledWidth();
    const int half = m_thumbStyle == THUMB_BAR ? 3 : client.y / 2;
    wxRect rect(centre - half, 0, 2 * half, client.y);
    if (rect.x < 0) {
        rect.x = 0;
    } else if (rect.x + rect.width - 1 > client.x - 2) {
        rect.x = client.x - 2 - rect.width + 1;
    }
    return rect;
}

void wxCustomSlider::ThumbRelease() {
    m_dragging = false;
    QueueScrollEvent(wxEVT_SCROLL_THUMBRELEASE, 0);
}

void wxCustomSlider::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        return;
    }
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(GetBackgroundColour()));
    gc->DrawRectangle(-1, -1, w + 2, h + 2);

    wxRect track(2, 5, w - 4, h - 10);
    if (m_thumbColour == *wxWHITE) {
        gc->SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW), 1, wxPENSTYLE_SOLID));
        track = wxRect(2, 4, w - 4, h - 8);
    }
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    if (m_thumbStyle == THUMB_BAR) {
        gc->SetBrush(wxBrush(shadow));
        gc->DrawRectangle(track.x, track.y, track.width, track.height);
    } else {
        const int filled = GetFilledWidth();
        gc->SetBrush(wxBrush(highlight));
        gc->DrawRectangle(2, track.y, filled, track.height);
        // Starts at the filled width and keeps the whole track's width: it
        // covers the last two filled pixels and reaches the right edge.
        gc->SetBrush(wxBrush(wxColour(shadow.Red(), shadow.Green(), shadow.Blue(), 254)));
        gc->DrawRectangle(filled, track.y, w - 4, track.height);
    }
    gc->SetPen(*wxTRANSPARENT_PEN);

    if (m_thumbStyle == THUMB_BAR) {
        const wxRect thumb = GetThumbRect();
        gc->SetBrush(wxBrush(m_thumbColour));
        gc->DrawRectangle(thumb.x, thumb.y, thumb.width, thumb.height);
    } else if (m_hover) {
        const wxRect thumb = GetThumbRect().Deflate(2);
        gc->SetPen(wxPen(m_thumbColour, 4, wxPENSTYLE_SOLID));
        gc->SetBrush(m_overThumb ? wxBrush(highlight) : *wxTRANSPARENT_BRUSH);
        gc->DrawEllipse(thumb.x, thumb.y, thumb.width, thumb.height);
    }
}

void wxCustomSlider::OnMouseEnter(wxMouseEvent& event) {
    if (!IsEnabled()) {
        return;
    }
    m_hover = true;
    Refresh();
    event.Skip();
}

void wxCustomSlider::OnMouseLeave(wxMouseEvent& event) {
    // While dragging the ring stays until the button is released.
    if (!m_dragging) {
        m_overThumb = false;
        m_hover = false;
        Refresh();
    }
    event.Skip();
}

void wxCustomSlider::OnMouseDown(wxMouseEvent& event) {
    if (!IsEnabled()) {
        return;
    }
    m_dragging = true;
    SetValueFromMousePos(event.GetPosition());
    // A second press without a release keeps the one capture it has.
    if (!HasCapture()) {
        CaptureMouse();
    }
    event.Skip();
}

void wxCustomSlider::OnMouseMove(wxMouseEvent& event) {
    if (m_dragging) {
        SetValueFromMousePos(event.GetPosition());
    } else {
        const bool over = GetThumbRect().Contains(event.GetPosition());
        if (over != m_overThumb) {
            m_overThumb = over;
            Refresh();
        }
    }
    event.Skip();
}

void wxCustomSlider::OnMouseUp(wxMouseEvent& event) {
    if (m_dragging) {
        if (HasCapture()) {
            ReleaseMouse();
        }
        if (!wxRect(GetClientSize()).Contains(event.GetPosition())) {
            m_hover = false;
        }
    }
    ThumbRelease();
    Refresh();
    event.Skip();
}

void wxCustomSlider::OnMouseCaptureLost(wxMouseCaptureLostEvent& event) {
    if (m_dragging) {
        m_hover = false;
        ThumbRelease();
        return;
    }
    event.Skip();
}

void wxCustomSlider::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
        DoSetValue(m_value - m_lineSize, true);
        break;
    case WXK_RIGHT:
        DoSetValue(m_value + m_lineSize, true);
        break;
    case WXK_PAGEUP:
        DoSetValue(m_value + m_pageSize, true);
        break;
    case WXK_PAGEDOWN:
        DoSetValue(m_value - m_pageSize, true);
        break;
    default:
        event.Skip();
        break;
    }
}
