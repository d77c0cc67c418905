// The informing dialogs: about, export progress, support request,
// digital-copy result and news.
#include "ui/layouts/VellMoviesFrames.h"

#include "ui/layouts/LayoutBuilders.h"
#include "ui/common/ApplicationInfo.h"
#include "ui/controls/WebViewHelper.h"

using namespace layout_builders;

// ---------------------------------------------------------------------------
// About and export progress

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    // The base was default-constructed, so no window exists until Create; the children below need
    // it as their parent and must come after.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // A lower bound only: when FinishDialog fits the dialog, content needing 350 by 150 still gets
    // 400 by 170, while content 450 wide gets 450.
    top->SetMinSize(wxSize(400, 170));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_logoBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_logoBitmap, 0, wxALL, 5);
    wxBoxSizer* textSizer = new wxBoxSizer(wxVERTICAL);
    m_titleText = NewStaticText(m_panel, _("MyLabel"));
    m_titleText->SetFont(wxFont(20, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                                wxEmptyString));
    textSizer->Add(m_titleText, 0, wxALL, 5);
    m_versionText = NewStaticText(m_panel, _("MyLabel"));
    textSizer->Add(m_versionText, 0, wxALL, 5);
    // Without a direction flag such as wxALL the border of 5 has no effect; proportion 1 gives the
    // texts all the width that the logo leaves.
    panelSizer->Add(textSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND | wxALL, 0);
    m_noticeText = NewStaticText(this, _("MyLabel"));
    top->Add(m_noticeText, 0, wxLEFT | wxTOP, 5);
    // One string is both the shown text and the target, so the two can't differ.
    const wxString website = wxString::FromUTF8(ApplicationInfo::URL);
    m_websiteLink = new wxHyperlinkCtrl(this, wxID_ANY, website, website, wxDefaultPosition, wxDefaultSize,
                                        wxHL_ALIGN_LEFT | wxHL_CONTEXTMENU | wxNO_BORDER);
    top->Add(m_websiteLink, 0, wxLEFT | wxBOTTOM, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtons->Realize();
    // The row is at least 30 high, and -1 leaves the width to the button.
    m_stdButtons->SetMinSize(wxSize(-1, 30));
    top->Add(m_stdButtons, 0, wxEXPAND, 5);
    FinishDialog(this, top);

    // Mouse events don't travel up to the parent window, so the handler is connected on the label
    // itself, with the dialog as the object it is called on.
    m_connections.Connect(m_versionText, wxID_ANY, wxEVT_LEFT_DOWN,
                          wxMouseEventHandler(AboutDialog::OnAppVersionClick), this);
}

// The children are deleted later, by the window's base destructor, so the label is still there to
// disconnect from.
AboutDialog::~AboutDialog() { m_connections.DisconnectAll(); }

ExportProgDialog::ExportProgDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    // The dialog's own background, not the white of the other dialogs.
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    // A hidden window takes no room in its sizer, so the texts start at the left edge; whoever
    // shows the bitmap has to lay the panel out again.
    m_bitmap->Hide();
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* columnSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* textSizer = new wxBoxSizer(wxVERTICAL);
    m_titleText = NewStaticText(m_panel, _("MyLabel"));
    textSizer->Add(m_titleText, 0, wxEXPAND | wxALL, 5);
    m_detailText = NewStaticText(m_panel, wxEmptyString);
    textSizer->Add(m_detailText, 0, wxEXPAND | wxALL, 5);
    // The spacer takes the spare height, which keeps the two texts at the top of the row.
    textSizer->Add(0, 0, 1, wxEXPAND, 5);
    rowSizer->Add(textSizer, 1, wxEXPAND, 5);
    m_statusBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_STATIC);
    // Hidden like the other bitmap: the texts have the full row width until it is shown and the
    // panel laid out.
    m_statusBitmap->Hide();
    rowSizer->Add(m_statusBitmap, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    columnSizer->Add(rowSizer, 1, wxEXPAND, 5);
    // The range is 100, so positions run from 0 to 100 and a count has to be scaled: 30 of 120
    // items is 30 * 100 / 120 = 25. The width comes from wxEXPAND, the height is set to 18.
    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 18), wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_gauge->SetValue(0);
    // At the bottom of its column already; a vertical sizer ignores the
    // bottom alignment, and the toolkit refuses it beside wxEXPAND.
    columnSizer->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
    panelSizer->Add(columnSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    // FinishDialog fits the dialog to its content and then centres it, so the size and position
    // passed to Create don't last.
    FinishDialog(this, top);
}

// The constructor connects no events, so there is nothing to undo.
ExportProgDialog::~ExportProgDialog() = default;

// ---------------------------------------------------------------------------
// Support, digital-copy result and news

