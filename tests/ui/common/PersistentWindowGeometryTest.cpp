// A window's saved geometry against the real X server: the user sizes the
// window and closes it before the program has laid it out again (a busy
// program handles the window manager's configure event and the close in
// one turn of its event loop). The size saved is the one the user gave.
#include "ui/common/PersistentWindowGeometry.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/frame.h>

#include <memory>
#include <string>

namespace {

// The X window's size as the X server has it.
std::string serverSize(const std::string& xid) {
    return QeraTest::runShell("xwininfo -id " + xid +
                              " | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w \"x\" h}'")
        .output;
}

} // namespace

TEST(PersistentWindowGeometryTest, AWindowClosedBeforeItsLayoutAfterTheUserSizedItSavesTheNewSize) {
    QeraTest::TempDir dir;
    std::unique_ptr<wxConfigBase> previous(wxConfigBase::Set(
        new wxFileConfig("QERA Player", "", dir.file("settings.conf"), "", wxCONFIG_USE_LOCAL_FILE)));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Sized", wxPoint(40, 40), wxSize(400, 300));
    frame->SetName("Sized");
    PersistentWindowGeometry::RegisterAndRestore(frame);
    ASSERT_TRUE(QeraTest::showAndWait(frame));
    QeraTest::pumpEvents();
    // The window's own X window (the test's title is the only one of its
    // name on the display).
    const QeraTest::CommandResult found = QeraTest::runShell("xdotool search --name '^Sized$' | head -1");
    const std::string xid = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(xid.empty());

    // The user's size, through the X server (xdotool returns once the
    // server has the window at that size); the program runs none of its
    // event loop meanwhile.
    ASSERT_EQ(0, QeraTest::runShell("xdotool windowsize --sync " + xid + " 520 380").exitCode);
    ASSERT_EQ("520x380\n", serverSize(xid));
    // Its events handled, the configure event among them, and nothing else
    // of the loop: GTK's layout, which runs at a lower priority, has not.
    while (GdkEvent* event = gdk_event_get()) {
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    ASSERT_EQ(520, gdk_window_get_width(gtk_widget_get_window(frame->GetHandle())));
    PersistentWindowGeometry::SaveNow(frame);
    long savedWidth = 0;
    long savedHeight = 0;
    wxConfigBase::Get()->Read("Persistent_Options/Window/Sized/w", &savedWidth);
    wxConfigBase::Get()->Read("Persistent_Options/Window/Sized/h", &savedHeight);

    // What the toolkit takes the window's size to be once its loop has run.
    QeraTest::pumpUntil([&] { return frame->GetClientSize() == wxSize(520, 380); });
    EXPECT_EQ(frame->GetClientSize(), wxSize(520, 380));
    EXPECT_EQ(frame->GetSize().x, savedWidth);
    EXPECT_EQ(frame->GetSize().y, savedHeight);
    frame->Destroy();
    QeraTest::pumpEvents();
    delete wxConfigBase::Set(previous.release());
}
