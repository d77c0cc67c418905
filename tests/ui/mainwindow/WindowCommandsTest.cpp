// The window's own commands on a real library: only a command that has a
// handler is enabled (the account dialogs give theirs), Update Content runs the engine's update, a handler
// set later enables its command, the start-up's update check ends
// without a notice, and the update request's relaunch arguments.
#include "MainWindowFixture.h"

#include "support/ServiceLibrary.h"
#include "support/desktop/WindowTestHelpers.h"

#include "softwareupdate/SUUpdateChecker.h"
#include "ui/mainwindow/WindowCommands.h"

#include <Poco/Delegate.h>

#include <wx/infobar.h>
#include <wx/menu.h>

#include <atomic>

namespace {

class WindowCommandsTest : public MainWindowFixture {};

// Records whether the engine went through its update status.
struct StatusWatch {
    std::atomic<bool> updating{false};
    void changed(const void*, const YEX::ContentManager::Status& status) {
        if (status == YEX::ContentManager::STATUS_UPDATING) {
            updating = true;
        }
    }
};

} // namespace

TEST_F(WindowCommandsTest, OnlyCommandsWithAHandlerAreEnabledAndUpdateContentUpdates) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    wxMenuBar* menus = window->GetMenuBar();

    struct Case {
        int id;
        bool enabled;
    };
    const Case cases[] = {
        // Nobody is signed in: Sign In and Redeem Code open their dialogs
        // (the latter offers to sign in); no shop, no news.
        {ContentList::ID_SIGN_IN, true},         {ContentList::ID_REDEEM_CODE, true},
        {ContentList::ID_UPDATE_CONTENT, true},  {ContentList::ID_SHOP, false},
        {ContentList::ID_NEWS, false},           {wxID_PREFERENCES, true},
        {ContentList::ID_CONTACT_SUPPORT, true}, {wxID_ABOUT, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, menus->FindItem(c.id)) << c.id;
        EXPECT_EQ(c.enabled, menus->IsEnabled(c.id)) << c.id;
    }

    // F5: the engine updates the library, and the window is ready again.
    StatusWatch watch;
    manager.statusChanged += Poco::delegate(&watch, &StatusWatch::changed);
    command(window, ContentList::ID_UPDATE_CONTENT);
    EXPECT_TRUE(QeraTest::pumpUntil([&] {
        return watch.updating && manager.getStatus() == YEX::ContentManager::STATUS_READY;
    }));
    manager.statusChanged -= Poco::delegate(&watch, &StatusWatch::changed);

    // Without its handler a command is disabled; a handler set later
    // enables it when the window's state allows it, and runs.
    window->GetCommands().setHandler(ContentList::ID_SIGN_IN, WindowCommands::Handler());
    window->UpdateContentCommands();
    EXPECT_FALSE(menus->IsEnabled(ContentList::ID_SIGN_IN));
    int signIns = 0;
    window->GetCommands().setHandler(ContentList::ID_SIGN_IN, [&signIns] { ++signIns; });
    window->UpdateContentCommands();
    EXPECT_TRUE(menus->IsEnabled(ContentList::ID_SIGN_IN));
    command(window, ContentList::ID_SIGN_IN);
    EXPECT_EQ(1, signIns);
    // A command without a handler does nothing even when sent.
    window->GetCommands().setHandler(ContentList::ID_SIGN_IN, WindowCommands::Handler());
    command(window, ContentList::ID_SIGN_IN);
    EXPECT_EQ(1, signIns);

    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(WindowCommandsTest, TheStartUpUpdateCheckEndsWithoutANotice) {
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    SUUpdateChecker* checker = window->GetUpdateChecker();
    if (checker == nullptr) {
        GTEST_SKIP() << "no update settings in the build";
    }
    // The build's settings name no update service: no check starts at
    // readiness, the checker stays idle.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return checker->GetStatus() == SUUpdateChecker::SU_UPDATE_IDLE; }));
    QeraTest::pumpEvents();
    // The bar may ask for a sign-in; it shows no update error.
    EXPECT_NE(YEX::UserAction::ACTION_CLOUD_UPDATE_FAILED, window->GetInfoBarActionType());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Each update request with a content disc open names the disc once for the
// relaunch, however often the user asks.
TEST_F(WindowCommandsTest, TheRelaunchNamesTheOpenContentDiscOnceHoweverOftenAnUpdateIsAskedFor) {
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    SUUpdateChecker* checker = window->GetUpdateChecker();
    if (checker == nullptr) {
        GTEST_SKIP() << "no update settings in the build";
    }
    // A disc whose one title asks for no action: nothing else happens.
    const std::string disc = _dir.file("disc one");
    Poco::File(disc).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), disc + "/Album.vellaudio", {{"VellAudio.xml", QeraTest::audioXml("1")}},
                        false);
    QeraTest::writeFile(disc + "/album.vlli", "<MetaVellDVD><VersionNeeded>1</VersionNeeded><Action>download"
                                              "</Action><VellUrl>Album.vellaudio</VellUrl></MetaVellDVD>");
    window->setContentDiscPath(wxString::FromUTF8(disc));
    // Each request ends in the error box of a check without a service.
    DialogRecorder dialogs;
    for (int request = 0; request < 3; ++request) {
        window->DoSoftwareUpdate(false);
        QeraTest::pumpEvents();
    }
    EXPECT_EQ(1u, checker->m_relaunchArguments.size());
    ASSERT_FALSE(checker->m_relaunchArguments.empty());
    EXPECT_EQ("-contentdisc:" + disc, checker->m_relaunchArguments[0].utf8_string());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Sign In and Redeem Code close the notice that offered them; Sign In
