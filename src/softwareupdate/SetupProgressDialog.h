// The layout of the update progress window: on a white panel a status
// label above a second label and a gauge, with a hidden bitmap on either
// side, and a Cancel button below. Its handlers only let the events go on;
// SUProgressDialog gives them their work.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxGauge;
class wxInitDialogEvent;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;
class wxStdDialogButtonSizer;

class SetupProgressDialog : public wxDialog {
public:
    SetupProgressDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style);
    ~SetupProgressDialog() override;

protected:
    virtual void OnClose(wxCloseEvent& event);
    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnCancelClick(wxCommandEvent& event);

    wxPanel* m_panel;
    wxStaticBitmap* m_leftBitmap;
    wxStaticText* m_statusLabel;
    wxStaticText* m_secondLabel;
    wxStaticBitmap* m_rightBitmap;
    wxGauge* m_gauge;
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_cancelButton;

private:
    void CloseHandler(wxCloseEvent& event) { OnClose(event); }
    void InitHandler(wxInitDialogEvent& event) { OnInitDialog(event); }
    void CancelHandler(wxCommandEvent& event) { OnCancelClick(event); }
};
