// Keeps a dialog's keyboard focus on a usable control while it disables
// some of its controls. GTK leaves the focus on a control that becomes
// insensitive, and such a control takes no key: Escape, Return and typed
// characters then went nowhere until the user pressed Tab. Before the
// controls are disabled the focus moves to one that stays enabled (the
// dialog's Cancel or Close button); once they are enabled again the control
// that had it takes it back.
#pragma once

#include <wx/window.h>
#include <wx/weakref.h>

#include <vector>

class FocusKeeper {
public:
    // `fallback` stays enabled while the others are disabled; it belongs to
    // the dialog and lives as long as the keeper.
    explicit FocusKeeper(wxWindow* fallback) : m_fallback(fallback) {}

    // Call before disabling `controls`. When one of them has the focus, or
    // no window of the dialog has it, the fallback takes it, and a control
    // of the list that had it is remembered.
    void Park(const std::vector<wxWindow*>& controls);

    // Call after enabling them again: the remembered control takes the
    // focus back while the fallback (or no window of the dialog) still
    // holds it. A focus that the user moved elsewhere meanwhile stays.
    void Restore();

private:
    bool FocusInDialog(wxWindow* focus) const;

    wxWindow* m_fallback;
    wxWeakRef<wxWindow> m_parked;
};
