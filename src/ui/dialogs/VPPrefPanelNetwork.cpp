/*
 * Carries the proxy values between the controls, the process-wide settings, the user configuration
 * and the credential store. TransferDataToWindow fills the controls and then sets m_loaded; before
 * that the change handlers write nothing back, so a half-filled page cannot overwrite the
 * settings. After it, typing reaches only the settings through ApplyToSettings, while the switch,
 * the port and leaving a field also run StoreSettings. StoreSettings saves the member strings that
 * ApplyToSettings has just refreshed from the controls, so the two run in that order.
 */
#include "ui/dialogs/VPPrefPanelNetwork.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/StringHelpers.h"

#include "net/NetworkSettings.h"
#include "platform/desktop/CredentialStore.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <Poco/Mutex.h>

#include <algorithm>

VPPrefPanelNetwork::VPPrefPanelNetwork(wxWindow* parent, std::shared_ptr<QeraPlatform::CredentialStore> credentials)
    : PrefPanelNetwork(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL),
      m_credentials(std::move(credentials)),
      m_alive(std::make_shared<std::atomic<bool>>(true)) {
    // GTK's spin field with its two buttons needs more than the layout's
    // least width, and cut the buttons off at it.
    const wxSize portMin = m_proxyPortSpin->GetMinSize();
    // Only the width is raised, and never lowered: a layout minimum of 60 with a best width of 110
    // gives 110, while 140 would stay 140.
    m_proxyPortSpin->SetMinSize(wxSize(std::max(portMin.x, m_proxyPortSpin->GetBestSize().x), portMin.y));
    Layout();
    // Focus events do not travel up to the parent window, so each field needs its own binding. The
    // casts give the list one element type.
    for (wxWindow* field : {static_cast<wxWindow*>(m_proxyHostTextCtrl), static_cast<wxWindow*>(m_loginTextCtrl),
                            static_cast<wxWindow*>(m_passwordTextCtrl), static_cast<wxWindow*>(m_proxyPortSpin)}) {
        field->Bind(wxEVT_KILL_FOCUS, &VPPrefPanelNetwork::OnFieldLeft, this);
    }
    if (!m_credentials) {
        ShowStoreProblem(_("No credential store: the password is not kept after the program ends."));
    }
}

// Saves text typed since the last focus change; the child controls still exist here, as the base
// class destroys them later. A page that was never loaded saves nothing, or its unfilled values
// would replace the real ones. The flag tells a late credential-store report that the page is
// gone.
VPPrefPanelNetwork::~VPPrefPanelNetwork() {
    if (m_loaded) {
        ApplyToSettings();
        StoreSettings();
    }
    *m_alive = false;
}

bool VPPrefPanelNetwork::TransferDataToWindow() {
    YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
    int port = 0;
    {
        // The lock covers only the copying. The mutex is not recursive, and on a second load
        // OnUseProxyChanged below goes on to ApplyToSettings, which takes it again.
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        m_useProxy = settings.useProxy;
        m_proxyHost = wxStrFromStd(settings.proxyHost);
        m_proxyLogin = wxStrFromStd(settings.proxyLogin);
        m_proxyPassword = wxStrFromStd(settings.proxyPassword);
        port = settings.proxyPort;
    }
    m_proxyPortSpin->SetValue(port);
    // What was loaded counts as already stored, so a visit without changes leaves the credential
    // store alone.
    m_storedLogin = m_proxyLogin;
    m_storedPassword = m_proxyPassword;
    const bool result = wxWindow::TransferDataToWindow();
    wxCommandEvent none;
    // Called by hand to grey out the fields when the proxy is off. On the first load m_loaded is
    // still false, so this stores nothing.
    OnUseProxyChanged(none);
    m_loaded = true;
    return result;
}

bool VPPrefPanelNetwork::TransferDataFromWindow() { return ApplyNetworkSettings(); }

bool VPPrefPanelNetwork::ApplyNetworkSettings() {
    ApplyToSettings();
    StoreSettings();
    return true;
}

void VPPrefPanelNetwork::ApplyToSettings() {
    // Must come first: it refreshes the member variables read below. The port has no such variable
    // and is read straight from its control.
    wxWindow::TransferDataFromWindow();
    YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
    Poco::FastMutex::ScopedLock lock(settings.mutex);
    settings.useProxy = m_useProxy;
    settings.proxyHost = StdFromWxStr(m_proxyHost);
    // The mask keeps the low 16 bits: 8080 passes unchanged, 65536 would become 0.
    settings.proxyPort = static_cast<Poco::UInt16>(m_proxyPortSpin->GetValue() & 0xFFFF);
    settings.proxyLogin = StdFromWxStr(m_proxyLogin);
    settings.proxyPassword = StdFromWxStr(m_proxyPassword);
}

