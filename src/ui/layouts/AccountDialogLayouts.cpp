// The account and shop dialogs: sign-in, code redemption, web pages, shop
// choice and item feedback.
#include "ui/layouts/VellMoviesFrames.h"

#include "ui/layouts/LayoutBuilders.h"

#include <wx/valtext.h>

using namespace layout_builders;

// ---------------------------------------------------------------------------
// Account and shop dialogs

SignInDialog::SignInDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style) {
    // The base class was default-constructed, so Create makes the native window here. It has to
    // run first, because the panel and buttons below need an existing window as their parent.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // Sets a floor of 350 for the width; the -1 leaves the height to what the rows need.
    top->SetMinSize(wxSize(350, -1));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_logoBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    // Sizers skip hidden windows, so the fields start at the panel's left edge. Once a bitmap is
    // set and the control shown, the panel needs a new layout to make room for it.
    m_logoBitmap->Hide();
    panelSizer->Add(m_logoBitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Sign in with your email and password"));
    fieldSizer->Add(m_headingText, 0, wxALL, 5);
    m_emailLabel = NewStaticText(m_panel, _("Email:"));
    fieldSizer->Add(m_emailLabel, 0, wxALL, 5);
    m_emailTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    // SetValidator keeps a clone, so a temporary will do here, but the clone still points at
    // m_email. A data transfer copies that string into the control or the control's text back into
    // it, so the member has to be alive whenever a transfer runs. wxFILTER_NONE accepts whatever
    // is typed.
    m_emailTextCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &m_email));
    fieldSizer->Add(m_emailTextCtrl, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    m_passwordLabel = NewStaticText(m_panel, _("Password:"));
    fieldSizer->Add(m_passwordLabel, 0, wxALL, 5);
    // wxTE_PASSWORD masks the display, while GetValue and the validator still yield the text as
    // typed.
    m_passwordTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxTE_PASSWORD);
    m_passwordTextCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &m_password));
    fieldSizer->Add(m_passwordTextCtrl, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    // Realize puts the buttons into the platform's order and spacing, so it has to follow the last
    // button added.
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // Connections are made last, once the controls they name exist. A close handler here runs
    // ahead of wxDialog's own, which would turn the close into a Cancel click; that default
    // follows only if the handler skips the event.
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(SignInDialog::OnDialogClose), this);
    // Focus events do not climb to parent windows, so the connection must be on the text control;
    // one on the dialog would miss them.
    m_connections.Connect(m_passwordTextCtrl, wxID_ANY, wxEVT_SET_FOCUS,
                          wxFocusEventHandler(SignInDialog::OnPasswordTextCtrlSetFocus), this);
    // This handler runs before wxDialog's own treatment of wxID_OK. Unless it skips the event, the
    // built-in steps of validating, transferring and closing do not follow. Cancel has no
    // connection here and keeps wxDialog's behaviour.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(SignInDialog::OnOKButtonClick),
                          this);
}

// Runs before the base destructor destroys the child controls, so the event sources still exist
// while they are being disconnected.
SignInDialog::~SignInDialog() { m_connections.DisconnectAll(); }

// The code field has no validator, so the typed code stays in m_codeTextCtrl until it is read from
// there. No close handler is connected either, so closing from the title bar goes through
// wxDialog's default and counts as Cancel.
RedeemCodeDialog::RedeemCodeDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Please enter the code you wish to redeem:"));
    fieldSizer->Add(m_headingText, 0, wxALL, 5);
    // A stretching spacer: spare height collects here, which keeps the heading at the top and the
    // code row at the bottom.
    fieldSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_codeLabel = NewStaticText(m_panel, _("Code:"));
    fieldSizer->Add(m_codeLabel, 0, wxALL, 5);
    m_codeTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    fieldSizer->Add(m_codeTextCtrl, 0, wxEXPAND | wxALL, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(RedeemCodeDialog::OnOKButtonClick), this);
}

