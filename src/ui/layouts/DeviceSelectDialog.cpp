/*
 * Builds a dialog with a picture, a column of texts over a progress bar, and a button row, then
 * routes closing and both buttons to virtual methods that a derived class may override. The
 * constructor works from the inside out: the panel's content is laid out before the dialog is
 * fitted around it. The destructor removes the three bindings again.
 */
#include "ui/layouts/DeviceSelectDialog.h"

#include <wx/intl.h>

DeviceSelectDialog::DeviceSelectDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 160));

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_panel->SetBackgroundColour(wxColour(255, 255, 255));
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_picture = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap);
    panelSizer->Add(m_picture, 0, wxALL, 5);
    m_statusColumn = new wxBoxSizer(wxVERTICAL);
    // This stretching spacer takes the column's spare height, so the texts and the gauge added
    // after it sit at the bottom.
    m_statusColumn->Add(0, 0, 1, wxEXPAND, 5);
    m_statusText = new wxStaticText(m_panel, wxID_ANY, _("Waiting for device..."));
    m_statusText->Wrap(-1);
    const wxFont normal = m_statusText->GetFont();
    m_statusText->SetFont(wxFont(normal.GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    m_statusColumn->Add(m_statusText, 0, wxTOP | wxRIGHT, 5);
    // Where the found device is reached, for the user to judge before copying.
    m_addressText = new wxStaticText(m_panel, wxID_ANY, wxEmptyString);
    m_statusColumn->Add(m_addressText, 0, wxTOP | wxRIGHT, 5);
    m_progress = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_statusColumn->Add(m_progress, 0, wxEXPAND | wxALL, 5);
    panelSizer->Add(m_statusColumn, 1, wxEXPAND, 5);
    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    top->Add(m_panel, 1, wxEXPAND, 5);

    m_buttons = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(this, wxID_OK, _("Copy"));
    m_okButton->Disable();
    m_buttons->AddButton(m_okButton);
    m_cancelButton = new wxButton(this, wxID_CANCEL);
    m_buttons->AddButton(m_cancelButton);
    // Realize puts the buttons in the platform's order, so it has to follow both AddButton calls.
    m_buttons->Realize();
    top->Add(m_buttons, 0, wxEXPAND | wxALL, 5);

    SetSizer(top);
    Layout();
    top->Fit(this);
    Centre(wxBOTH);

    // The method pointers name virtual methods, so an override in a derived class is what runs
    // when the event comes.
    Bind(wxEVT_CLOSE_WINDOW, &DeviceSelectDialog::OnClose, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &DeviceSelectDialog::OnCancelBtnClick, this);
    m_okButton->Bind(wxEVT_BUTTON, &DeviceSelectDialog::OnOKBtnClick, this);
}

DeviceSelectDialog::~DeviceSelectDialog() {
    // Unbind matches on the same type, method and object as Bind.
    Unbind(wxEVT_CLOSE_WINDOW, &DeviceSelectDialog::OnClose, this);
    m_cancelButton->Unbind(wxEVT_BUTTON, &DeviceSelectDialog::OnCancelBtnClick, this);
    m_okButton->Unbind(wxEVT_BUTTON, &DeviceSelectDialog::OnOKBtnClick, this);
}
