#include "softwareupdate/SUProgressDialog.h"

#include "softwareupdate/SUUpdateChecker.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

SUProgressDialog::SUProgressDialog(wxWindow* parent, SUUpdateChecker* checker)
    : wxDialog(parent, wxID_ANY, _("Software Update"), wxDefaultPosition, wxSize(400, -1)), m_checker(checker) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxStaticText(this, wxID_ANY, m_checker->GetStatusDescription(), wxDefaultPosition,
                              wxSize(360, -1), wxST_NO_AUTORESIZE);
    m_gauge = new wxGauge(this, wxID_ANY, 100);
    sizer->Add(m_text, 0, wxALL | wxEXPAND, 12);
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 12);
    sizer->Add(CreateButtonSizer(wxCANCEL), 0, wxALL | wxEXPAND, 12);
    SetSizerAndFit(sizer);
    m_checker->Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, &SUProgressDialog::OnStatus, this);
    m_checker->Bind(wxEVT_SU_UPDATE_PROGRESS, &SUProgressDialog::OnProgress, this);
    Bind(wxEVT_BUTTON, &SUProgressDialog::OnCancel, this, wxID_CANCEL);
}

SUProgressDialog::~SUProgressDialog() {
    m_checker->Unbind(wxEVT_SU_UPDATE_STATUS_CHANGED, &SUProgressDialog::OnStatus, this);
    m_checker->Unbind(wxEVT_SU_UPDATE_PROGRESS, &SUProgressDialog::OnProgress, this);
}

void SUProgressDialog::OnStatus(wxCommandEvent& event) {
    event.Skip();
    const SUUpdateChecker::UpdateStatus status = m_checker->GetStatus();
    m_text->SetLabel(m_checker->GetStatusDescription());
    switch (status) {
    case SUUpdateChecker::SU_UPDATE_ERROR:
        if (m_showErrors) {
            wxMessageBox(m_checker->GetStatusDescription(), _("Software Update"), wxOK | wxICON_ERROR, this);
        }
        Destroy();
        break;
    case SUUpdateChecker::SU_UPDATE_CANCELLED:
    case SUUpdateChecker::SU_UPDATE_INSTALLED:
    case SUUpdateChecker::SU_UPDATE_UP_TO_DATE:
        Destroy();
        break;
    default:
        break;
    }
}

void SUProgressDialog::OnProgress(wxCommandEvent& event) {
    event.Skip();
    const int progress = m_checker->GetProgress();
    if (progress >= 0) {
        m_gauge->SetValue(progress);
    } else {
        m_gauge->Pulse();
    }
}

void SUProgressDialog::OnCancel(wxCommandEvent&) {
    m_checker->m_cancel = true;
}
