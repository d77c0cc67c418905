// The menu overlay of a DVD-structured movie: a control over the whole
// media control that draws the navigation helper's subpicture (menu
// buttons, subtitles) stretched over the video, the button hint's text,
// and turns the pointer and the keys into button selections and
// activations on the helper. The platform player draws its video into the
// media control itself, so the overlay, with a transparent background,
// draws over that picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/cursor.h>

#include <memory>

namespace YEX {
class RemuxNavHelper;
}

class NavHelperOverlayControl : public wxControl {
public:
    // The hint's text (translated).
    static const char* const HINT_TEXT; // "Please select a button to continue"

    NavHelperOverlayControl();
    ~NavHelperOverlayControl() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = "navOverlay");

    // The helper the overlay shows and drives (not owned); null detaches.
    void SetNavigationHelper(YEX::RemuxNavHelper* helper) { m_helper = helper; }
    YEX::RemuxNavHelper* GetNavigationHelper() const { return m_helper; }

    // Rebuilds the picture from the helper's subpicture (on the main
    // thread, after the helper reported a change) and repaints.
    void UpdateSubpictureData();

    // Works the menu's buttons with a key: the arrows move the highlight,
    // Return activates; true when the key was one of these (taken).
    bool HandleMenuKey(int keyCode);

    // The picture being shown, in the toolkit's raw alpha format
    // (premultiplied where its bitmaps are); invalid when none.
    const wxBitmap& GetOverlayBitmap() const { return *m_bitmap; }
    bool HasOverlay() const { return m_bitmap->IsOk(); }

protected:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    wxSize DoGetBestSize() const override { return wxSize(1, 1); }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    YEX::RemuxNavHelper* m_helper = nullptr;
    std::unique_ptr<wxBitmap> m_bitmap;
    wxCursor m_buttonCursor;
};
