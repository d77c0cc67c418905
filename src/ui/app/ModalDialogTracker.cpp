#include "ui/app/ModalDialogTracker.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>

ModalDialogTracker::ModalDialogTracker() { Register(); }

ModalDialogTracker::~ModalDialogTracker() { Unregister(); }

bool ModalDialogTracker::anyShown() {
    prune();
    return !m_shown.empty();
}

void ModalDialogTracker::endAll(std::function<void()> whenAllEnded) {
    m_ending = true;
    m_whenAllEnded = std::move(whenAllEnded);
    prune();
    if (m_shown.empty()) {
        runWhenAllEnded();
        return;
    }
    // One at a time, the innermost first: the toolkit stops only the loop
    // that runs now (an outer dialog's EndModal inside an inner dialog's
    // loop is ignored), so the next one is ended when this one has left.
    end(m_shown.back().get());
}

void ModalDialogTracker::end(wxDialog* dialog) {
    if (dialog->IsModal()) {
        // A dialog of the toolkit's own, in the toolkit's modal loop: as
        // its Cancel button does.
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    // The toolkit's message boxes are GTK's own dialogs run by GTK's
    // dialog loop (gtk_dialog_run), which the toolkit does not see as
    // modal: answered as cancelled, which that loop returns as wxID_CANCEL.
    GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    if (widget != nullptr && GTK_IS_DIALOG(widget)) {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    }
}

int ModalDialogTracker::Enter(wxDialog* dialog) {
    if (m_ending) {
        // The program ends: no new question holds it up.
        return wxID_CANCEL;
    }
    m_shown.emplace_back(dialog);
    return wxID_NONE;
}

void ModalDialogTracker::Exit(wxDialog* dialog) {
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
        if (it->get() == dialog) {
            m_shown.erase(std::next(it).base());
            break;
        }
    }
    prune();
    if (!m_ending) {
        return;
    }
    if (m_shown.empty()) {
        runWhenAllEnded();
    } else if (m_shown.back().get() != dialog) {
        // Its loop runs again now that the inner one has returned. (A file
        // dialog enters twice, its own ShowModal around the dialog's: that
        // one returns by itself.)
        end(m_shown.back().get());
    }
}

void ModalDialogTracker::prune() {
    m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(),
                                 [](const wxWeakRef<wxDialog>& dialog) { return dialog.get() == nullptr; }),
                  m_shown.end());
}

void ModalDialogTracker::runWhenAllEnded() {
    std::function<void()> handler;
    handler.swap(m_whenAllEnded);
    if (handler) {
        handler();
    }
}