RedeemCodeDialog::~RedeemCodeDialog() { m_connections.DisconnectAll(); }

WebDialog::WebDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    m_panel = NewContentPanel(this);
    // Starts empty and is kept in a member so that content can be added after construction.
    // Windows added to it need m_panel as their parent, since the sizer arranges that panel, and a
    // new layout afterwards.
    m_fieldSizer = new wxBoxSizer(wxVERTICAL);
    SetPanelSizer(m_panel, m_fieldSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(WebDialog::OnOKButtonClick),
                          this);
}

WebDialog::~WebDialog() { m_connections.DisconnectAll(); }

// There is no OK button and no event is connected here, so a choice has to be acted on by whatever
// is put in the grid. Cancel works through wxDialog's default.
ShopSelectDialog::ShopSelectDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(300, 120));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Select the shop you wish to visit:"));
    panelSizer->Add(m_headingText, 0, wxALL, 5);
    // Empty at first. Each item added later needs an explicit cell position, and two items must
    // not overlap in the grid.
    m_shopGridSizer = new wxGridBagSizer(0, 0);
    panelSizer->Add(m_shopGridSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxBOTTOM, 5);
    FinishDialog(this, top);
}

// Nothing was connected in the constructor, so there is nothing to disconnect.
ShopSelectDialog::~ShopSelectDialog() = default;

ItemFeedbackDialog::ItemFeedbackDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_coverBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_coverBitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_titleLabel = NewStaticText(m_panel, _("Title:"));
    fieldSizer->Add(m_titleLabel, 0, wxLEFT | wxTOP, 5);
    m_titleText = NewStaticText(m_panel, _("[Title]"));
    // Takes its point size from the platform's normal font, so the title differs from its
    // neighbours in weight and not in a fixed size.
    m_titleText->SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                wxFONTWEIGHT_BOLD, false, wxEmptyString));
    fieldSizer->Add(m_titleText, 0, wxLEFT, 5);
    // This spacer and the star row both have proportion 1, so they share the height left by the
    // fixed rows, though neither goes below its own minimum.
    fieldSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_ratingLabel = NewStaticText(m_panel, _("Rating (Click to Rate):"));
    fieldSizer->Add(m_ratingLabel, 0, wxLEFT | wxTOP, 5);
    wxBoxSizer* starSizer = new wxBoxSizer(wxHORIZONTAL);
    // Holds the addresses of the five members, so the loop below fills the members themselves. The
    // same array serves again when the clicks are connected.
    wxStaticBitmap** stars[] = {&m_star1, &m_star2, &m_star3, &m_star4, &m_star5};
    for (wxStaticBitmap** star : stars) {
        *star = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
        starSizer->Add(*star, 0, wxALL, 5);
    }
    fieldSizer->Add(starSizer, 1, wxEXPAND, 5);
    // Ticked means do not ask, the reverse of what the member's name suggests.
    m_askAgainCheckBox = new wxCheckBox(m_panel, wxID_ANY, _("Do not ask me again"), wxDefaultPosition,
                                        wxDefaultSize, 0);
    fieldSizer->Add(m_askAgainCheckBox, 0, wxALL, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ItemFeedbackDialog::OnDialogClose),
                          this);
    // Mouse events do not climb to the parent, so each star gets its own connection. All five
    // share one handler, which has to work out the rating from the star that sent the event.
    for (wxStaticBitmap** star : stars) {
        m_connections.Connect(*star, wxID_ANY, wxEVT_LEFT_DOWN, wxMouseEventHandler(ItemFeedbackDialog::RatingLeftDown),
                              this);
    }
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(ItemFeedbackDialog::OnOKButtonClick), this);
}

// Disconnects while the stars and buttons are still alive; the base destructor destroys them
// afterwards.
ItemFeedbackDialog::~ItemFeedbackDialog() { m_connections.DisconnectAll(); }