// opens its dialog only without a login that the service accepts.
TEST_F(WindowCommandsTest, SignInAndRedeemCodeCloseTheNoticeAndSignInAsksOnlyWithoutAnAcceptedLogin) {
    QeraTest::ServiceLibrary lib(false);
    DialogRecorder dialogs; // every dialog answered Cancel
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, lib.manager);
    ASSERT_TRUE(QeraTest::showAndWait(window));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
    wxInfoBar* bar = window->GetInfoBar();
    auto run = [&](int id) {
        dialogs.shown.clear();
        window->showInfoBarMessage(YEX::UserAction(YEX::UserAction::ACTION_SIGNIN_REQUIRED, "", ""));
        QeraTest::pumpEvents();
        EXPECT_TRUE(bar->IsShown());
        command(window, id);
        EXPECT_TRUE(QeraTest::pumpUntil([&] { return !bar->IsShown(); })) << id;
        std::vector<std::string> captions;
        for (const auto& shown : dialogs.shown) {
            captions.push_back(shown.caption);
        }
        return captions;
    };
    EXPECT_EQ(run(ContentList::ID_SIGN_IN), std::vector<std::string>{"Sign In"}) << "nobody signed in";
    EXPECT_EQ(run(ContentList::ID_REDEEM_CODE), std::vector<std::string>{"Redeem Code"});
    lib.signIn();
    ASSERT_EQ(YEX::ContentManager::CLOUD_AVAILABLE, lib.manager.getCloudStatus());
    EXPECT_EQ(run(ContentList::ID_SIGN_IN), std::vector<std::string>()) << "an accepted login";
    lib.manager.setCloudStatus(YEX::ContentManager::CLOUD_REJECTED);
    EXPECT_EQ(run(ContentList::ID_SIGN_IN), std::vector<std::string>{"Sign In"}) << "a refused login";
    // Contact Support opens its dialog, signed in or not.
    dialogs.shown.clear();
    command(window, ContentList::ID_CONTACT_SUPPORT);
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Contact Support", dialogs.shown[0].caption);
    delete window;
}
