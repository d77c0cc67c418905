/*
 * Copies values from the toolkit's configuration into the engine's network settings, device
 * enumerator and content manager, with defaults for missing keys. LoadUserSettings fills the
 * shared network settings under their mutex and leaves the proxy password to the credential store,
 * whose answer comes through a callback. InitContentManager sets the folders, endpoint and vendor
 * first and hands over the pending action tokens last. The methods are static and keep no state of
 * their own between calls.
 */
#include "ui/app/EngineConfiguration.h"

#include "ui/app/ActionTokenFile.h"
#include "ui/common/ApplicationInfo.h"
#include "ui/common/ContentFolderActivation.h"
#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"
#include "ui/dialogs/VPPrefPanelNetwork.h"

#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "library/ContentManager.h"
#include "net/NetworkSettings.h"
#include "platform/desktop/CredentialStore.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <sys/utsname.h>

#include <cstdio>

// The network preferences page writes the same entry.
const char* const EngineConfiguration::PROXY_PASSWORD_SERVICE = VPPrefPanelNetwork::PASSWORD_SERVICE;

// Both numbers stay 0 when uname fails or the release does not start with a number, which gives
// "Linux 0.0". A release "6.1.0-13-amd64" with the channel "BETA" gives "Linux 6.1; Beta", since
// Capitalize also lowers the letters after the first.
wxString EngineConfiguration::PlatformText(const wxString& releaseChannel) {
    // The kernel's release gives the version, as wxPlatformInfo would; the
    // toolkit's platform information would also ask lsb_release for the
    // distribution (a dozen programs run at every start) for nothing used here.
    int major = 0;
    int minor = 0;
    struct utsname system {};
    if (uname(&system) == 0) {
        std::sscanf(system.release, "%d.%d", &major, &minor);
    }
    wxString text = wxString::Format("Linux %d.%d", major, minor);
    if (!releaseChannel.empty()) {
        text += "; " + releaseChannel.Capitalize();
    }
    return text;
}

// For example "pt_BR" becomes "pt-br".
std::string EngineConfiguration::AcceptedLanguage(const wxString& catalogueLanguage) {
    wxString language = catalogueLanguage;
    language.Replace("_", "-");
    return StdFromWxStr(language.Lower());
}

void EngineConfiguration::LoadDeviceSettings(wxConfigBase& config) {
    const wxString path = config.Read("UsbmuxdSocket", wxString());
    VellTransfer::DeviceEnumeratorItunes::setSocketPath(
        path.empty() ? std::string(VellTransfer::DeviceEnumeratorItunes::DEFAULT_SOCKET_PATH) : StdFromWxStr(path));
}

