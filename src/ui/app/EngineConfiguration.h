// The user settings (the toolkit's configuration) applied to the engine:
// the network settings (proxy, user agent, application identity,
// language), the usbmuxd socket of the copy to devices, and the content
// manager's folders, endpoint, scan rules, shop
// vendor and recommendations; the pending action tokens; a new content
// folder.
#pragma once

#include "ui/app/AppFolders.h"

#include <wx/string.h>

#include <string>

class wxConfigBase;

namespace QeraPlatform {
class CredentialStore;
}

namespace YEX {
class ContentManager;
class NetworkSettings;
class ShopItemVendor;
} // namespace YEX

class EngineConfiguration {
public:
    // The credential-store entry of the proxy password (the account is the
    // proxy login), shared with the network preferences page.
    static const char* const PROXY_PASSWORD_SERVICE;

    // The user-agent platform text: "Linux 6.1" and, with a release channel,
    // "; " and the channel capitalised.
    static wxString PlatformText(const wxString& releaseChannel);
    // The accepted language from a catalogue language: "_" -> "-", lower case.
    static std::string AcceptedLanguage(const wxString& catalogueLanguage);

    // Fills the network settings. The proxy password is read from the
    // credential store on the store's thread and set when it arrives; a
    // password still found under "ProxyPassword" in the configuration is
    // used at once, moved into the store and removed from the
    // configuration only once the store has kept it. credentials may be
    // null (no store: no password).
    static void LoadUserSettings(wxConfigBase& config, YEX::NetworkSettings& settings,
                                 QeraPlatform::CredentialStore* credentials);

    // The copy to devices: "UsbmuxdSocket" names the usbmuxd service's
    // socket (the system's "/var/run/usbmuxd" when the key is missing or
    // empty).
    static void LoadDeviceSettings(wxConfigBase& config);

    // Creates the data folder (owner only), then configures the manager
    // and activates the pending action tokens.
    static void InitContentManager(wxConfigBase& config, YEX::ContentManager& manager, const AppFolders& folders,
                                   YEX::ShopItemVendor* vendor);
    // Reads and deletes the action-token file; each token goes to the
    // manager. Returns the number of tokens activated.
    static int CheckForPendingActionTokens(YEX::ContentManager& manager, const std::string& tokenFile);
    // Makes the folder the content folder of the running engine and of later
    // starts.
    static void ActivateNewContentPath(wxConfigBase& config, YEX::ContentManager& manager, const wxString& path);
};
