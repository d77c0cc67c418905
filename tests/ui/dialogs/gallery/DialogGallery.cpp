// A developer's program for scripts/screenshots: shows each account dialog
// and Contact Support (and the main window's recommendations strip, in a
// window of its own)
// over a library on the fake distribution service, filled with realistic
// values, and has ImageMagick's import write what the X server shows of it
// into the folder given as the only argument (dialog-<name>.png). Exits
// with 1 when a picture could not be taken.
#include "../DialogScript.h"

#include "ui/dialogs/VPItemFeedbackDialog.h"
#include "ui/dialogs/VPRedeemCodeDialog.h"
#include "ui/dialogs/VPShopSelectDialog.h"
#include "ui/dialogs/VPSignInDialog.h"
#include "ui/dialogs/VPSupportRequestDialog.h"
#include "ui/dialogs/VPWebDialog.h"
#include "ui/mainwindow/RecommendationsStrip.h"

#include "library/item/ContentItem.h"
#include "library/shop/ShopItemVendorWeb.h"
#include "library/shop/ShopList.h"
#include "support/LibraryFixture.h"
#include "support/ServiceLibrary.h"
#include "support/TestSupport.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/stdpaths.h>

#include <cstdio>
#include <string>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;

namespace {

// Takes pictures of real dialogs in one fixed sequence over a shared library. run() prepares
// database rows or service state, builds a dialog in a block of its own and hands it to picture(),
// which runs it modally while a script fills, captures and closes it. The order matters, since the
// state carries over: sign-in is taken with one shop in the database, Contact Support comes before
// lib.signIn(), and Rate and Share and the strip come after it. main() starts and ends the toolkit
// by hand and turns g_failed into the exit code.
std::string g_out;
// Set on a failure and not cleared again: the remaining pictures are still taken, and main()
// returns 1 at the end.
bool g_failed = false;

// Description and Values are added when they are not empty, so field("mail", "EMail", "Email")
// yields a node with ID, Type and Name alone. A field with a description but no values passes ""
// for values to reach the last parameter.
SoapNode field(const std::string& id, const std::string& type, const std::string& name,
               const std::string& values = "", const std::string& description = "") {
    SoapNode item("clsFieldItem");
    item.add("ID", id).add("Type", type).add("Name", name);
    if (!description.empty()) {
        item.add("Description", description);
    }
    if (!values.empty()) {
        item.add("Values", values);
    }
    return item;
}

// Runs the dialog modally: fill once ready() holds, then the picture after
// a moment for painting (a picture for people: a settling time serves).
void picture(wxDialog& dialog, const std::string& name, const std::function<bool()>& ready,
             const std::function<void()>& fill) {
    DialogScript script;
    // Zero means not filled yet; the second step tests for it before it compares times.
    wxLongLong filledAt = 0;
    script
        .then("ready", [&] { return dialog.IsShownOnScreen() && ready(); },
              [&] {
                  fill();
                  filledAt = wxGetLocalTimeMillis();
              })
        .then("painted", [&] { return filledAt > 0 && wxGetLocalTimeMillis() > filledAt + 800; },
              [&] {
                  const std::string file = g_out + "/dialog-" + name + ".png";
                  // The dialog's own X window (never an empty id: import
                  // would wait for a click to choose one).
                  const CommandResult r = runShell("id=$(xwininfo -name " + shellQuote(dialog.GetTitle().utf8_string()) +
                                                   " | awk '/Window id:/ {print $4}') && [ -n \"$id\" ] && "
                                                   "timeout 20 import -window \"$id\" " + shellQuote(file));
                  // The shell chain fails when no window has the title, when import fails, or when
                  // timeout stops it after 20 seconds. All of these end here, and the dialog is
                  // closed all the same.
                  if (r.exitCode != 0) {
                      fprintf(stderr, "no picture of %s\n", name.c_str());
                      g_failed = true;
                  }
                  // Needed after a failure too: without it ShowModal below would not return and
                  // the later pictures would not be taken.
                  dialog.EndModal(wxID_CANCEL);
              });
    // Started before ShowModal, which blocks until EndModal. The steps run inside that modal loop,
    // so the locals they capture by reference are still alive.
    script.start();
    dialog.ShowModal();
}

void run() {
    ServiceLibrary lib;
    const std::string icon = std::string(QERA_BUILD_DIR) + "/share/QERA Player/appicon.png";
    // readfile() puts the bytes of the PNG into Icon, not its path.
    query(lib.database, "INSERT INTO Shops (id, Title, Description, URL, Icon) VALUES "
                        "(1, 'Northwind Films', 'Feature films and series to own', 'https://shop.example.org/films', "
                        "readfile('" + icon + "'));");
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        picture(dialog, "sign-in", [] { return true; }, [&] {
            // The fields are addressed by their position in findAll's result, so a text field
            // added ahead of them in the dialog would shift these values.
            findAll<wxTextCtrl>(&dialog)[0]->SetValue("ann.lee@example.org");
            findAll<wxTextCtrl>(&dialog)[1]->SetValue("correct horse");
        });
    }
    // Inserted after the sign-in picture, so that dialog was built over one shop and the later
    // ones over three. Shop 2 has no icon, which brings a shop without a picture of its own into
    // the data.
    query(lib.database, "INSERT INTO Shops (id, Title, Description, URL, Icon) VALUES "
                        "(2, 'Northwind Music', 'Albums and concert recordings', 'https://shop.example.org/music', NULL), "
                        "(3, 'Northwind Kids', 'Films for the whole family', 'https://shop.example.org/kids', "
                        "readfile('" + icon + "'));");
    {
        VPRedeemCodeDialog dialog(nullptr, lib.manager);
        picture(dialog, "redeem-code", [] { return true; }, [&] { dialog.SetCode("QX7R-4M2P-9KDL"); });
    }
    {
        // Signed out: the e-mail row shows.
        VPSupportRequestDialog dialog(nullptr, lib.manager);
        picture(dialog, "contact-support", [] { return true; }, [&] {
            dialog.SetMessageText("The film stops after about twenty minutes and the picture stays black.\n"
                                  "It happens with every title since yesterday.");
            findAll<wxTextCtrl>(&dialog)[1]->SetValue("ann.lee@example.org");
            findAll<wxCheckBox>(&dialog)[0]->SetValue(true);
        });
    }
    // The form must be in the service's state before loadDialog asks for it, under the same name,
    // "Register".
    lib.service.withState([](ServiceState& s) {
        SoapNode reg("dialog");
        reg.add("sTitle", "Create an account").add("sIconURL", "").add("sButtonText", "Create Account");
        reg.add(field("intro", "Label", "One account for your films on every device."));
        reg.add(field("name", "Text", "Name", "", "As you want to be greeted"));
        reg.add(field("mail", "EMail", "Email"));
        reg.add(field("pw", "Password", "Password", "", "At least eight characters"));
        // For the ComboBox, Values holds label=value pairs joined by &, here three of them; the
        // Link field below carries its address in the same argument.
        reg.add(field("country", "ComboBox", "Country", "Germany=DE&France=FR&United Kingdom=UK"));
        reg.add(field("news", "CheckBox", "Send me news about new films"));
        reg.add(field("terms", "Link", "Terms of use", "https://example.org/terms"));
        s.dialogs["Register"] = reg;
    });
    {
        VPWebDialog dialog(nullptr, lib.manager);
        dialog.SetAllowSignin(true);
        dialog.loadDialog("Register");
        // The input fields come from the service's form, so the script waits for the first text
        // field; indexing findAll's result while it is empty would be out of bounds.
        picture(dialog, "register", [&] { return !findAll<wxTextCtrl>(&dialog).empty(); }, [&] {
            findAll<wxTextCtrl>(&dialog)[0]->SetValue("Ann Lee");
            findAll<wxTextCtrl>(&dialog)[1]->SetValue("ann.lee@example.org");
            findAll<wxTextCtrl>(&dialog)[2]->SetValue("correct horse");
            // Counted from zero, index 2 needs three entries, which the three pairs in Values
            // provide.
            findAll<wxChoice>(&dialog)[0]->SetSelection(2);
            findAll<wxCheckBox>(&dialog)[0]->SetValue(true);
        });
    }
    {
        VPShopSelectDialog dialog(nullptr);
        // This dialog gets no manager in its constructor; its shops come in through the list,
        // which has to be set before it is shown.
        dialog.SetShopList(YEX::ShopList(lib.manager, true));
        picture(dialog, "shop-choice", [] { return true; }, [] {});
    }
    // Rate and Share, as it comes on its own after playback, for a title
    // of the account rated 3.2 (four stars).
    lib.signIn();
    lib.service.withState([](ServiceState& s) {
        QeraFake::TitleRecord record;
        record.longProjectId = "lp-gallery";
        record.projectId = "31";
        record.title = "The Long Voyage Home";
        s.titles.push_back(record.cloudTitle());
    });
    // The new title exists only in the fake service until this update brings it into the library,
    // where it is looked up by its longProjectId.
    lib.update();
    if (YEX::ContentItem* item = lib.manager.findItemByID("lp-gallery")) {
        item->setUserRating(3.2);
        VPItemFeedbackDialog dialog(nullptr);
        dialog.SetAutoFeedback(true);
        dialog.SetContentItem(item);
        picture(dialog, "rate-and-share", [] { return true; }, [] {});
    } else {
        fprintf(stderr, "no title to rate\n");
        g_failed = true;
    }

