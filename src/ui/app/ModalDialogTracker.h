// The modal dialogs of the process while they are shown, so that a request
// to end the program can end them first. Each modal dialog runs a loop of
// its own inside the one that asked for it; the main window, which parents
// most of them, may only be closed once every such loop has returned (its
// deletion would take a dialog whose ShowModal still runs with it).
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

class ModalDialogTracker : public wxModalDialogHook {
public:
    // Registered with the toolkit from construction to destruction.
    ModalDialogTracker();
    ~ModalDialogTracker() override;

    ModalDialogTracker(const ModalDialogTracker&) = delete;
    ModalDialogTracker& operator=(const ModalDialogTracker&) = delete;

    // Whether a modal dialog or message box is shown now.
    bool anyShown();

    // Ends every dialog shown as if cancelled, one after the other from the
    // innermost out, each once the one inside it has returned (the
    // caller's ShowModal or wxMessageBox returns wxID_CANCEL or wxCANCEL);
    // from then on a dialog about to be shown is not shown and its
    // ShowModal returns wxID_CANCEL at once. `whenAllEnded` runs once the
    // last of them has returned from its ShowModal (still inside it; at
    // once when none is shown). A later call replaces a handler not yet run.
    void endAll(std::function<void()> whenAllEnded);

    // True once endAll was called.
    bool ending() const { return m_ending; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    // Drops dialogs that are gone: one answered by a later hook without
    // being shown is never left.
    void prune();
    void runWhenAllEnded();
    static void end(wxDialog* dialog);

    std::vector<wxWeakRef<wxDialog>> m_shown; // in the order entered
    bool m_ending = false;
    std::function<void()> m_whenAllEnded;
};