void VPPrefPanelNetwork::StoreSettings() {
    // With false, no configuration object is created on demand; without one nothing is stored, the
    // password included.
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config == nullptr) {
        return;
    }
    config->Write("UseProxy", m_useProxy);
    config->Write("ProxyPort", static_cast<long>(m_proxyPortSpin->GetValue()));
    config->Write("ProxyHost", m_proxyHost);
    config->Write("ProxyLogin", m_proxyLogin);
    config->Flush();
    if (!m_credentials || (m_proxyLogin == m_storedLogin && m_proxyPassword == m_storedPassword)) {
        return;
    }
    // The result may arrive after the page is destroyed, so the lambda shares ownership of the
    // flag instead of reading it through this. CallAfter moves the check to the main loop, where
    // windows are also destroyed, so the page cannot vanish between the test and its use.
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    auto report = [alive, this](const QeraPlatform::CredentialStore::Result& result) {
        if (result.succeeded) {
            return;
        }
        const wxString problem = wxStrFromStd(result.error);
        wxTheApp->CallAfter([alive, this, problem] {
            wxLogInfo("The proxy password was not stored: %s", problem);
            if (*alive) {
                ShowStoreProblem(_("The password could not be stored in the keyring; it lasts only for this run."));
            }
        });
    };
    if (m_proxyLogin != m_storedLogin && !m_storedLogin.empty()) {
        // The entry belongs to the login: the old login's password goes.
        m_credentials->remove(PASSWORD_SERVICE, StdFromWxStr(m_storedLogin),
                              [](const QeraPlatform::CredentialStore::Result&) {});
    }
    // An empty password deletes the entry instead of storing an empty one. Changing login "ann" to
    // "bob" with a password set removes ann's entry above, then stores one for bob here.
    if (m_proxyPassword.empty()) {
        m_credentials->remove(PASSWORD_SERVICE, StdFromWxStr(m_proxyLogin),
                              [](const QeraPlatform::CredentialStore::Result&) {});
    } else {
        m_credentials->store(PASSWORD_SERVICE, StdFromWxStr(m_proxyLogin), ApplicationInfo::DISPLAY_NAME + " proxy password",
                             StdFromWxStr(m_proxyPassword), report);
    }
    // The new baseline: leaving another field without changing login or password stops at the
    // comparison above.
    m_storedLogin = m_proxyLogin;
    m_storedPassword = m_proxyPassword;
}

// Rebuilds the whole label, so repeated problems replace each other instead of piling up under the
// note.
void VPPrefPanelNetwork::ShowStoreProblem(const wxString& problem) {
    m_noteLabel->SetLabel(_("Note: Only HTTP Basic Authentification is supported.") + "\n" + problem);
    Layout();
}

void VPPrefPanelNetwork::OnUseProxyChanged(wxCommandEvent&) {
    const bool on = m_useProxyCheckBox->GetValue();
    m_proxyHostTextCtrl->Enable(on);
    m_loginTextCtrl->Enable(on);
    m_passwordTextCtrl->Enable(on);
    m_proxyPortSpin->Enable(on);
    if (m_loaded) {
        ApplyNetworkSettings();
    }
}

void VPPrefPanelNetwork::OnProxyHostChanged(wxCommandEvent&) {
    if (m_loaded) {
        ApplyToSettings();
    }
}

void VPPrefPanelNetwork::OnProxyPortChanged(wxSpinEvent&) {
    if (m_loaded) {
        ApplyNetworkSettings();
    }
}

void VPPrefPanelNetwork::OnLoginChanged(wxCommandEvent&) {
    if (m_loaded) {
        ApplyToSettings();
    }
}

void VPPrefPanelNetwork::OnPasswordChanged(wxCommandEvent&) {
    if (m_loaded) {
        ApplyToSettings();
    }
}

void VPPrefPanelNetwork::OnFieldLeft(wxFocusEvent& event) {
    // Lets the control handle its own loss of focus too; the toolkit expects focus handlers to
    // pass the event on.
    event.Skip();
    if (m_loaded) {
        ApplyNetworkSettings();
    }
}