void EngineConfiguration::LoadUserSettings(wxConfigBase& config, YEX::NetworkSettings& settings,
                                           QeraPlatform::CredentialStore* credentials) {
    // The configuration is read into locals first, so that the mutex is held just for the
    // assignments.
    const bool useProxy = config.ReadBool("UseProxy", false);
    const wxString host = config.Read("ProxyHost", wxString());
    // The mask below wraps a value out of range instead of refusing it: 65616 is stored as 80.
    const long port = config.ReadLong("ProxyPort", 8080);
    const std::string login = StdFromWxStr(config.Read("ProxyLogin", wxString()));
    wxString oldPassword;
    // True when the key exists, even with an empty value; an empty old password therefore also
    // takes the path into the store.
    const bool hasOldPassword = config.Read("ProxyPassword", &oldPassword);
    {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.useProxy = useProxy;
        settings.proxyHost = StdFromWxStr(host);
        // Requests use the low 16 bits as the port.
        settings.proxyPort = static_cast<Poco::UInt16>(port & 0xFFFF);
        settings.proxyLogin = login;
        if (hasOldPassword) {
            settings.proxyPassword = StdFromWxStr(oldPassword);
        }
    }
    // The mutex is released by now. The lookup callback locks it again, and a Poco FastMutex is
    // not recursive, so calling the store inside the block above could deadlock if the answer came
    // on this thread.
    if (credentials != nullptr) {
        // The callback keeps this bare pointer, so the settings must outlive a lookup that is
        // still waiting for its answer.
        YEX::NetworkSettings* target = &settings;
        if (hasOldPassword) {
            // Removed from the file only once the store holds it, so that a
            // store that cannot be reached loses nothing.
            credentials->store(PROXY_PASSWORD_SERVICE, login, ApplicationInfo::DISPLAY_NAME + " proxy password",
                               StdFromWxStr(oldPassword), [](const QeraPlatform::CredentialStore::Result& result) {
                                   if (!result.succeeded) {
                                       wxLogInfo("The proxy password stays in the configuration: %s",
                                                 wxStrFromStd(result.error));
                                       return;
                                   }
                                   // The answer may come on the store's thread, so the change to
                                   // the configuration is queued for the main thread's event loop.
                                   // Without an application object the entry stays, and the next
                                   // load tries the move again.
                                   if (wxTheApp != nullptr) {
                                       wxTheApp->CallAfter([] {
                                           // Passing false avoids creating a new configuration
                                           // object when the global one is already gone, for
                                           // instance during shutdown.
                                           wxConfigBase* current = wxConfigBase::Get(false);
                                           if (current != nullptr && current->DeleteEntry("ProxyPassword")) {
                                               // Writes the deletion out at once, so that the
                                               // plain-text password does not linger in the file
                                               // until the configuration is next saved.
                                               current->Flush();
                                           }
                                       });
                                   }
                               });
        } else {
            credentials->lookup(PROXY_PASSWORD_SERVICE, login,
                                [target](const QeraPlatform::CredentialStore::Result& result) {
                                    if (!result.succeeded) {
                                        wxLogInfo("No proxy password: %s", wxStrFromStd(result.error));
                                        return;
                                    }
                                    // A lookup that succeeds without finding an entry leaves the
                                    // current password untouched.
                                    if (result.found) {
                                        Poco::FastMutex::ScopedLock lock(target->mutex);
                                        target->proxyPassword = result.secret;
                                    }
                                });
        }
    }

    const wxString platformText = PlatformText(config.Read("ReleaseChannel", wxString()));
    settings.setAppInformation(ApplicationInfo::APP_ID + "_OSX",
                               StdFromWxStr(SysInfoReportGenerator::GetSetupVersion()));
    settings.setUserAgentParams(StdFromWxStr(platformText), std::string(), std::string());
    wxTranslations* translations = wxTranslations::Get();
    if (translations != nullptr) {
        // "en" names the language of the source strings. The language is worked out before the
        // lock is taken, and without a translations object the setting keeps its earlier value.
        const std::string language = AcceptedLanguage(translations->GetBestTranslation("VellPlayer", "en"));
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.language = language;
    }
}

void EngineConfiguration::InitContentManager(wxConfigBase& config, YEX::ContentManager& manager,
                                             const AppFolders& folders, YEX::ShopItemVendor* vendor) {
    const wxString data = wxStrFromStd(folders.data);
    // Done first because the status folder, the default content folder and the token file lie
    // below this folder. Missing parents are created too; a folder that already exists keeps its
    // permissions.
    if (!wxFileName::DirExists(data)) {
        // Owner only: the IPC socket lies in this folder.
        wxFileName::Mkdir(data, 0700, wxPATH_MKDIR_FULL);
    }
    wxString content = config.Read("ContentPath", wxString());
    // A missing and an empty "ContentPath" count the same: both select the default folder below
    // the data folder.
    const std::string contentFolder = content.empty() ? folders.defaultContent : StdFromWxStr(content);
    manager.setStatusPath(folders.status);
    manager.setContentPath(contentFolder);
    manager.setResourcePath(folders.resource);
    manager.setServiceURL(StdFromWxStr(config.Read("ContentServiceURL", wxString())));
    for (const char* extension : {"mp4", "mov", "m4v"}) {
        manager.removeScanFileExtension(extension);
    }
    manager.addExternalContentPath(folders.extraScan);
    manager.setShopItemVendor(vendor);
    manager.setRecommendationsEnabled(config.ReadBool("RecommendationsEnabled", true));
    // Comes last, so that the manager already has its folders, service URL and vendor when the
    // tokens reach it.
    CheckForPendingActionTokens(manager, folders.actionTokens);
}

// The tokens are activated before the file is deleted, so a run that ends in between leaves them
// for the next start, which may then activate some of them again. The file is deleted even when it
// yields no token; the count returned is 0 in that case, just as for a missing file.
int EngineConfiguration::CheckForPendingActionTokens(YEX::ContentManager& manager, const std::string& tokenFile) {
    const wxString path = wxStrFromStd(tokenFile);
    if (!wxFileName::FileExists(path)) {
        return 0;
    }
    const std::vector<std::string> tokens = ActionTokenFile::read(tokenFile);
    for (const std::string& token : tokens) {
        manager.activateActionToken(token);
    }
    // Keeps a failed deletion from being reported to the user; the file then remains and is read
    // again by the next call.
    wxLogNull quiet;
    wxRemoveFile(path);
    return static_cast<int>(tokens.size());
}

void EngineConfiguration::ActivateNewContentPath(wxConfigBase& config, YEX::ContentManager& manager,
                                                 const wxString& path) {
    ActivateContentFolder(config, manager, path);
}
