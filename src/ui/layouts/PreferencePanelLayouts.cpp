// The pages of the preferences dialog.
#include "ui/layouts/VellMoviesFrames.h"

#include "ui/layouts/LayoutBuilders.h"

#include <wx/valgen.h>

using namespace layout_builders;

// ---------------------------------------------------------------------------
// Preference pages

PrefPanelGeneral::PrefPanelGeneral(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // The & makes N the access key. On Windows it moves the focus to the next control in creation
    // order, so the picker must be created right after the label.
    m_contentPathLabel = NewStaticText(this, _("Co&ntent Path:"), 0, wxSize(-1, -1));
    top->Add(m_contentPathLabel, 0, wxTOP | wxLEFT, 5);
    m_contentDirPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, _("Select a folder"), wxDefaultPosition,
                                             wxSize(-1, -1), wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST);
    // Only the width has a minimum, which with the borders of 5 on each side makes the page's
    // least width 360; -1 leaves the height to the control.
    m_contentDirPicker->SetMinSize(wxSize(350, -1));
    top->Add(m_contentDirPicker, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    m_recommendationsCheckBox = new wxCheckBox(this, wxID_ANY, _("Display recommended content and updates"),
                                               wxDefaultPosition, wxDefaultSize, 0);
    top->Add(m_recommendationsCheckBox, 0, wxALL, 5);
    m_usageDataCheckBox = new wxCheckBox(this, wxID_ANY, _("Collect anonymous usage data"), wxDefaultPosition,
                                         wxDefaultSize, 0);
    top->Add(m_usageDataCheckBox, 0, wxALL, 5);
    m_connectionSettingsBtn = new wxButton(this, wxID_ANY, _("Change &proxy settings..."), wxDefaultPosition,
                                           wxDefaultSize, 0);
    top->Add(m_connectionSettingsBtn, 0, wxALL, 5);
    SetSizer(top);
    // No Fit here: the page takes its size from the window that holds it.
    Layout();

    // Connecting comes last, so nothing done while the page is built can reach a handler.
    m_connections.Connect(m_contentDirPicker, wxID_ANY, wxEVT_DIRPICKER_CHANGED,
                          wxFileDirPickerEventHandler(PrefPanelGeneral::OnContentDirChanged), this);
    m_connections.Connect(m_recommendationsCheckBox, wxID_ANY, wxEVT_CHECKBOX,
                          wxCommandEventHandler(PrefPanelGeneral::OnRecommendationsChecked), this);
    m_connections.Connect(m_usageDataCheckBox, wxID_ANY, wxEVT_CHECKBOX,
                          wxCommandEventHandler(PrefPanelGeneral::OnUsageDataClicked), this);
    m_connections.Connect(m_connectionSettingsBtn, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(PrefPanelGeneral::OnConnectionSettingsClicked), this);
}

// Runs before the base destructor deletes the child windows, so each remembered source still
// exists.
PrefPanelGeneral::~PrefPanelGeneral() { m_connections.DisconnectAll(); }

