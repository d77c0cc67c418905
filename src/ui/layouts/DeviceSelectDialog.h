// The layout of the "Copy to Device" dialog: a picture, the status column
// (the texts the dialog class adds, the status text and a progress bar),
// and Copy and Cancel buttons. Copy stays disabled until the dialog class
// has a device for the user to confirm.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

class DeviceSelectDialog : public wxDialog {
public:
    DeviceSelectDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxSize(-1, -1), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~DeviceSelectDialog() override;

    // The dialog's user sets its bitmap (the exporter's copy icon).
    wxStaticBitmap* m_picture;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnCancelBtnClick(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOKBtnClick(wxCommandEvent& event) { event.Skip(); }

    wxPanel* m_panel;
    wxBoxSizer* m_statusColumn;
    wxStaticText* m_statusText;
    wxStaticText* m_addressText;
    wxGauge* m_progress;
    wxStdDialogButtonSizer* m_buttons;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
};
