// The saved position and size of a top-level window, taken only while the
// window is on the screen. A closing window is hidden before the toolkit
// destroys it; the window manager then takes its frame away, and the toolkit
// counts the window's own area as the framed one from then on. Saved at its
// destruction, every opening came back smaller by the frame's borders and
// title bar.
#pragma once

#include <wx/persist/toplevel.h>

class PersistentWindowGeometry : public wxPersistentTLW {
public:
    explicit PersistentWindowGeometry(wxTopLevelWindow* window) : wxPersistentTLW(window) {}

    // Saves nothing for a window that is hidden or iconised: what was saved
    // while it was shown stays.
    void Save() const override;

    // Registers the window (under its name) and restores its saved geometry;
    // false when none was saved.
    static bool RegisterAndRestore(wxTopLevelWindow* window);
    // Saves the registered window's geometry now; its Destroy calls this
    // before the toolkit hides it.
    static void SaveNow(wxTopLevelWindow* window);
};
