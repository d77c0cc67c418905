/*
 * Builds the window from nested sizers in the constructor and connects its close, init and cancel
 * events. Each event goes through a private handler to a virtual method, so a derived class
 * changes the behaviour by overriding and needs no bindings of its own. The destructor undoes the
 * same three bindings.
 */
#include "softwareupdate/SetupProgressDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

SetupProgressDialog::SetupProgressDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // Keeps the later Fit() from shrinking the window around short labels and a narrow gauge.
    top->SetMinSize(wxSize(400, 150));

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_panel->SetBackgroundColour(wxColour(255, 255, 255));
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    m_leftBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap);
    // A sizer gives a hidden window no room, so whoever shows a bitmap must also lay the panel out
    // again.
    m_leftBitmap->Hide();
    row->Add(m_leftBitmap, 0, wxALL, 5);

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* upper = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* labels = new wxBoxSizer(wxVERTICAL);
    m_statusLabel = new wxStaticText(m_panel, wxID_ANY, "MyLabel");
    m_statusLabel->Wrap(-1);
    labels->Add(m_statusLabel, 0, wxALL | wxEXPAND, 5);
    m_secondLabel = new wxStaticText(m_panel, wxID_ANY, wxString());
    m_secondLabel->Wrap(-1);
    labels->Add(m_secondLabel, 0, wxALL | wxEXPAND, 5);
    // Takes the spare height, which keeps both labels at the top when the row grows.
    labels->AddStretchSpacer();
    upper->Add(labels, 1, wxEXPAND);
    m_rightBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                       wxSTATIC_BORDER);
    m_rightBitmap->Hide();
    upper->Add(m_rightBitmap, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(upper, 1, wxEXPAND);
    // The gauge's range is 100, so its values run from 0 to 100; the width of -1 leaves that side
    // to the default and the sizer.
    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 18), wxGA_HORIZONTAL | wxGA_SMOOTH);
    column->Add(m_gauge, 0, wxALL | wxEXPAND, 5);
    row->Add(column, 1, wxEXPAND);
    m_panel->SetSizer(row);
    m_panel->Layout();
    row->Fit(m_panel);
    top->Add(m_panel, 1, wxEXPAND);

    m_buttonSizer = new wxStdDialogButtonSizer();
    m_cancelButton = new wxButton(this, wxID_CANCEL);
    m_buttonSizer->AddButton(m_cancelButton);
    // Puts the buttons in the platform's order, so it must follow the last AddButton().
    m_buttonSizer->Realize();
    top->Add(m_buttonSizer, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);

    SetSizer(top);
    Layout();
    top->Fit(this);
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &SetupProgressDialog::CloseHandler, this);
    // This event is sent when the dialog is about to be shown, not during construction, so an
    // override finds the derived object complete.
    Bind(wxEVT_INIT_DIALOG, &SetupProgressDialog::InitHandler, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &SetupProgressDialog::CancelHandler, this);
}

SetupProgressDialog::~SetupProgressDialog() {
    Unbind(wxEVT_CLOSE_WINDOW, &SetupProgressDialog::CloseHandler, this);
    Unbind(wxEVT_INIT_DIALOG, &SetupProgressDialog::InitHandler, this);
    // The button still exists here: child windows are destroyed by the base class destructor,
    // which runs after this body.
    m_cancelButton->Unbind(wxEVT_BUTTON, &SetupProgressDialog::CancelHandler, this);
}

void SetupProgressDialog::OnClose(wxCloseEvent& event) { event.Skip(); }

void SetupProgressDialog::OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }

// Skipping passes the click on to wxDialog, whose own handling of wxID_CANCEL closes the dialog;
// an override that does not skip keeps it open.
void SetupProgressDialog::OnCancelClick(wxCommandEvent& event) { event.Skip(); }
