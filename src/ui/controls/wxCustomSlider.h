// A horizontal slider that draws itself: the track shows how far the value
// has advanced, and the ring thumb shows only while the pointer is over the
// control. User actions are queued on the control as scroll events (no
// wxEVT_SLIDER); the control never takes the focus by tabbing.
#pragma once

#include <wx/colour.h>
#include <wx/slider.h>

class wxCustomSlider : public wxSliderBase {
public:
    enum ThumbStyle {
        THUMB_RING = 0, // a ring, drawn only while the pointer is over the control
        THUMB_BAR = 1   // a bar 6 pixels wide, always drawn, over a plain track
    };

    wxCustomSlider(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue, ThumbStyle thumbStyle,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxSL_HORIZONTAL, const wxValidator& validator = wxDefaultValidator,
                   const wxString& name = wxASCII_STR(wxSliderNameStr));

    bool Create(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue, ThumbStyle thumbStyle,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxSL_HORIZONTAL, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxASCII_STR(wxSliderNameStr));

    ~wxCustomSlider() override;

    bool AcceptsFocus() const override { return false; }

    // Clamped to the range; repaints; sends no event.
    int GetValue() const override;
    void SetValue(int value) override;
    // Leaves the value as it is until the next setter; no repaint.
    void SetRange(int minValue, int maxValue) override;
    int GetMin() const override;
    int GetMax() const override;
    void SetLineSize(int lineSize) override;
    void SetPageSize(int pageSize) override;
    int GetLineSize() const override;
    int GetPageSize() const override;
    // Kept and reported only: the drawing does not use it.
    void SetThumbLength(int lenPixels) override;
    int GetThumbLength() const override;

    // Shows at the next repaint.
    void SetThumbStyle(ThumbStyle thumbStyle);
    ThumbStyle GetThumbStyle() const;
    void SetThumbColor(const wxColour& colour);
    const wxColour& GetThumbColor() const;

protected:
    wxSize DoGetBestClientSize() const override;

    // Clamps, stores and repaints; with sendEvents queues thumb-track,
    // changed, and top or bottom at the ends of the range.
    void DoSetValue(int value, bool sendEvents);
    void SetValueFromMousePos(const wxPoint& pos);
    void ThumbRelease();
    wxRect GetThumbRect() const;
    int GetFilledWidth() const;

    void OnPaint(wxPaintEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);

private:
    int ClampValue(int value) const;
    void QueueScrollEvent(wxEventType type, int position);

    int m_maximum = 0;
    int m_minimum = 0;
    int m_value = 0;
    int m_thumbLength = 16;
    int m_lineSize = 5;
    int m_pageSize = 25;
    bool m_hover = false;
    bool m_dragging = false;
    bool m_overThumb = false;
    ThumbStyle m_thumbStyle;
    wxColour m_thumbColour;
};
