// Where the dialogs that the library window opens come up, under a real
// window manager, as the X server places them: centred on the window that
// opened them, never at the screen's corner.
#include "DialogFixture.h"

#include "ui/dialogs/VPRedeemCodeDialog.h"
#include "ui/dialogs/VPSignInDialog.h"
#include "ui/dialogs/VPSupportRequestDialog.h"
#include "ui/dialogs/VellMoviesAboutDialog.h"

#include "support/desktop/WindowManager.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace QeraTest;

namespace {

// The window's place and size on the X server's screen, as xwininfo reads
// them; empty while it has none there.
wxRect xGeometry(wxTopLevelWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    if (gdk == nullptr || !window->IsShownOnScreen()) {
        return wxRect();
    }
    gdk_display_sync(gdk_window_get_display(gdk));
    const CommandResult r = runShell("xwininfo -id " + std::to_string(GDK_WINDOW_XID(gdk)));
    if (r.exitCode != 0) {
        return wxRect();
    }
    auto value = [&](const std::string& name) {
        const std::string::size_type at = r.output.find(name);
        return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + name.size());
    };
    const int x = value("Absolute upper-left X:");
    const int y = value("Absolute upper-left Y:");
    const int width = value("Width:");
    const int height = value("Height:");
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || r.output.find("IsViewable") == std::string::npos) {
        return wxRect();
    }
    return wxRect(x, y, width, height);
}

std::string text(const wxRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

class DialogPlacementTest : public DialogFixture {
protected:
    void SetUp() override {
        wm = std::make_unique<WindowManager>(lib.dir.path());
        ASSERT_TRUE(wm->ready()) << wm->log();
    }
    void TearDown() override {
        DialogFixture::TearDown();
        wm.reset();
    }
    std::unique_ptr<WindowManager> wm;
};

struct PlacementCase {
    std::string name;
    std::function<wxDialog*(wxWindow* parent)> make;
};

} // namespace

TEST_F(DialogPlacementTest, EachDialogOpensCentredOnTheLibraryWindow) {
    // Away from the screen's centre, so that a dialog centred on the
    // screen, or at its corner, is told apart from one on the window.
    std::unique_ptr<wxFrame> frame(new wxFrame(nullptr, wxID_ANY, "Library", wxPoint(600, 380), wxSize(560, 420)));
    ASSERT_TRUE(showAndWait(frame.get()));
    wxRect library;
    ASSERT_TRUE(pumpUntil([&] {
        library = xGeometry(frame.get());
        return !library.IsEmpty();
    }));
    const std::vector<PlacementCase> cases = {
        {"Sign In", [&](wxWindow* parent) { return new VPSignInDialog(parent, lib.manager); }},
        {"Contact Support", [&](wxWindow* parent) { return new VPSupportRequestDialog(parent, lib.manager); }},
        {"Redeem Code", [&](wxWindow* parent) { return new VPRedeemCodeDialog(parent, lib.manager); }},
        {"About", [&](wxWindow* parent) { return new VellMoviesAboutDialog(parent, lib.manager); }},
    };
    const wxPoint centre(library.x + library.width / 2, library.y + library.height / 2);
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxDialog> dialog(c.make(frame.get()));
        wxRect placed;
        DialogScript run;
        run.then("the dialog is on the screen",
                 // xwininfo only once the dialog is ready: a check that
                 // runs a program on every tick of the script's timer
                 // keeps the loop from ever idling, and the version
                 // check's end, delivered when it idles, never came.
                 [&] {
                     if (!shownAndReady(dialog.get())) {
                         return false;
                     }
                     placed = xGeometry(dialog.get());
                     return !placed.IsEmpty();
                 },
                 [&] { dialog->EndModal(wxID_CANCEL); });
        run.start();
        dialog->ShowModal();
        const wxPoint middle(placed.x + placed.width / 2, placed.y + placed.height / 2);
        // The window manager's frame around either window moves the client
        // areas' centres a few pixels apart.
        EXPECT_LE(std::abs(middle.x - centre.x), 30) << "dialog " << text(placed) << ", library " << text(library);
        EXPECT_LE(std::abs(middle.y - centre.y), 30) << "dialog " << text(placed) << ", library " << text(library);
    }
}
