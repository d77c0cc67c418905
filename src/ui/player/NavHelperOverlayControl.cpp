#include "ui/player/NavHelperOverlayControl.h"

#include "playback/RemuxNavHelper.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/intl.h>
#include <wx/rawbmp.h>

#include <vector>

const char* const NavHelperOverlayControl::HINT_TEXT = "Please select a button to continue";

namespace {

// The keys that work the menu buttons.
const int KEY_RETURN = 13;
const int KEY_BACKSPACE = 8;
const int KEY_MENU = 'M';

// A colour component as the toolkit's raw alpha bitmap holds it: where its
// bitmaps are premultiplied, multiplied by the alpha (integer division);
// GTK's bitmaps are pixbufs of straight alpha, where a premultiplied
// component would be multiplied twice and every partly transparent pixel
// (antialiased subtitle edges, the hint's dimming) drawn too dark.
inline unsigned char stored(unsigned component, unsigned alpha) {
#ifdef __WXGTK__
    (void)alpha;
    return static_cast<unsigned char>(component);
#else
    return static_cast<unsigned char>(component * alpha / 255);
#endif
}

} // namespace

NavHelperOverlayControl::NavHelperOverlayControl() : m_bitmap(new wxBitmap()), m_buttonCursor(wxCURSOR_HAND) {}

NavHelperOverlayControl::~NavHelperOverlayControl() = default;

bool NavHelperOverlayControl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxValidator& validator, const wxString& name) {
    SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
    // The arrow keys and Return work the buttons rather than move the focus.
    if (!wxControl::Create(parent, id, pos, size, style | wxWANTS_CHARS, validator, name)) {
        return false;
    }
    Bind(wxEVT_PAINT, &NavHelperOverlayControl::OnPaint, this);
    Bind(wxEVT_MOTION, &NavHelperOverlayControl::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &NavHelperOverlayControl::OnLeftClick, this);
    Bind(wxEVT_KEY_DOWN, &NavHelperOverlayControl::OnKeyDown, this);
    return true;
}

void NavHelperOverlayControl::UpdateSubpictureData() {
    if (m_helper == nullptr) {
        return;
    }
    m_bitmap.reset(new wxBitmap());
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    // While a load runs the helper hands nothing out; the next report
    // after it brings the new picture.
    if (m_helper->copySubpictureData(pixels, width, height) && width > 0 && height > 0) {
        std::unique_ptr<wxBitmap> bitmap(new wxBitmap(width, height, 32));
        bitmap->UseAlpha();
        wxAlphaPixelData data(*bitmap);
        if (data) {
            wxAlphaPixelData::Iterator row(data);
            const unsigned char* source = pixels.data();
            for (int y = 0; y < height; ++y) {
                wxAlphaPixelData::Iterator p = row;
                for (int x = 0; x < width; ++x, ++p, source += 4) {
                    const unsigned alpha = source[3];
                    p.Red() = stored(source[0], alpha);
                    p.Green() = stored(source[1], alpha);
                    p.Blue() = stored(source[2], alpha);
                    p.Alpha() = static_cast<unsigned char>(alpha);
                }
                row.OffsetY(data, 1);
            }
            m_bitmap = std::move(bitmap);
        }
    }
    Refresh(true);
}

void NavHelperOverlayControl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        return;
    }
    const wxSize size = GetClientSize();
    if (m_bitmap->IsOk()) {
        gc->DrawBitmap(*m_bitmap, 0, 0, size.x, size.y);
    }
    if (m_helper != nullptr && m_helper->getButtonHintMode()) {
        gc->SetFont(GetFont(), *wxWHITE);
        gc->DrawText(wxGetTranslation(HINT_TEXT), 20, 20);
    }
}

void NavHelperOverlayControl::OnMotion(wxMouseEvent& event) {
    if (m_helper != nullptr) {
        const wxSize size = GetClientSize();
        m_helper->setDisplaySize(size.x, size.y);
        const bool onButton = m_helper->selectAtPos(event.GetX(), event.GetY());
        SetCursor(onButton ? m_buttonCursor : wxNullCursor);
    }
    event.Skip();
}

void NavHelperOverlayControl::OnLeftClick(wxMouseEvent& event) {
    if (m_helper != nullptr) {
        const wxSize size = GetClientSize();
        m_helper->setDisplaySize(size.x, size.y);
        m_helper->activateAtPos(event.GetX(), event.GetY());
    }
    event.Skip();
}

bool NavHelperOverlayControl::HandleMenuKey(int keyCode) {
    if (m_helper == nullptr) {
        return false;
    }
    switch (keyCode) {
    case KEY_RETURN:
    case WXK_EXECUTE:
        m_helper->activateButton();
        return true;
    case WXK_UP:
        m_helper->selectRelativeButton(YEX::RemuxNavHelper::BUTTON_UP);
        return true;
    case WXK_DOWN:
        m_helper->selectRelativeButton(YEX::RemuxNavHelper::BUTTON_DOWN);
        return true;
    case WXK_LEFT:
        m_helper->selectRelativeButton(YEX::RemuxNavHelper::BUTTON_LEFT);
        return true;
    case WXK_RIGHT:
        m_helper->selectRelativeButton(YEX::RemuxNavHelper::BUTTON_RIGHT);
        return true;
    default:
        return false;
    }
}

void NavHelperOverlayControl::OnKeyDown(wxKeyEvent& event) {
    if (m_helper == nullptr) {
        event.Skip();
        return;
    }
    if (HandleMenuKey(event.GetKeyCode())) {
        return;
    }
    switch (event.GetKeyCode()) {
    case KEY_BACKSPACE:
    case KEY_MENU:
        // Consumed: the main window's own meanings of these keys do not
        // apply while a disc plays.
        break;
    default:
        event.Skip();
        break;
    }
}
