/*
 * Assembles the preferences editor from small page objects, whose CreateWindow builds the actual
 * panel when the editor asks for it. The General and Network pages copy the whole context, so the
 * caller's copy may go away; the other two hold a reference to the content manager, which has to
 * stay alive as long as they do. CreatePreferencesEditor decides which pages exist and in what
 * order, and the editor takes ownership of them. SubscriptionRow turns one subscription into the
 * cell texts that the Subscriptions page appends to its list.
 */
#include "ui/dialogs/VPPreferencesPages.h"

#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/dialogs/VPPrefPanelAdvanced.h"
#include "ui/dialogs/VPPrefPanelNetwork.h"

#include "library/ContentManager.h"
#include "library/ContentSubscription.h"

#include <wx/dataview.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

class PrefsPageGeneral : public wxStockPreferencesPage {
public:
    explicit PrefsPageGeneral(const PreferencesContext& context) : wxStockPreferencesPage(Kind_General), m_context(context) {}
    wxWindow* CreateWindow(wxWindow* parent) override {
        return new VPPrefPanelGeneral(parent, *m_context.manager, m_context.activate);
    }

private:
    PreferencesContext m_context;
};

// Borrows the stock Advanced kind and replaces only its title. PrefsPageAdvanced uses the same
// kind, so the GetName overrides are what tells the two apart.
class PrefsPageNetwork : public wxStockPreferencesPage {
public:
    explicit PrefsPageNetwork(const PreferencesContext& context) : wxStockPreferencesPage(Kind_Advanced), m_context(context) {}
    wxString GetName() const override { return _("Network"); }
    wxWindow* CreateWindow(wxWindow* parent) override { return new VPPrefPanelNetwork(parent, m_context.credentials); }

private:
    PreferencesContext m_context;
};

class PrefsPageSubscriptions : public wxPreferencesPage {
public:
    explicit PrefsPageSubscriptions(YEX::ContentManager& manager) : m_manager(manager) {}
    wxString GetName() const override { return _("Subscriptions"); }
    wxBitmap GetLargeIcon() const override {
        // Silences log messages until the function returns, so a missing icon does not bring up an
        // error.
        wxLogNull quiet;
        return GetBitmapFromResource("shop", 0);
    }
    wxWindow* CreateWindow(wxWindow* parent) override {
        auto* panel = new SubscriptionsPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL);
        // The list is found by its type among the panel's direct children, and the first match
        // wins. Without one the panel is still returned, just with no rows.
        wxDataViewListCtrl* list = nullptr;
        for (wxWindow* child : panel->GetChildren()) {
            if ((list = dynamic_cast<wxDataViewListCtrl*>(child)) != nullptr) {
                break;
            }
        }
        if (list != nullptr) {
            for (const YEX::ContentSubscription& subscription : m_manager.getSubscriptions()) {
                wxVector<wxVariant> row;
                // SubscriptionRow returns five texts for active and inactive subscriptions alike,
                // so all rows have the same length; a new column needs a text in both of its
                // branches.
                for (const wxString& text : SubscriptionRow(subscription)) {
                    row.push_back(wxVariant(text));
                }
                list->AppendItem(row);
            }
        }
        return panel;
    }

private:
    YEX::ContentManager& m_manager;
};

class PrefsPageAdvanced : public wxStockPreferencesPage {
public:
    explicit PrefsPageAdvanced(YEX::ContentManager& manager) : wxStockPreferencesPage(Kind_Advanced), m_manager(manager) {}
    wxString GetName() const override { return _("Advanced"); }
    wxWindow* CreateWindow(wxWindow* parent) override { return new VPPrefPanelAdvanced(parent, m_manager); }

private:
    YEX::ContentManager& m_manager;
};

// The engine's dates are timestamps in microseconds since the epoch; the
// toolkit's date takes whole seconds.
wxString localDate(const Poco::Timestamp& timestamp) {
    // epochTime() drops the fraction: 1500000 microseconds become 1 second. FormatDate then uses
    // the local time zone, so a time near midnight UTC can show as the neighbouring day.
    return wxDateTime(static_cast<time_t>(timestamp.epochTime())).FormatDate();
}

} // namespace

std::vector<wxString> SubscriptionRow(const YEX::ContentSubscription& s) {
    std::vector<wxString> row = {wxStrFromStd(s.title), wxStrFromStd(s.description)};
    // "Inactive" takes the place of the cancellation date, and two blanks stand in for billing
    // date and price to keep the count at five.
    if (!s.active) {
        row.push_back(_("Inactive"));
        row.push_back(wxString());
        row.push_back(wxString());
        return row;
    }
    row.push_back(localDate(s.cancelationDate));
    row.push_back(localDate(s.nextBillingDate));
    // A charge of 9.5 in "USD" reads "9.50 USD", with the decimal sign of the locale; zero or less
    // leaves the cell blank.
    row.push_back(s.chargeForNextBillingDate > 0
                      ? wxString::Format("%.2f %s", s.chargeForNextBillingDate, wxStrFromStd(s.currency))
                      : wxString());
    return row;
}

wxPreferencesEditor* CreatePreferencesEditor(const PreferencesContext& context, bool withAdvanced) {
    auto* editor = new wxPreferencesEditor(wxString());
    editor->AddPage(new PrefsPageGeneral(context));
    editor->AddPage(new PrefsPageNetwork(context));
    // Asked here only to decide whether the page exists. CreateWindow fetches the subscriptions
    // again, so the rows show the state at that later moment.
    if (!context.manager->getSubscriptions().empty()) {
        editor->AddPage(new PrefsPageSubscriptions(*context.manager));
    }
    if (withAdvanced) {
        editor->AddPage(new PrefsPageAdvanced(*context.manager));
    }
    return editor;
}

wxPreferencesEditor* CreatePreferencesEditor(const PreferencesContext& context) {
    // Reads the key at the moment of the call, so the editor has to be created while the user is
    // still holding Shift.
    return CreatePreferencesEditor(context, wxGetKeyState(WXK_SHIFT));
}
