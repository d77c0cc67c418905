#include "softwareupdate/SUProgressDialog.h"

#include "softwareupdate/SUUpdateChecker.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

SUProgressDialog::SUProgressDialog(wxWindow* parent, SUUpdateChecker* checker)
    : wxDialog(parent, wxID_ANY, "Software Update", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT),
      m_checker(checker) {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    panel->SetBackgroundColour(wxColour(255, 255, 255));
    wxBoxSizer* texts = new wxBoxSizer(wxVERTICAL);
    m_text = new wxStaticText(panel, wxID_ANY, wxString());
    texts->Add(m_text, 0, wxALL | wxEXPAND, 5);
    texts->AddStretchSpacer();
    m_gauge = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 18), wxGA_HORIZONTAL | wxGA_SMOOTH);
    texts->Add(m_gauge, 0, wxALL | wxEXPAND, 5);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(texts, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(row);
    top->Add(panel, 1, wxEXPAND);
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    m_cancel = new wxButton(this, wxID_CANCEL);
    buttons->AddButton(m_cancel);
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    SetSizer(top);
    Layout();
    top->Fit(this);
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &SUProgressDialog::OnClose, this);
    m_cancel->Bind(wxEVT_BUTTON, &SUProgressDialog::OnCancelClick, this);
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
    m_cancel->Enable(downloading);
    EnableCloseButton(downloading);
    m_text->SetLabel(m_checker->GetStatusDescription());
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
    m_text->SetLabel(m_checker->GetStatusDescription());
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
