#include "softwareupdate/SUProgressDialog.h"

#include "softwareupdate/SUUpdateChecker.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

SUProgressDialog::SUProgressDialog(wxWindow* parent, SUUpdateChecker* checker)
    : SetupProgressDialog(parent, wxID_ANY, "Software Update", wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT),
      m_checker(checker) {
    m_checker->Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, &SUProgressDialog::OnUpdateStatusChanged, this);
    m_checker->Bind(wxEVT_SU_UPDATE_PROGRESS, &SUProgressDialog::OnUpdateProgress, this);
    // Only shown here: what the status asks for (ending, installing) waits
    // for its event, which is still to come when the status changed since
    // the caller looked, so a modal dialog ends from within its loop.
    ShowStatus();
}

SUProgressDialog::~SUProgressDialog() {
    m_checker->Unbind(wxEVT_SU_UPDATE_STATUS_CHANGED, &SUProgressDialog::OnUpdateStatusChanged, this);
    m_checker->Unbind(wxEVT_SU_UPDATE_PROGRESS, &SUProgressDialog::OnUpdateProgress, this);
}

void SUProgressDialog::OnUpdateStatusChanged(wxCommandEvent& event) {
    event.Skip();
    if (m_ended) {
        return;
    }
    // The status when this runs, not the event's: a later one may be set.
    const SUUpdateChecker::UpdateStatus status = ShowStatus();
    switch (status) {
    case SUUpdateChecker::SU_UPDATE_ERROR:
        if (m_showErrors) {
            wxMessageBox(m_checker->GetStatusDescription(), _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        }
        End(wxID_CANCEL);
        break;
    case SUUpdateChecker::SU_UPDATE_CANCELLED:
        End(wxID_CANCEL);
        break;
    case SUUpdateChecker::SU_UPDATE_READY:
        // No restart is needed: the installation starts at once.
        m_checker->Install(wxString());
        break;
    case SUUpdateChecker::SU_UPDATE_INSTALLED:
    case SUUpdateChecker::SU_UPDATE_UP_TO_DATE:
        End(wxID_OK);
        break;
    default:
        break;
    }
}

SUUpdateChecker::UpdateStatus SUProgressDialog::ShowStatus() {
    const SUUpdateChecker::UpdateStatus status = m_checker->GetStatus();
    const bool downloading = status == SUUpdateChecker::SU_UPDATE_DOWNLOADING;
    if (!downloading) {
        m_gauge->Pulse();
    }
    m_cancelButton->Enable(downloading);
    EnableCloseButton(downloading);
    m_statusLabel->SetLabel(m_checker->GetStatusDescription());
    return status;
}

void SUProgressDialog::OnUpdateProgress(wxCommandEvent& event) {
    event.Skip();
    if (m_ended) {
        return;
    }
    if (event.GetInt() >= 0) {
        m_gauge->SetValue(event.GetInt());
    }
    m_statusLabel->SetLabel(m_checker->GetStatusDescription());
}

void SUProgressDialog::OnCancelClick(wxCommandEvent&) {
    // The download ends at its next read; the status closes the dialog.
    m_checker->m_cancel = true;
}

void SUProgressDialog::OnClose(wxCloseEvent& event) {
    if (m_ended || m_checker->GetStatus() == SUUpdateChecker::SU_UPDATE_DOWNLOADING) {
        // The dialog's own handling: Cancel while it is enabled, else ends.
        event.Skip();
        return;
    }
    // Checking or installing cannot be stopped where it is: a download that
    // follows ends as cancelled at its first read.
    m_checker->m_cancel = true;
    if (event.CanVeto()) {
        event.Veto();
    } else {
        event.Skip();
    }
}

void SUProgressDialog::End(int code) {
    m_ended = true;
    if (IsModal()) {
        EndModal(code);
    } else {
        Destroy();
    }
}
