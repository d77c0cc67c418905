#include "ui/common/OpenModalDialogs.h"

#include <wx/app.h>
#include <wx/toplevel.h>

OpenModalDialogs& OpenModalDialogs::Get() {
    static OpenModalDialogs* dialogs = new OpenModalDialogs;
    return *dialogs;
}

bool OpenModalDialogs::any() {
    for (const wxWeakRef<wxDialog>& dialog : m_open) {
        if (dialog) {
            return true;
        }
    }
    return false;
}

bool OpenModalDialogs::on(const wxWindow* window) {
    for (const wxWeakRef<wxDialog>& dialog : m_open) {
        if (dialog && dialog->GetParent() != nullptr && wxGetTopLevelParent(dialog->GetParent()) == window) {
            return true;
        }
    }
    return false;
}

void OpenModalDialogs::whenNoneOpen(wxEvtHandler* owner, std::function<void()> then) {
    if (!any()) {
        then();
        return;
    }
    m_waiting.push_back({wxWeakRef<wxEvtHandler>(owner), std::move(then)});
}

int OpenModalDialogs::Enter(wxDialog* dialog) {
    m_open.emplace_back(dialog);
    return wxID_NONE;
}

void OpenModalDialogs::Exit(wxDialog* dialog) {
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->get() == dialog) {
            m_open.erase(it);
            break;
        }
    }
    // An action's end may wait for this dialog: it looks again when the
    // loop is idle.
    wxWakeUpIdle();
    if (any() || m_waiting.empty()) {
        return;
    }
    // Not from here: the dialog's ShowModal has not returned yet, and its
    // caller may go on with another dialog at once; each looks again.
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& w : waiting) {
        if (wxEvtHandler* owner = w.owner.get()) {
            owner->CallAfter([this, owner, then = std::move(w.then)]() mutable { whenNoneOpen(owner, std::move(then)); });
        }
    }
}