SupportRequestDialog::SupportRequestDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 300));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_messageLabel = NewStaticText(m_panel, _("Describe your issue as detailed as possible:"));
    fieldSizer->Add(m_messageLabel, 0, wxTOP | wxLEFT, 5);
    m_messageTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE);
    // No length limit: the toolkit's multi-line fields have none to set.
    m_messageTextCtrl->SetMinSize(wxSize(-1, 130));
    fieldSizer->Add(m_messageTextCtrl, 0, wxALL | wxEXPAND, 5);
    m_emailLabel = NewStaticText(m_panel, _("Your email address:"));
    fieldSizer->Add(m_emailLabel, 0, wxLEFT, 5);
    m_emailTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    // Zero means no limit of its own, only that of the native control.
    m_emailTextCtrl->SetMaxLength(0);
    fieldSizer->Add(m_emailTextCtrl, 0, wxALL | wxEXPAND, 5);
    // It starts unticked, so consent takes an act of the user.
    m_consentCheckBox = new wxCheckBox(m_panel, wxID_ANY,
                                       _("I agree to collect support related information about this computer"),
                                       wxDefaultPosition, wxDefaultSize, 0);
    fieldSizer->Add(m_consentCheckBox, 0, wxALL, 5);
    // The text and the gauge are visible while the dialog is fitted, so their height is part of
    // its size; hiding them later doesn't shrink the dialog until it is fitted again.
    m_progressText = NewStaticText(m_panel, _("Collecting Information..."));
    fieldSizer->Add(m_progressText, 0, wxTOP | wxLEFT, 5);
    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    m_gauge->SetValue(0);
    fieldSizer->Add(m_gauge, 0, wxALL | wxEXPAND, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // The button gets the event before the dialog does. Unless the handler skips it, the toolkit's
    // own handling of wxID_OK doesn't run, and the dialog stays open if the handler doesn't end
    // it. Cancel is not connected here, so its event goes up to the dialog.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(SupportRequestDialog::OnOKButtonClick), this);
}

SupportRequestDialog::~SupportRequestDialog() { m_connections.DisconnectAll(); }

DigtialCopyResultDialog::DigtialCopyResultDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                                 const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 180));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Digital copy imported to library."));
    fieldSizer->Add(m_headingText, 0, wxALL, 5);
    // The "%s" stays until the user of the dialog puts in its own text.
    m_messageText = new wxStaticText(
        m_panel, wxID_ANY,
        _("You may now remove the medium. To access your content later on start %s directly."), wxDefaultPosition,
        wxDefaultSize, 0);
    // Wrap breaks the present text into lines of at most 340 pixels by putting line breaks into
    // the label. A text set later has no such breaks and needs its own Wrap call.
    m_messageText->Wrap(340);
    // For a window a set minimum wins over the size its text asks for, so the sizer reserves a
    // height of 48 whatever the number of lines.
    m_messageText->SetMinSize(wxSize(-1, 48));
    fieldSizer->Add(m_messageText, 0, wxALL, 5);
    m_desktopShortcutCheckBox = new wxCheckBox(m_panel, wxID_ANY, _("Create shortcut on Desktop"), wxDefaultPosition,
                                               wxDefaultSize, 0);
    // Both shortcuts are on unless the user clears them. SetValue sends no checkbox event.
    m_desktopShortcutCheckBox->SetValue(true);
    fieldSizer->Add(m_desktopShortcutCheckBox, 0, wxALL, 5);
    m_startMenuShortcutCheckBox = new wxCheckBox(m_panel, wxID_ANY, _("Create shortcut in start menu"),
                                                 wxDefaultPosition, wxDefaultSize, 0);
    m_startMenuShortcutCheckBox->SetValue(true);
    fieldSizer->Add(m_startMenuShortcutCheckBox, 0, wxALL, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // The macro casts the method to a general function type, so the compiler can't check the last
    // argument: it must be an object of the class that has the method.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(DigtialCopyResultDialog::OnOKButtonClick), this);
}

DigtialCopyResultDialog::~DigtialCopyResultDialog() { m_connections.DisconnectAll(); }

BlogDialog::BlogDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 300));
    m_webView = WebViewHelper::NewWebView(this, wxID_ANY, wxT("about:blank"), wxDefaultPosition, wxDefaultSize,
                                          wxWebViewBackendDefault, 0, wxWebViewNameStr);
    // Only the web view has a proportion, so it takes all extra height when the dialog grows.
    top->Add(m_webView, 1, wxALL | wxEXPAND, 5);
    wxBoxSizer* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    // The spacer pushes the three buttons to the right; in a plain box sizer they keep the order
    // in which they are added.
    buttonSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_prevBtn = new wxButton(this, wxID_ANY, _("Previous"), wxDefaultPosition, wxDefaultSize, 0);
    // Both paging buttons start disabled, so neither can be clicked before other code has turned
    // it on.
    m_prevBtn->Enable(false);
    buttonSizer->Add(m_prevBtn, 0, wxALL, 5);
    m_nextBtn = new wxButton(this, wxID_ANY, _("Next"), wxDefaultPosition, wxDefaultSize, 0);
    m_nextBtn->Enable(false);
    buttonSizer->Add(m_nextBtn, 0, wxALL, 5);
    // With wxID_ANY the button has none of the standard close or cancel behaviour of a dialog, so
    // closing rests on OnCloseBtnClicked.
    m_closeBtn = new wxButton(this, wxID_ANY, _("Close"), wxDefaultPosition, wxDefaultSize, 0);
    buttonSizer->Add(m_closeBtn, 0, wxALL, 5);
    top->Add(buttonSizer, 0, wxEXPAND, 5);
    FinishDialog(this, top);

    m_connections.Connect(m_prevBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(BlogDialog::OnPrevBtnClicked),
                          this);
    m_connections.Connect(m_nextBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(BlogDialog::OnNextBtnClicked),
                          this);
    m_connections.Connect(m_closeBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(BlogDialog::OnCloseBtnClicked),
                          this);
}

BlogDialog::~BlogDialog() { m_connections.DisconnectAll(); }