    // The recommendations strip of the main window, in a window of its
    // own, on the service's recommendations (covers stay placeholders: the
    // fake service serves no images).
    YEX::ShopItemVendorWeb web;
    lib.manager.setShopItemVendor(&web);
    lib.service.withState([](ServiceState& s) {
        s.lists["stShops"] = {SoapNode("stShops")
                                  .add("iShopID", "1")
                                  .add("sShopTitle", "Northwind Films")
                                  .add("sShopUrl", "https://shop.example.org/films")
                                  .add("InAppPurchases", "true")};
        SoapNode items("items");
        // The rows vary what the strip has to lay out: a long title, a four-letter one, and a
        // price range beside single prices.
        const char* titles[][3] = {{"The Long Voyage Home of the Brave", "31", "4,99 €"},
                                   {"Northern Lights", "32", "2,99 € - 9,99 €"},
                                   {"A Summer in Provence", "33", "3,99 €"},
                                   {"Kurz", "34", "0,99 €"}};
        // The project id ties the parts of an item together: "Kurz" gets ProjectID 34, VendorID
        // w34 and a DetailURL ending in /34.
        for (const auto& t : titles) {
            SoapNode offer("LicenseType");
            offer.add("Description", "Buy").add("LicenseID", "3").add("VendorID", std::string("w") + t[1]);
            offer.add("Type", "Web").add("Price", t[2]);
            SoapNode item("ShopItem");
            item.add("Title", t[0]).add("ProjectID", t[1]).add(SoapNode("licenseTypes").add(offer));
            item.add("DetailURL", std::string("https://shop.example.org/films/") + t[1]);
            items.add(item);
        }
        SoapNode category("ShopCategory");
        category.add("Title", "Recommended").add("ID", "77").add("DisplayType", "Default").add(items);
        s.lists["ShopCategory"] = {category};
    });
    lib.update();
    lib.manager.setRecommendationsEnabled(true);
    // The recommendations may arrive some time after they are enabled, so the strip is built once
    // the manager has them; a wait that runs out counts as a failure.
    if (waitUntil([&] { return lib.manager.getRecommendedItems() != nullptr; })) {
        wxDialog dialog(nullptr, wxID_ANY, "Recommendations");
        wxPanel* panel = new wxPanel(&dialog);
        wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
        panelSizer->Add(new wxStaticText(panel, wxID_ANY, "Recommendations"), 0, wxALL, 5);
        wxPanel* area = new wxPanel(panel);
        area->SetSizer(new wxBoxSizer(wxHORIZONTAL));
        panelSizer->Add(area, 0, wxEXPAND);
        panel->SetSizer(panelSizer);
        wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
        top->Add(panel, 1, wxEXPAND);
        dialog.SetSizer(top);
        // The height of 22 dialog units is converted to pixels by the dialog's font. Being
        // declared after the dialog, the strip is destroyed before it and its panels.
        RecommendationsStrip strip(panel, area, lib.manager, dialog.ConvertDialogToPixels(wxSize(0, 22)).y);
        strip.Update();
        // The width is fixed at 300 dialog units, while the height is the sizer's minimum. That is
        // why it follows strip.Update(): measured earlier, it would miss the strip's content.
        dialog.SetClientSize(dialog.ConvertDialogToPixels(wxSize(300, 0)).x, top->GetMinSize().y);
        dialog.Layout();
        picture(dialog, "recommendations", [] { return true; }, [] {});
    } else {
        fprintf(stderr, "no recommendations\n");
        g_failed = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    // wxEntryStart uses the application object set here instead of creating one, and
    // wxEntryCleanup deletes it.
    wxApp::SetInstance(new wxApp());
    // The toolkit sees the program name alone, so it does not try to parse the folder argument.
    // The list ends with a null pointer as argv does.
    char* toolkitArgv[] = {argv[0], nullptr};
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) {
        fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    wxInitAllImageHandlers();
    // Log lines go to standard error: no log window opens over a picture.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // A tooltip of the focused field would cover the picture.
    wxToolTip::Enable(false);
    // On Unix the toolkit's data folder is <prefix>/share/<application name>, so this prefix and
    // the name below together lead to the share folder in the build tree from which run() takes
    // its icon.
    wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
    wxTheApp->SetAppName("QERA Player");
    run();
    // run() has returned by now, so its dialogs and library are gone before the toolkit shuts
    // down.
    wxEntryCleanup();
    return g_failed ? 1 : 0;
}