// Three text fields and the checkbox are tied to members by validators. Members go to the controls
// on TransferDataToWindow and come back on TransferDataFromWindow, so between the two calls a
// member can differ from what the user sees. The flag needs its start value because a transfer to
// the window may read it first; the strings start empty by themselves.
PrefPanelNetwork::PrefPanelNetwork(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : m_useProxy(false) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_useProxyCheckBox = new wxCheckBox(this, wxID_ANY, _("Use Proxy"), wxDefaultPosition, wxDefaultSize, 0);
    m_useProxyCheckBox->SetValidator(wxGenericValidator(&m_useProxy));
    top->Add(m_useProxyCheckBox, 0, wxALL, 5);
    // Everything below the checkbox goes into this one sizer, kept in a member through which the
    // group can be shown or hidden as a whole.
    m_proxySizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* serverSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* hostSizer = new wxBoxSizer(wxVERTICAL);
    m_proxyHostLabel = NewStaticText(this, _("Proxy Host:"));
    hostSizer->Add(m_proxyHostLabel, 0, wxALL, 2);
    m_proxyHostTextCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    m_proxyHostTextCtrl->SetMaxLength(0);
    m_proxyHostTextCtrl->SetValidator(wxGenericValidator(&m_proxyHost));
    hostSizer->Add(m_proxyHostTextCtrl, 0, wxALL | wxEXPAND, 2);
    serverSizer->Add(hostSizer, 1, wxEXPAND, 5);
    wxBoxSizer* portSizer = new wxBoxSizer(wxVERTICAL);
    m_proxyPortLabel = NewStaticText(this, _("Proxy Port:"));
    portSizer->Add(m_proxyPortLabel, 0, wxALL, 2);
    // The range covers the 16-bit port numbers, up to 65535, and the value starts at 8080. The
    // control is given no validator here, so its value takes no part in the transfers and has to
    // be set and read directly.
    m_proxyPortSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 0, 65535, 8080);
    m_proxyPortSpin->SetMinSize(wxSize(100, -1));
    portSizer->Add(m_proxyPortSpin, 0, wxALL, 2);
    serverSizer->Add(portSizer, 0, wxEXPAND, 5);
    m_proxySizer->Add(serverSizer, 1, wxEXPAND, 5);
    // Two columns, with the rows counted from the content: four items make 4 / 2 = 2 rows. Cells
    // fill from left to right, so both labels have to be added before both fields.
    wxGridSizer* loginSizer = new wxGridSizer(0, 2, 0, 0);
    m_loginLabel = NewStaticText(this, _("Login:"));
    loginSizer->Add(m_loginLabel, 0, wxALL, 2);
    m_passwordLabel = NewStaticText(this, _("Password:"));
    loginSizer->Add(m_passwordLabel, 0, wxALL, 2);
    m_loginTextCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    m_loginTextCtrl->SetMaxLength(0);
    m_loginTextCtrl->SetValidator(wxGenericValidator(&m_proxyLogin));
    loginSizer->Add(m_loginTextCtrl, 0, wxALL | wxEXPAND, 2);
    m_passwordTextCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxTE_PASSWORD);
    m_passwordTextCtrl->SetMaxLength(0);
    m_passwordTextCtrl->SetValidator(wxGenericValidator(&m_proxyPassword));
    loginSizer->Add(m_passwordTextCtrl, 0, wxALL | wxEXPAND, 2);
    m_proxySizer->Add(loginSizer, 0, wxEXPAND, 5);
    m_noteLabel = NewStaticText(this, _("Note: Only HTTP Basic Authentification is supported."));
    m_proxySizer->Add(m_noteLabel, 0, wxALL, 5);
    top->Add(m_proxySizer, 0, wxEXPAND, 5);
    SetSizer(top);
    Layout();

    // Setting a checkbox from code sends no event, so after a transfer to the window this handler
    // hasn't run, and anything that depends on the box needs updating separately.
    m_connections.Connect(m_useProxyCheckBox, wxID_ANY, wxEVT_CHECKBOX,
                          wxCommandEventHandler(PrefPanelNetwork::OnUseProxyChanged), this);
    // wxEVT_TEXT also comes when SetValue changes the text, as the validator does in a transfer to
    // the window, so a call of this handler doesn't mean that the user typed.
    m_connections.Connect(m_proxyHostTextCtrl, wxID_ANY, wxEVT_TEXT,
                          wxCommandEventHandler(PrefPanelNetwork::OnProxyHostChanged), this);
    m_connections.Connect(m_proxyPortSpin, wxID_ANY, wxEVT_SPINCTRL,
                          wxSpinEventHandler(PrefPanelNetwork::OnProxyPortChanged), this);
    m_connections.Connect(m_loginTextCtrl, wxID_ANY, wxEVT_TEXT, wxCommandEventHandler(PrefPanelNetwork::OnLoginChanged),
                          this);
    m_connections.Connect(m_passwordTextCtrl, wxID_ANY, wxEVT_TEXT,
                          wxCommandEventHandler(PrefPanelNetwork::OnPasswordChanged), this);
}

PrefPanelNetwork::~PrefPanelNetwork() { m_connections.DisconnectAll(); }

PrefPanelAdvanced::PrefPanelAdvanced(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_resetImageCacheBtn = new wxButton(this, wxID_ANY, _("Reset Image Cache"), wxDefaultPosition, wxDefaultSize, 0);
    top->Add(m_resetImageCacheBtn, 0, wxALL, 5);
    SetSizer(top);
    Layout();

    // The button has no fixed id; the connection is tied to it by the source, so wxID_ANY is
    // enough.
    m_connections.Connect(m_resetImageCacheBtn, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(PrefPanelAdvanced::OnResetWebCacheClicked), this);
}

PrefPanelAdvanced::~PrefPanelAdvanced() { m_connections.DisconnectAll(); }

