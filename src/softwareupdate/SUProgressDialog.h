// A small window that follows a checker's status: its description and a
// progress bar (pulsing outside the download), with a Cancel button that
// works during the download. It starts the installation of a ready package
// itself and ends once the update has finished, failed, been cancelled or
// proved unnecessary: a modal one with wxID_OK or wxID_CANCEL, a modeless
// one by destroying itself (after an error box when asked to show them).
#pragma once

#include "softwareupdate/SUUpdateChecker.h"

#include "softwareupdate/SetupProgressDialog.h"

class SUProgressDialog : public SetupProgressDialog {
public:
    SUProgressDialog(wxWindow* parent, SUUpdateChecker* checker);
    ~SUProgressDialog() override;

    void ShowErrorMessages(bool show) { m_showErrors = show; }
    bool HasEnded() const { return m_ended; }

private:
    // The status's text, gauge and buttons; returns the status shown.
    SUUpdateChecker::UpdateStatus ShowStatus();
    void OnUpdateStatusChanged(wxCommandEvent& event);
    void OnUpdateProgress(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event) override;
    void OnClose(wxCloseEvent& event) override;
    void End(int code);

    SUUpdateChecker* m_checker; // not owned; outlives the dialog
    bool m_ended = false;
    bool m_showErrors = false;
};
