// The preferences editor and its pages: General and Network always,
// Subscriptions when the account has any, Advanced when Shift is held as
// the editor is built. The pages are chosen once, when it is built.
#pragma once

#include "ui/dialogs/VPPrefPanelGeneral.h"

#include <wx/preferences.h>

#include <memory>
#include <vector>

namespace QeraPlatform {
class CredentialStore;
}

namespace YEX {
class ContentManager;
class ContentSubscription;
}

struct PreferencesContext {
    YEX::ContentManager* manager = nullptr; // outlives the editor
    // Makes a folder the content folder of the engine and of later starts.
    VPPrefPanelGeneral::Activate activate;
    // Where the proxy password is kept; null when the desktop has none.
    std::shared_ptr<QeraPlatform::CredentialStore> credentials;
};

// A new editor that the caller owns. withAdvanced: add the Advanced page.
wxPreferencesEditor* CreatePreferencesEditor(const PreferencesContext& context, bool withAdvanced);
// The same, with the Advanced page when Shift is down now.
wxPreferencesEditor* CreatePreferencesEditor(const PreferencesContext& context);

// The texts of one row of the Subscriptions page: name, description,
// cancellation date, billing date, price.
std::vector<wxString> SubscriptionRow(const YEX::ContentSubscription& subscription);