PrefPanelPlayback::PrefPanelPlayback(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style)
    : m_disableHardwareAcceleration(false), m_outputSpdif(false) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_hardwareAccelerationCheckBox = new wxCheckBox(this, wxID_ANY, _("Disable Hardware Acceleration"),
                                                    wxDefaultPosition, wxDefaultSize, 0);
    // The sense is inverted: ticked stores true, which means that acceleration is to be off.
    m_hardwareAccelerationCheckBox->SetValidator(wxGenericValidator(&m_disableHardwareAcceleration));
    top->Add(m_hardwareAccelerationCheckBox, 0, wxALL, 5);
    m_spdifCheckBox = new wxCheckBox(this, wxID_ANY, _("Output AC3 audio through SPDIF"), wxDefaultPosition,
                                     wxDefaultSize, 0);
    m_spdifCheckBox->SetValidator(wxGenericValidator(&m_outputSpdif));
    top->Add(m_spdifCheckBox, 0, wxALL, 5);
    m_aspectRatioLabel = NewStaticText(this, _("Video aspect ratio correction:"));
    top->Add(m_aspectRatioLabel, 0, wxALL, 5);
    // The order sets the meaning of the index: 0 is native resolution, 1 the 16:9 scaling. Code
    // that stores the index breaks if entries move.
    wxString aspectRatios[] = {_("Use native resolution"), _("Scale video for 16:9 display")};
    m_aspectRatioChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(aspectRatios),
                                       aspectRatios, 0);
    // Without this the choice could report no selection, wxNOT_FOUND, until the user picks.
    m_aspectRatioChoice->SetSelection(0);
    top->Add(m_aspectRatioChoice, 0, wxALL, 5);
    SetSizer(top);
    Layout();
}

PrefPanelPlayback::~PrefPanelPlayback() = default;

PrefPanelBurn::PrefPanelBurn(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : m_device(0) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* deviceSizer = new wxFlexGridSizer(0, 2, 0, 0);
    // Spare width goes to column 0, the device; the speed column keeps its own width.
    deviceSizer->AddGrowableCol(0);
    m_deviceLabel = NewStaticText(this, _("Device:"));
    deviceSizer->Add(m_deviceLabel, 0, wxALL, 5);
    m_speedLabel = NewStaticText(this, _("Burn Speed:"));
    deviceSizer->Add(m_speedLabel, 0, wxALL, 5);
    m_deviceChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    // An int behind a choice holds the index of the selected entry. The list is empty here, so it
    // has to be filled before a transfer to the window, which would otherwise have no entry 0 to
    // select.
    m_deviceChoice->SetValidator(wxGenericValidator(&m_device));
    deviceSizer->Add(m_deviceChoice, 0, wxALL | wxEXPAND, 5);
    // Index 0 is the safe mode, 1 the minimum and 2 the maximum; reading the index rather than the
    // text keeps it independent of translation.
    wxString speeds[] = {_("Safe Mode"), _("Min"), _("Max")};
    m_speedChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(speeds), speeds, 0);
    m_speedChoice->SetSelection(0);
    deviceSizer->Add(m_speedChoice, 0, wxALL, 5);
    top->Add(deviceSizer, 0, wxEXPAND, 5);
    m_cacheFolderLabel = NewStaticText(this, _("Cache Folder:"));
    top->Add(m_cacheFolderLabel, 0, wxALL, 5);
    m_cacheDirPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, _("Select a folder"), wxDefaultPosition,
                                           wxDefaultSize, wxDIRP_DEFAULT_STYLE);
    top->Add(m_cacheDirPicker, 0, wxALL | wxEXPAND, 5);
    m_cacheSizeLabel = NewStaticText(this, _("Cache Folder Size (MB):"));
    top->Add(m_cacheSizeLabel, 0, wxALL, 5);
    // The size is at least 3 MB and starts there. In bytes it can outgrow 32 bits: with 1048576
    // bytes to the MB, 4096 MB is already 4294967296.
    m_cacheSizeSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 3, 9999999, 3);
    top->Add(m_cacheSizeSpin, 0, wxALL, 5);
    m_clearCacheBtn = new wxButton(this, wxID_ANY, _("Clear Cache"), wxDefaultPosition, wxDefaultSize, 0);
    top->Add(m_clearCacheBtn, 0, wxALL, 5);
    SetSizer(top);
    Layout();

    // Only the button gets a handler from this layout; the other settings have to be read from the
    // controls or, for the device, through its validator.
    m_connections.Connect(m_clearCacheBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(PrefPanelBurn::clearCacheClick),
                          this);
}

PrefPanelBurn::~PrefPanelBurn() { m_connections.DisconnectAll(); }
