// The item action of the main window on a real library: which actions may
// start over an active one (with the refusal's words), and the Download
// command, which suspends a running download and otherwise prepares a
// download action that leaves the window usable once ready; what Export,
// Copy and Burn tell the user, and the notices and status messages that
// wait for or go to the preparation, and the required update that cancels
// it.
#include "MainWindowFixture.h"
#include "support/NginxServer.h"
#include "support/SilentServer.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "net/Download.h"
#include "net/NetworkSettings.h"
#include "ui/mainwindow/ItemCommandTable.h"

#include <wx/infobar.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

typedef YEX::ContentItemData D;

class ItemActionTest : public MainWindowFixture {};

// The network time-outs a day long while it lives, the previous ones after.
class DayLongTimeOuts {
public:
    DayLongTimeOuts() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        _connect = settings.connectTimeout;
        _receive = settings.receiveTimeout;
        settings.connectTimeout = settings.receiveTimeout = Poco::Timespan(24 * Poco::Timespan::HOURS);
    }
    ~DayLongTimeOuts() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.connectTimeout = _connect;
        settings.receiveTimeout = _receive;
    }
    DayLongTimeOuts(const DayLongTimeOuts&) = delete;
    DayLongTimeOuts& operator=(const DayLongTimeOuts&) = delete;

private:
    Poco::Timespan _connect;
    Poco::Timespan _receive;
};

} // namespace

