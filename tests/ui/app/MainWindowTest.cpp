// Requests and the main window's life, in process: the library window over
// a content manager in a folder of the test.
#include "ui/app/EngineConfiguration.h"
#include "ui/app/VellMoviesApp.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include "support/PackageFixtures.h"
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

TEST_F(MainWindowTest, RequestsWaitForTheLibraryGoToTheWindowWhileItLivesAndAreHeldAfterIt) {
    QeraTest::LogCapture log;
    // Requests that open no dialog: a download of a stored audio collection
    // (nothing to do once ready) and a disc whose title asks for no action.
    const std::string file = _dir.file("a;b.vellaudio");
    QeraTest::pythonZip(_dir.file("work"), file, {{"VellAudio.xml", QeraTest::audioXml("1")}}, false);
    const std::string disc = _dir.file("DISC");
    Poco::File(disc).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), disc + "/Album.vellaudio", {{"VellAudio.xml", QeraTest::audioXml("1")}},
                        false);
    QeraTest::writeFile(disc + "/album.vlli", "<MetaVellDVD><VersionNeeded>1</VersionNeeded><Action>download"
                                              "</Action><VellUrl>Album.vellaudio</VellUrl></MetaVellDVD>");
    VellMoviesContentList* frame = new VellMoviesContentList(nullptr, wxGetApp().contentManager());
    wxGetApp().setMainWindow(frame);
    // Before the library is ready the window parks the requests.
    wxGetApp().executeLocalFileAction("download", wxString::FromUTF8(file));
    EXPECT_EQ("", wxGetApp().pendingAction());
    // A disc path travels as an event queued on the application.
    wxGetApp().openContentDiscPath(wxString::FromUTF8(disc));
    EXPECT_FALSE(log.contains(wxLOG_Info, "Content disc"));

    // The library starts with the window; the parked requests are carried
    // out when it is ready, the disc first.
    EXPECT_TRUE(QeraTest::waitUntil(
        [&] {
            wxTheApp->ProcessPendingEvents();
            return log.contains(wxLOG_Info, "The library is ready");
        },
        60000));
    EXPECT_TRUE(log.contains(wxLOG_Info, "Content disc: \"" + disc + "\""));
    EXPECT_TRUE(log.contains(wxLOG_Info, "Local file action \"download\" on \"" + file + "\""));

    delete frame;
    EXPECT_EQ(nullptr, wxGetApp().mainWindow());
    // After the window went, a request is held instead of reaching it.
    wxGetApp().executeLocalFileAction("play", "/m/later.zip");
    EXPECT_EQ("play", wxGetApp().pendingAction());
    EXPECT_EQ("/m/later.zip", wxGetApp().pendingFile());
    wxGetApp().openContentDiscPath("/media/LATER");
    EXPECT_EQ("/media/LATER", wxGetApp().pendingContentDiscPath());
}
