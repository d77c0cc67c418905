// A small modeless window that follows a checker's status: its description
// and a progress bar. It closes itself once the checker has ended (error,
// cancelled, installed, up to date), after an error box when asked to
// show them.
#pragma once

#include <wx/dialog.h>

class SUUpdateChecker;
class wxCommandEvent;
class wxGauge;
class wxStaticText;

class SUProgressDialog : public wxDialog {
public:
    SUProgressDialog(wxWindow* parent, SUUpdateChecker* checker);
    ~SUProgressDialog() override;

    void ShowErrorMessages(bool show) { m_showErrors = show; }

private:
    void OnStatus(wxCommandEvent& event);
    void OnProgress(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    SUUpdateChecker* m_checker; // not owned; outlives the dialog
    wxStaticText* m_text;
    wxGauge* m_gauge;
    bool m_showErrors = false;
};
