// Requests and the main window's life, in process: the plain frame in the
// main window's place, over a content manager in a folder of the test.
#include "ui/app/EngineConfiguration.h"
#include "ui/app/StandInMainFrame.h"
#include "ui/app/VellMoviesApp.h"

#include "support/TestSupport.h"
#include "support/desktop/LogCapture.h"

#include "library/shop/ShopItemVendorWeb.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QeraTest::writeFile(_dir.file("settings.conf"), "");
        wxFileConfig config("QERA Player", "", _dir.file("settings.conf"), "", wxCONFIG_USE_LOCAL_FILE);
        EngineConfiguration::InitContentManager(config, wxGetApp().contentManager(),
                                                AppFolders::below(_dir.file("data"), _dir.path(), _dir.path()),
                                                &_vendor);
    }

    QeraTest::TempDir _dir;
    YEX::ShopItemVendorWeb _vendor;
};

} // namespace

TEST_F(MainWindowTest, RequestsGoToTheWindowWhileItLivesAndAreHeldAfterIt) {
    QeraTest::LogCapture log;
    StandInMainFrame* frame = new StandInMainFrame(nullptr, wxGetApp().contentManager());
    wxGetApp().setMainWindow(frame);
    wxGetApp().executeLocalFileAction("export", "/m/a;b.zip");
    EXPECT_TRUE(log.contains(wxLOG_Info, "Local file action \"export\" on \"/m/a;b.zip\""));
    EXPECT_EQ("", wxGetApp().pendingAction());
    // A disc path travels as an event queued on the application.
    wxGetApp().openContentDiscPath("/media/DISC");
    EXPECT_FALSE(log.contains(wxLOG_Info, "Content disc"));
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(log.contains(wxLOG_Info, "Content disc: \"/media/DISC\""));

    // The library starts with the window; wait until it is ready.
    EXPECT_TRUE(QeraTest::waitUntil(
        [] {
            wxTheApp->ProcessPendingEvents();
            return wxGetApp().contentManager().getStatus() == YEX::ContentManager::STATUS_READY;
        },
        60000));
    EXPECT_TRUE(QeraTest::waitUntil(
        [&] {
            wxTheApp->ProcessPendingEvents();
            return log.contains(wxLOG_Info, "The library is ready");
        },
        60000));

    delete frame;
    EXPECT_EQ(nullptr, wxGetApp().mainWindow());
    // After the window went, a request is held instead of reaching it.
    wxGetApp().executeLocalFileAction("play", "/m/later.zip");
    EXPECT_EQ("play", wxGetApp().pendingAction());
    EXPECT_EQ("/m/later.zip", wxGetApp().pendingFile());
    wxGetApp().openContentDiscPath("/media/LATER");
    EXPECT_EQ("/media/LATER", wxGetApp().pendingContentDiscPath());
}
