// The modal dialogs of the process now open, for windows that must not
// show or destroy something while one is (the toolkit's own message boxes
// run a loop of GTK's, which no event loop of the toolkit's shows): entered
// and not left, and still alive (a test's hook may answer a dialog without
// showing it, and then it is never left).
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

class OpenModalDialogs : public wxModalDialogHook {
public:
    // Registered at the first use and kept for the process: only dialogs
    // entered after it are known, so a window that asks later uses it
    // from its construction on.
    static OpenModalDialogs& Get();

    bool any();
    // Whether one of them stands on this top-level window.
    bool on(const wxWindow* window);

    // Runs `then` at once when no modal dialog is open, else from the
    // event loop once the last one has left and none was opened meanwhile.
    // Dropped when `owner` is gone by then.
    void whenNoneOpen(wxEvtHandler* owner, std::function<void()> then);
    // Whether something waits for the dialogs to close.
    bool waiting() const { return !m_waiting.empty(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    OpenModalDialogs() { Register(); }

    struct Waiting {
        wxWeakRef<wxEvtHandler> owner;
        std::function<void()> then;
    };
    std::vector<wxWeakRef<wxDialog>> m_open;
    std::vector<Waiting> m_waiting;
};
