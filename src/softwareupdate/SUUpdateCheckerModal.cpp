// The modal presentation of a running check or installation for the window
// that started it.
#include "softwareupdate/SUProgressDialog.h"
#include "softwareupdate/SUUpdateChecker.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

// Each round reads the status afresh and either returns or does one step. The result is true only
// when no check was due or the version is up to date, so the caller may carry on. An error, a
// cancellation, a declined question and a finished installation all give false.
bool SUUpdateChecker::ShowUpdateStatusModal(wxWindow* parent, bool askConfirmation) {
    bool confirmed = !askConfirmation;
    for (;;) {
        const UpdateStatus status = GetStatus();
        switch (status) {
        case SU_UPDATE_ERROR:
            wxMessageBox(GetStatusDescription(), _("Software Update"), wxOK | wxICON_ERROR | wxCENTRE, parent);
            return false;
        case SU_UPDATE_CANCELLED:
            return false;
        case SU_UPDATE_NOT_DUE:
        case SU_UPDATE_UP_TO_DATE:
            return true;
        case SU_UPDATE_INSTALLED:
            // The new instance takes over.
            if (parent != nullptr) {
                parent->Close();
            } else if (wxTheApp != nullptr) {
                wxTheApp->ExitMainLoop();
            }
            return false;
        default:
            break;
        }
        // The question is asked once, at the first status that shows there is an update to fetch
        // or install. The status is read again afterwards because it may have changed while the
        // question was open.
        if (!confirmed &&
            (status == SU_UPDATE_DOWNLOADING || status == SU_UPDATE_VERIFYING || status == SU_UPDATE_READY)) {
            if (!ShowUpdateConfirmation(parent)) {
                return false;
            }
            confirmed = true;
            continue;
        }
        // An update that is ready gets here only once confirmed, since the block above otherwise
        // returns or starts a new round.
        if (status == SU_UPDATE_READY) {
            // The installation shows in the dialog too, so that its end
            // closes the window for the new instance.
            Install(wxString());
            continue;
        }
        SUProgressDialog* dialog = new SUProgressDialog(parent, this);
        dialog->ShowModal();
        dialog->Destroy();
    }
}

bool SUUpdateChecker::ShowUpdateConfirmation(wxWindow* parent) {
    wxMessageDialog question(parent,
                             _("A software update is required to continue.") + "\n\n" +
                                 _("Do you wish to update now?"),
                             _("Software Update"), wxOK | wxCANCEL | wxICON_INFORMATION | wxCENTRE);
    // Only the label changes: the button still answers wxID_OK, the one answer that counts as
    // consent.
    question.SetOKLabel(_("Update"));
    return question.ShowModal() == wxID_OK;
}
