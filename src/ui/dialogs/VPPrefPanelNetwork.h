// The Network page of the preferences: the proxy of every HTTP(S) request.
// The editor here applies as the user goes and never asks its pages for
// their data, so the page applies each change to the process-wide network
// settings at once and stores the values (the user settings, and the
// password in the desktop's credential store only) when a field is left,
// the switch or the port changes, and when the page goes away.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

#include <atomic>
#include <memory>

namespace QeraPlatform {
class CredentialStore;
}

class VPPrefPanelNetwork : public PrefPanelNetwork {
public:
    // The credential-store entry of the proxy password; its account is the
    // proxy login. The start-up reads it there.
    static constexpr const char* PASSWORD_SERVICE = "QERA Player proxy";

    // credentials: where the password is kept; null when the desktop has
    // none (the password then lasts only for this run, and the page says so).
    VPPrefPanelNetwork(wxWindow* parent, std::shared_ptr<QeraPlatform::CredentialStore> credentials);
    ~VPPrefPanelNetwork() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Applies the controls to the network settings and stores them.
    bool ApplyNetworkSettings();

protected:
    void OnUseProxyChanged(wxCommandEvent& event) override;
    void OnProxyHostChanged(wxCommandEvent& event) override;
    void OnProxyPortChanged(wxSpinEvent& event) override;
    void OnLoginChanged(wxCommandEvent& event) override;
    void OnPasswordChanged(wxCommandEvent& event) override;

private:
    // The controls into the process-wide network settings, as one change.
    void ApplyToSettings();
    void StoreSettings();
    void OnFieldLeft(wxFocusEvent& event);
    void ShowStoreProblem(const wxString& problem);

    std::shared_ptr<QeraPlatform::CredentialStore> m_credentials;
    // What the credential store holds, to write it only when it changed.
    wxString m_storedLogin;
    wxString m_storedPassword;
    bool m_loaded = false;
    std::shared_ptr<std::atomic<bool>> m_alive;
};