// An action is started and, before any of its statuses is applied, a new
// one is asked for. Burn and Export refuse with the message; Play is
// stopped; Download and Copy are left to be replaced. Every started action
// then runs to its end and leaves the window usable.
TEST_F(ItemActionTest, ANewActionIsRefusedOnlyWhileABurnOrExportRuns) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    window->GetItemList()->setSelectedItem(rowTitled(window->GetItemList(), "Alpha"), true);

    struct Case {
        D::AccessType active;
        D::AccessType next;
        bool allowed;
        bool activeKept;
        const char* message;
    };
    const Case cases[] = {
        {D::ACCESS_EXPORT, D::ACCESS_PLAY, false, true, "Export needs to be finished before starting play."},
        {D::ACCESS_BURN, D::ACCESS_DOWNLOAD, false, true, "Burn needs to be finished before starting unknown."},
        {D::ACCESS_EXPORT, D::ACCESS_COPY, false, true, "Export needs to be finished before starting copy."},
        {D::ACCESS_PLAY, D::ACCESS_EXPORT, true, false, ""},
        {D::ACCESS_DOWNLOAD, D::ACCESS_PLAY, true, true, ""},
        {D::ACCESS_COPY, D::ACCESS_BURN, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message[0] != '\0' ? c.message : VellMoviesContentList::actionToString(c.active).utf8_string());
        dialogs.shown.clear();
        window->startItemAction(c.active);
        EXPECT_FALSE(window->IsEnabled());
        EXPECT_TRUE(wxIsBusy());
        YEX::ContentItemData* active = window->GetItemAction();
        ASSERT_NE(nullptr, active);
        EXPECT_EQ(c.active, active->getAccessType());

        EXPECT_EQ(c.allowed, window->isNewActionAllowed(c.next));
        EXPECT_EQ(c.activeKept ? active : nullptr, window->GetItemAction());
        if (c.message[0] != '\0') {
            ASSERT_EQ(1u, dialogs.shown.size());
            EXPECT_EQ("Error", dialogs.shown[0].caption);
            EXPECT_EQ(c.message, dialogs.shown[0].message);
            EXPECT_EQ(wxOK | wxICON_WARNING, dialogs.shown[0].style & (wxOK | wxCANCEL | wxICON_MASK));
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            // As the command goes on: the new action takes the old one's place.
            window->startItemAction(c.next);
            ASSERT_NE(nullptr, window->GetItemAction());
            EXPECT_EQ(c.next, window->GetItemAction()->getAccessType());
        }
        // The complete title is ready at once; only a Download action stays.
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled(); }));
        EXPECT_FALSE(wxIsBusy());
        EXPECT_TRUE(window->GetStatusMessage().empty()) << window->GetStatusMessage();
        const D::AccessType last = c.allowed ? c.next : c.active;
        if (last == D::ACCESS_DOWNLOAD) {
            ASSERT_NE(nullptr, window->GetItemAction());
            EXPECT_EQ(D::STATUS_READY, window->GetItemAction()->getStatus());
            window->stopPlayback();
        }
        EXPECT_EQ(nullptr, window->GetItemAction());
    }
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// A title served by nginx at a limited rate: the Download command on the
// running download suspends it; on the suspended one it starts a download
// action, which leaves the window usable once ready while the action stays
// and the download runs on.
TEST_F(ItemActionTest, TheDownloadCommandStartsADownloadActionOrSuspendsTheRunningDownload) {
    if (!QeraTest::NginxServer::available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    Poco::File(_dir.file("www/slow")).createDirectories();
    Poco::File(_dir.file("nginx")).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), _dir.file("www/slow/Slow.vellpackage"),
                        {{"VellPackage.xml", QeraTest::packageXml("1")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Slow", "2020", "Ann", "")},
                         {"CONTENT/data.bin", std::string(4 * 1024 * 1024, 'x')}},
                        false);
    QeraTest::NginxServer::Options options;
    options.root = _dir.file("www");
    options.serverConfig = "location /slow/ { limit_rate 64k; }\n";
    QeraTest::NginxServer nginx(_dir.file("nginx"), options);

    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    YEX::ContentItem* slow =
        manager.requestItemForURL(YEX::URI(nginx.url("/slow/Slow.vellpackage")), "", "", false, true);
    ASSERT_NE(nullptr, slow);
    // Selected while its download has never run: the pane shows the item
    // without a size instead of waiting on this thread for a size that only
    // a running download learns.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemList()->GetRowCount() == 1; }));
    window->GetItemList()->setSelectedItem(slow, true);
    const std::vector<std::string> shown = properties(window);
    EXPECT_EQ(0, std::count_if(shown.begin(), shown.end(),
                               [](const std::string& row) { return row.rfind("Size:", 0) == 0; }))
        << "a size before the download ran";
    EXPECT_FALSE(shown.empty());

    slow->startDownload();
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return window->GetItemList()->GetRowCount() == 1 &&
               slow->getDownload()->status() == YEX::Download::STATUS_DOWNLOADING;
    }));
    window->GetItemList()->setSelectedItem(slow, true);

    // Running: the command suspends it, and no action starts.
    command(window, ItemCommandTable::ID_SUSPEND);
    ASSERT_TRUE(QeraTest::pumpUntil(
        [&] { return slow->getDownload()->status() == YEX::Download::STATUS_SUSPENDED; }));
    EXPECT_EQ(nullptr, window->GetItemAction());
    EXPECT_TRUE(window->IsEnabled());

    // Suspended: a download action resumes it and stays after its ready.
    command(window, ItemCommandTable::ID_SUSPEND);
    ASSERT_NE(nullptr, window->GetItemAction());
    EXPECT_EQ(D::ACCESS_DOWNLOAD, window->GetItemAction()->getAccessType());
    EXPECT_FALSE(window->IsEnabled());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled(); }));
    ASSERT_NE(nullptr, window->GetItemAction());
    EXPECT_EQ(D::STATUS_READY, window->GetItemAction()->getStatus());
    EXPECT_EQ(YEX::Download::STATUS_DOWNLOADING, slow->getDownload()->status());
    EXPECT_TRUE(dialogs.shown.empty());

    // Suspended and resumed once more: the new action replaces the old one.
    YEX::ContentItemData* first = window->GetItemAction();
    command(window, ItemCommandTable::ID_SUSPEND);
    ASSERT_TRUE(QeraTest::pumpUntil(
        [&] { return slow->getDownload()->status() == YEX::Download::STATUS_SUSPENDED; }));
    EXPECT_EQ(first, window->GetItemAction());
    command(window, ItemCommandTable::ID_SUSPEND);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled(); }));
    ASSERT_NE(nullptr, window->GetItemAction());
    EXPECT_EQ(D::STATUS_READY, window->GetItemAction()->getStatus());
    EXPECT_EQ(YEX::Download::STATUS_DOWNLOADING, slow->getDownload()->status());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Export and Burn of a title that no folder export takes (a movie package)
// end their action once it is ready, with the reason in the error log, and
// free the window; Copy asks for a device, and a cancelled search ends the
// action without an error.
TEST_F(ItemActionTest, ExportsThatCannotRunEndTheActionWithTheirReason) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    DialogRecorder dialogs;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    window->GetItemList()->setSelectedItem(rowTitled(window->GetItemList(), "Alpha"), true);
    const struct {
        D::AccessType type;
        const char* message;
    } cases[] = {
        {D::ACCESS_EXPORT, "Export for this file is not supported."},
        {D::ACCESS_BURN, "Export for this file is not supported."},
    };
    for (const auto& c : cases) {
        log.records.clear();
        window->startItemAction(c.type);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemAction() == nullptr && window->IsEnabled(); }))
            << c.message;
        EXPECT_TRUE(log.contains(wxLOG_Error, c.message)) << c.message;
        // The window takes a new action at once.
        EXPECT_TRUE(window->isNewActionAllowed(D::ACCESS_PLAY));
    }
    EXPECT_TRUE(dialogs.shown.empty());
    log.records.clear();
    window->startItemAction(D::ACCESS_COPY);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemAction() == nullptr && window->IsEnabled(); }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "Copy to Device");
    for (const auto& record : log.records)
        EXPECT_NE(record.level, wxLOG_Error) << record.text;
    EXPECT_TRUE(window->isNewActionAllowed(D::ACCESS_PLAY));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// The title's Rate and Share command opens the dialog for the selected
// title, without "Do not ask me again" (that comes only after playback).
TEST_F(ItemActionTest, RateAndShareOpensForTheSelectedTitleWithoutTheDoNotAskTick) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    window->GetItemList()->setSelectedItem(rowTitled(window->GetItemList(), "Alpha"), true);
    command(window, ItemCommandTable::ID_FEEDBACK);
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Rate and Share", dialogs.shown[0].caption);
    EXPECT_EQ(std::vector<std::string>(), dialogs.shown[0].checkBoxes);
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// The sign-in notice is passed over while any item action is active, not
// only while a title plays: here a Download action that stays once ready.
TEST_F(ItemActionTest, TheSignInNoticeWaitsWhileAnyItemActionIsActive) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    window->GetItemList()->setSelectedItem(rowTitled(window->GetItemList(), "Alpha"), true);
    window->startItemAction(D::ACCESS_DOWNLOAD);
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return window->IsEnabled() && window->GetItemAction() != nullptr &&
               window->GetItemAction()->getStatus() == D::STATUS_READY;
    }));
    const YEX::UserAction signIn(YEX::UserAction::ACTION_SIGNIN_REQUIRED, "", "");
    window->showInfoBarMessage(signIn);
    QeraTest::pumpEvents();
    EXPECT_FALSE(window->GetInfoBar()->IsShown());

    window->stopPlayback();
    ASSERT_EQ(nullptr, window->GetItemAction());
    window->showInfoBarMessage(signIn);
    EXPECT_TRUE(QeraTest::pumpUntil([&] { return window->GetInfoBar()->IsShown(); }));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// A status message of the sync kind, like one of the activity kind, goes to
// the preparation display while that is shown, not to the status line.
TEST_F(ItemActionTest, ASyncStatusMessageGoesToThePreparationDisplayWhileItIsShown) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* item = rowTitled(window->GetItemList(), "Alpha");
    ASSERT_NE(nullptr, item);
    const wxString before = window->GetStatusText()->GetLabel();
    window->AddPrepareItemStatusCtrls(window->GetVideoPanel(), item);
    ASSERT_NE(nullptr, window->GetPrepareStatusText());
    window->setStatusMessage(VellMoviesContentList::STATUS_SYNC, "Updating content...");
    EXPECT_EQ("Updating content...", window->GetPrepareStatusText()->GetLabel().utf8_string());
    EXPECT_EQ(before, window->GetStatusText()->GetLabel());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// A required software update, announced by the engine while a title is
// being prepared, cancels the preparation: the window is usable again at
// once and asks the user to update, instead of waiting for what cannot
// finish. The preparation is held by a server that accepts and never answers; the
// time-outs are a day long, so only the cancel can end it.
TEST_F(ItemActionTest, ARequiredSoftwareUpdateCancelsThePreparationInProgress) {
    QeraTest::SilentServer silent;
    const DayLongTimeOuts timeOuts;
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    YEX::ContentItem* held =
        manager.requestItemForURL(YEX::URI(silent.url("/held/Held.vellmobile")), "", "", false, true);
    ASSERT_NE(nullptr, held);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemList()->GetRowCount() == 1; }));
    window->GetItemList()->setSelectedItem(held, true);
    window->startItemAction(D::ACCESS_PLAY);
    ASSERT_NE(nullptr, window->GetItemAction());
    ASSERT_TRUE(silent.waitForConnections(1));
    EXPECT_FALSE(window->IsEnabled());

    manager.requestUserAction(YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED, "", "Update now");
    EXPECT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled() && window->GetItemAction() == nullptr; }))
        << "the preparation went on";
    EXPECT_TRUE(silent.clientEnded(0));
    // The cancelled action asks the user to update, in place of the notice.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !dialogs.shown.empty(); }));
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Information", dialogs.shown[0].caption);
    EXPECT_EQ("A newer player version is required to access online features", dialogs.shown[0].message);
    EXPECT_EQ("Update", dialogs.shown[0].okLabel);
    EXPECT_FALSE(window->GetInfoBar()->IsShown());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
