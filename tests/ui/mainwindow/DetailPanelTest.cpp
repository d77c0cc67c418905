// The detail pane, the command links, the info bar and the removal
// commands of the main window on a real library: the description in the
// web view with its links, hiding, removing and deleting checked on the
// disk and in the database, notices in the GTK info bar, and a download
// problem whose Retry restarts the item it names.
#include "MainWindowFixture.h"

#include "support/NginxServer.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/dialogs/ShownText.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/mainwindow/InfoBarNotice.h"
#include "ui/mainwindow/WindowCommands.h"

#include "library/WebCache.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "net/Download.h"
#include "softwareupdate/SUUpdateChecker.h"

#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/infobar.h>
#include <wx/statbmp.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

class DetailPanelTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {
        MainWindowFixture::SetUpTestSuite();
        // WebKit's compositing does not run on the virtual X server.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    }

    void SetUp() override {
        MainWindowFixture::SetUp();
        ExternalBrowser::SetLauncher([this](const wxString& url) {
            _browsed.push_back(url.utf8_string());
            return true;
        });
    }

    void TearDown() override {
        ExternalBrowser::SetLauncher(ExternalBrowser::Launcher());
        MainWindowFixture::TearDown();
    }

    // Selects the item as the user's click in the list does.
    static void select(VellMoviesContentList* window, YEX::ContentItem* item) {
        window->GetItemList()->setSelectedItem(item, true);
    }

    // The command links top to bottom; "|" for the space.
    static std::vector<std::string> links(VellMoviesContentList* window) {
        std::vector<std::string> texts;
        for (wxSizerItem* item : window->GetActionSizer()->GetChildren()) {
            if (item->IsSpacer()) {
                texts.push_back("|");
            } else if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(item->GetWindow())) {
                texts.push_back(link->GetLabel().utf8_string());
            }
        }
        return texts;
    }

    // Clicks the command link of that text as the user does.
    static void click(VellMoviesContentList* window, const std::string& text) {
        for (wxSizerItem* item : window->GetActionSizer()->GetChildren()) {
            auto* link = dynamic_cast<wxHyperlinkCtrl*>(item->GetWindow());
            if (link != nullptr && link->GetLabel().utf8_string() == text) {
                wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
                link->HandleWindowEvent(event);
                return;
            }
        }
        ADD_FAILURE() << "no link " << text;
    }

    // The labels of the GTK info bar's visible buttons, left to right: the
    // children packed at the start in their order, then those packed at
    // the end from the last to the first.
    static std::vector<std::string> barButtons(wxInfoBar* bar) {
        std::vector<std::string> start;
        std::vector<std::string> end;
        GtkWidget* area = gtk_info_bar_get_action_area(GTK_INFO_BAR(bar->GetHandle()));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* child = children; child != nullptr; child = child->next) {
            if (GTK_IS_BUTTON(child->data) && gtk_widget_get_visible(GTK_WIDGET(child->data))) {
                GtkPackType pack = GTK_PACK_START;
                gtk_container_child_get(GTK_CONTAINER(area), GTK_WIDGET(child->data), "pack-type", &pack, nullptr);
                (pack == GTK_PACK_START ? start : end).push_back(gtk_button_get_label(GTK_BUTTON(child->data)));
            }
        }
        g_list_free(children);
        start.insert(start.end(), end.rbegin(), end.rend());
        return start;
    }

    // Whether the bar's visible button of that label can be pressed.
    static bool barButtonSensitive(wxInfoBar* bar, const std::string& label) {
        bool sensitive = false;
        GtkWidget* area = gtk_info_bar_get_action_area(GTK_INFO_BAR(bar->GetHandle()));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* child = children; child != nullptr; child = child->next) {
            if (GTK_IS_BUTTON(child->data) && gtk_widget_get_visible(GTK_WIDGET(child->data)) &&
                label == gtk_button_get_label(GTK_BUTTON(child->data))) {
                sensitive = gtk_widget_get_sensitive(GTK_WIDGET(child->data));
            }
        }
        g_list_free(children);
        return sensitive;
    }

    // The text of the GTK info bar's message.
    static std::string barMessage(wxInfoBar* bar) {
        std::string text;
        GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar->GetHandle()));
        GList* children = gtk_container_get_children(GTK_CONTAINER(content));
        for (GList* child = children; child != nullptr; child = child->next) {
            if (GTK_IS_LABEL(child->data)) {
                text = gtk_label_get_text(GTK_LABEL(child->data));
            }
        }
        g_list_free(children);
        return text;
    }

    // A button of the bar pressed as GTK reports it.
    static void pressBarButton(wxInfoBar* bar, int id) { gtk_info_bar_response(GTK_INFO_BAR(bar->GetHandle()), id); }

    static std::string ls(const std::string& folder) {
        // The web cache's database lives there too.
        return QeraTest::runShell("ls -1 " + QeraTest::shellQuote(folder) + " | grep -v '^vp_thumbs'").output;
    }

    std::string database() { return _dir.file("status") + "/content.db"; }

    std::vector<std::string> _browsed;
};

// Runs a script in the description view and returns its result.
std::string run(wxWebView* view, const std::string& script) {
    wxString result;
    EXPECT_TRUE(view->RunScript(wxString::FromUTF8(script), &result)) << script;
    return result.utf8_string();
}

} // namespace

TEST_F(DetailPanelTest, PanelShowsTheSelectedItemAndItsDescriptionSendsOnlyWebLinksToTheBrowser) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    movie("Bravo.vellmobile", "Bravo", "2001", "Bob");
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 2);
    ContentItemsListBox* list = window->GetItemList();
    window->setStatusMessage(VellMoviesContentList::STATUS_CLEAR, wxString());

    // No selection: nothing but "Status -", no links, no description.
    list->setSelectedItem(nullptr, true);
    EXPECT_EQ("", window->GetTitleText()->GetLabel().utf8_string());
    EXPECT_EQ("", window->GetTypeLabel()->GetLabel().utf8_string());
    EXPECT_FALSE(window->GetCoverBitmap()->GetBitmap().IsOk());
    EXPECT_EQ((std::vector<std::string>{"Status: -"}), properties(window));
    EXPECT_EQ((std::vector<std::string>{"|"}), links(window));
    EXPECT_FALSE(window->GetPlayButton()->IsEnabled());
    EXPECT_FALSE(window->GetDescriptionLabel()->IsShown());
    // No description has been shown: the window has made no web view.
    EXPECT_EQ(nullptr, window->GetDescriptionView());

    // A local movie package: its kind, state, size and links.
    YEX::ContentItem* alpha = rowTitled(list, "Alpha");
    ASSERT_NE(nullptr, alpha);
    alpha->setSummary("<p>A <b>bold</b> film. <a id=\"web\" href=\"https://example.org/alpha\">More</a> "
                      "<a id=\"mail\" href=\"mailto:someone@example.org\">Write</a></p>");
    select(window, alpha);
    EXPECT_EQ("Alpha", window->GetTitleText()->GetLabel().utf8_string());
    EXPECT_EQ("HD Video", window->GetTypeLabel()->GetLabel().utf8_string());
    const std::string size =
        wxFileName::GetHumanReadableSize(wxULongLong(Poco::File(_contentPath + "/Alpha.vellmobile").getSize()), "-",
                                         2, wxSIZE_CONV_SI)
            .utf8_string();
    EXPECT_EQ((std::vector<std::string>{"Status: Available offline", "Size: " + size}), properties(window));
    EXPECT_EQ((std::vector<std::string>{"Play", "Copy to device", "Export", "|", "Delete"}), links(window));
    EXPECT_TRUE(window->GetPlayButton()->IsEnabled());
    EXPECT_TRUE(window->GetDescriptionLabel()->IsShown());
    ASSERT_NE(nullptr, window->GetDescriptionView());
    ASSERT_TRUE(window->GetDescriptionView()->IsShown());
    // Below the label, across the pane.
    EXPECT_GT(window->GetDescriptionView()->GetPosition().y, window->GetDescriptionLabel()->GetPosition().y);
    EXPECT_GT(window->GetDescriptionView()->GetSize().x, window->GetDescriptionLabel()->GetSize().x);

    // The description loads (the page itself is followed) ...
    wxWebView* view = window->GetDescriptionView();
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return !view->IsBusy() &&
               run(view, "document.body ? document.body.innerText : ''").find("bold film") != std::string::npos;
    }));
    // ... an https link goes to the browser and the description stays
    // (window.open is not tried: this WebKit asserts on a new window
    // without features, in its own code) ...
    run(view, "document.getElementById('web').click(); 'clicked'");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !_browsed.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"https://example.org/alpha"}), _browsed);
    // ... while a mail link and a file address are refused, in the view
    // and outside it.
    run(view, "document.getElementById('mail').click(); 'clicked'");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return log.contains(wxLOG_Warning, "mailto:someone@example.org"); }));
    // (WebKit itself keeps the page's script from loading a file, so the
    // file address comes as a load of the view.)
    view->LoadURL("file:///etc/hostname");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return log.contains(wxLOG_Warning, "file:///etc/hostname"); }));
    QeraTest::pumpEvents();
    EXPECT_EQ(1u, _browsed.size());
    EXPECT_NE(std::string::npos, run(view, "document.body.innerText").find("bold film"));
    EXPECT_EQ("about:blank", run(view, "window.location.href"));

    // A cover in the web cache shows once the pane is refreshed.
    wxImage image(40, 20);
    image.SetRGB(wxRect(0, 0, 40, 20), 10, 200, 10);
    const std::string coverPath = _dir.file("cover.png");
    ASSERT_TRUE(image.SaveFile(coverPath, wxBITMAP_TYPE_PNG));
    const std::string coverURL = manager.webCache()->localFileURL(coverPath);
    ASSERT_FALSE(manager.webCache()->requestData(coverURL).empty());
    alpha->setThumbURL(coverURL);
    window->UpdateItemCommands();
    ASSERT_TRUE(window->GetCoverBitmap()->GetBitmap().IsOk());
    const int side = window->ConvertDialogToPixels(wxSize(72, 0)).x;
    EXPECT_EQ(side, window->GetCoverBitmap()->GetBitmap().GetScaledWidth());

    // Another item without a description hides it; its play command starts
    // a Play action on it.
    DialogRecorder dialogs;
    select(window, rowTitled(list, "Bravo"));
    EXPECT_EQ("Bravo", window->GetTitleText()->GetLabel().utf8_string());
    EXPECT_FALSE(window->GetDescriptionView()->IsShown());
    EXPECT_FALSE(window->GetCoverBitmap()->GetBitmap().IsOk());
    click(window, "Play");
    ASSERT_NE(nullptr, window->GetItemAction());
    EXPECT_EQ(YEX::ContentItemData::ACCESS_PLAY, window->GetItemAction()->getAccessType());
    EXPECT_EQ(rowTitled(list, "Bravo"), window->GetItemAction()->getItem());
    EXPECT_TRUE(dialogs.shown.empty());
    window->stopPlayback();
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(DetailPanelTest, DeleteRemoveHideAndUnhideAskWithNoAsDefaultAndChangeTheDiskAndTheLibrary) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    movie("Bravo.vellmobile", "Bravo", "2001", "Bob");
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 2);
    QeraTest::writeFile(_contentPath + "/Alpha.vellmobile.fmd", "metadata");
    QeraTest::writeFile(_contentPath + "/Bravo.vellmobile.fmd", "metadata");
    ContentItemsListBox* list = window->GetItemList();
    window->setStatusMessage(VellMoviesContentList::STATUS_CLEAR, wxString());
    ASSERT_EQ("Alpha.vellmobile\nAlpha.vellmobile.fmd\nBravo.vellmobile\nBravo.vellmobile.fmd\n", ls(_contentPath));

    // A title only on this computer: "Delete". No keeps everything.
    YEX::ContentItem* alpha = rowTitled(list, "Alpha");
    const std::string alphaId = alpha->getContentId();
    select(window, alpha);
    dialogs.answers = {wxID_NO};
    click(window, "Delete");
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Warning", dialogs.shown[0].caption);
    EXPECT_EQ("Alpha\n\nAre you sure you want to delete this content?", dialogs.shown[0].message);
    EXPECT_EQ("Delete", dialogs.shown[0].yesLabel);
    // The No button carries the Cancel button's stock label.
    EXPECT_EQ("gtk-cancel", dialogs.shown[0].noLabel);
    EXPECT_NE(0, dialogs.shown[0].style & wxNO_DEFAULT);
    EXPECT_NE(0, dialogs.shown[0].style & wxICON_WARNING);
    QeraTest::pumpEvents();
    EXPECT_NE(std::string::npos, ls(_contentPath).find("Alpha.vellmobile.fmd"));
    EXPECT_EQ(2u, list->GetRowCount());
    // Yes deletes the file and its metadata file; the title leaves.
    dialogs.answers = {wxID_YES};
    click(window, "Delete");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return list->GetRowCount() == 1; }));
    EXPECT_EQ("Bravo.vellmobile\nBravo.vellmobile.fmd\n", ls(_contentPath));
    EXPECT_EQ(nullptr, manager.findItemByID(alphaId));

    // A title of the account stored here: "Remove", then "Remove from
    // computer" drops the local copy and keeps the title as a cloud title.
    YEX::ContentItem* bravo = rowTitled(list, "Bravo");
    ASSERT_NE(nullptr, bravo);
    const std::string bravoId = bravo->getContentId();
    bravo->setProjectId(4711);
    bravo->DBupdateMetaData();
    select(window, bravo);
    window->UpdateItemCommands();
    EXPECT_EQ((std::vector<std::string>{"Play", "Copy to device", "Export", "|", "Rate and Share", "Remove"}),
              links(window));
    dialogs.answers = {wxID_YES};
    click(window, "Remove");
    ASSERT_EQ(3u, dialogs.shown.size());
    EXPECT_EQ("Bravo\n\nAre you sure you want to remove this content?", dialogs.shown[2].message);
    EXPECT_EQ("Remove from computer", dialogs.shown[2].yesLabel);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return bravo->getStorageStatus() == YEX::ContentItem::SS_CLOUD; }));
    QeraTest::pumpEvents();
    EXPECT_EQ("", ls(_contentPath));
    EXPECT_EQ(1u, list->GetRowCount());
    EXPECT_EQ("2", QeraTest::query(database(), "SELECT StorageStatus FROM Items WHERE ContentId = '" + bravoId + "'"));
    EXPECT_EQ("Available in cloud", properties(window)[0].substr(8));
    EXPECT_EQ("Hide", links(window).back());

    // Only in the cloud: "Hide"; Yes hides it and it leaves the list.
    dialogs.answers = {wxID_YES};
    click(window, "Hide");
    ASSERT_EQ(4u, dialogs.shown.size());
    EXPECT_EQ("Bravo\n\nAre you sure you want to hide this content?", dialogs.shown[3].message);
    EXPECT_EQ("Hide", dialogs.shown[3].yesLabel);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return list->GetRowCount() == 0; }));
    EXPECT_EQ("1", QeraTest::query(database(), "SELECT Visibility FROM Items WHERE ContentId = '" + bravoId + "'"));

    // Shown with "All Content", a hidden title offers "Unhide", which acts
    // at once without a question.
    manager.setFilter(YEX::ContentManager::FILTER_ALL);
    list->updateView();
    ASSERT_EQ(1u, list->GetRowCount());
    select(window, list->GetRowItem(0));
    EXPECT_EQ("Unhide", links(window).back());
    click(window, "Unhide");
    EXPECT_EQ(4u, dialogs.shown.size());
    EXPECT_EQ(YEX::ContentItem::VISIBLE, bravo->getVisibility());
    EXPECT_EQ("0", QeraTest::query(database(), "SELECT Visibility FROM Items WHERE ContentId = '" + bravoId + "'"));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(DetailPanelTest, InfoBarNoticesReplaceEachOthersButtonsAndTheirButtonsRunTheirCommands) {
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    wxInfoBar* bar = window->GetInfoBar();
    std::vector<int> commands;
    for (int id : {1000, 1001, 1002}) {
        window->Bind(
            wxEVT_MENU, [&commands](wxCommandEvent& event) { commands.push_back(event.GetId()); }, id);
    }
    using YEX::UserAction;

    // A command whose dialog is not given cannot be pressed.
    window->GetCommands().setHandler(1000, WindowCommands::Handler());
    window->GetCommands().setHandler(1001, WindowCommands::Handler());

    // Sign-in required, then authentication failed: "Sign In" and
    // "Dismiss" are left, in that order.
    window->showInfoBarMessage(UserAction(UserAction::ACTION_SIGNIN_REQUIRED, "", ""));
    QeraTest::pumpEvents();
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ((std::vector<std::string>{"Sign In", "Redeem Code", "Dismiss"}), barButtons(bar));
    EXPECT_EQ("Sign in to access your cloud content", barMessage(bar));
    // Without their dialogs the buttons cannot be pressed.
    EXPECT_FALSE(barButtonSensitive(bar, "Sign In"));
    EXPECT_FALSE(barButtonSensitive(bar, "Redeem Code"));
    EXPECT_TRUE(barButtonSensitive(bar, "Dismiss"));
    // With a handler for its command a button can be pressed.
    window->GetCommands().setHandler(1000, [] {});
    window->showInfoBarMessage(UserAction(UserAction::ACTION_AUTHENTICATION_FAILED, "", ""));
    QeraTest::pumpEvents();
    EXPECT_EQ((std::vector<std::string>{"Sign In", "Dismiss"}), barButtons(bar));
    EXPECT_EQ("The user could not be authenticated. Please sign in.", barMessage(bar));
    EXPECT_EQ(2, window->GetInfoBarActionType());
    EXPECT_TRUE(barButtonSensitive(bar, "Sign In"));

    // "Sign In" runs its menu command later and leaves the bar open.
    pressBarButton(bar, 1000);
    EXPECT_TRUE(commands.empty());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return commands.size() == 1; }));
    EXPECT_EQ(1000, commands[0]);
    EXPECT_TRUE(bar->IsShown());

    // A failed cloud update with the engine's text shows that text with
    // "Retry" and "Dismiss"; "Retry" runs the content update.
    window->showInfoBarMessage(UserAction(UserAction::ACTION_CLOUD_UPDATE_FAILED, "Host not found: service.test", ""));
    QeraTest::pumpEvents();
    EXPECT_EQ((std::vector<std::string>{"Retry", "Dismiss"}), barButtons(bar));
    EXPECT_EQ("Host not found: service.test", barMessage(bar));
    EXPECT_TRUE(barButtonSensitive(bar, "Retry"));
    pressBarButton(bar, 1002);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return commands.size() == 2; }));
    EXPECT_EQ(1002, commands[1]);
    // "Dismiss" only closes the bar.
    pressBarButton(bar, 1);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !bar->IsShown(); }));
    QeraTest::pumpEvents();
    EXPECT_EQ(2u, commands.size());

    // A scan failure has none of our buttons, only the bar's own close
    // button.
    window->showInfoBarMessage(UserAction(UserAction::ACTION_LOCAL_SCAN_FAILED, "", ""));
    QeraTest::pumpEvents();
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ((std::vector<std::string>{"gtk-close"}), barButtons(bar));
    EXPECT_EQ("Error while scanning local storage", barMessage(bar));

    // The engine's own request from another thread reaches the bar.
    std::thread engine([&] {
        manager.userActionRequired.notify(nullptr, UserAction(UserAction::ACTION_SIGNIN_REQUIRED, "", ""));
    });
    engine.join();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetInfoBarActionType() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"Sign In", "Redeem Code", "Dismiss"}), barButtons(bar));

    // The update checker's statuses: an error becomes the update's failure
    // notice with its description, whose Retry is the update's command and
    // not the cloud update's; a verified package the update notice.
    SUUpdateChecker* checker = window->GetUpdateChecker();
    if (checker != nullptr) {
        // From idle, as the start-up check may have ended in an error.
        checker->SetStatus(SUUpdateChecker::SU_UPDATE_IDLE, "", -1);
        checker->SetStatus(SUUpdateChecker::SU_UPDATE_ERROR, "No update server", -1);
        ASSERT_TRUE(QeraTest::pumpUntil([&] {
            return window->GetInfoBarActionType() == InfoBarNotice::NOTICE_SOFTWARE_UPDATE_FAILED;
        }));
        EXPECT_EQ(checker->GetStatusDescription().utf8_string(), barMessage(bar));
        EXPECT_EQ((std::vector<std::string>{"Retry", "Dismiss"}), barButtons(bar));
        EXPECT_TRUE(bar->HasButtonId(InfoBarNotice::ID_SOFTWARE_UPDATE));
        EXPECT_FALSE(bar->HasButtonId(ContentList::ID_UPDATE_CONTENT));
        checker->SetStatus(SUUpdateChecker::SU_UPDATE_READY, "", -1);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetInfoBarActionType() == 5; }));
        EXPECT_EQ("A newer player version is required to access online features", barMessage(bar));
        EXPECT_EQ((std::vector<std::string>{"Update", "Dismiss"}), barButtons(bar));
        // The build's settings name no update service: its button cannot
        // be pressed.
        EXPECT_FALSE(barButtonSensitive(bar, "Update"));
    }
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(DetailPanelTest, ADownloadProblemAsksAndRetryRestartsTheNamedItemNotTheSelectedOne) {
    if (!QeraTest::NginxServer::available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    // Every range after the probe fails: the download suspends itself
    // after its run of failures with a problem text.
    Poco::File(_dir.file("www/flaky")).createDirectories();
    Poco::File(_dir.file("nginx")).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), _dir.file("www/flaky/Flaky.vellpackage"),
                        {{"VellPackage.xml", QeraTest::packageXml("1")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Flaky", "2020", "Ann", "")},
                         {"CONTENT/data.bin", std::string(512 * 1024, 'x')}},
                        false);
    QeraTest::NginxServer::Options options;
    options.root = _dir.file("www");
    options.serverConfig = "location /flaky/ { if ($http_range != \"bytes=0-1\") { return 503; } }\n";
    QeraTest::NginxServer nginx(_dir.file("nginx"), options);

    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    ContentItemsListBox* list = window->GetItemList();
    window->setStatusMessage(VellMoviesContentList::STATUS_CLEAR, wxString());
    YEX::ContentItem* flaky =
        manager.requestItemForURL(YEX::URI(nginx.url("/flaky/Flaky.vellpackage")), "", "", false, true);
    ASSERT_NE(nullptr, flaky);
    ASSERT_NE(nullptr, flaky->getDownload());
    YEX::Download::Timing quick = flaky->getDownload()->timing();
    quick.retryPauseMs = 20;
    flaky->getDownload()->setTiming(quick);
    const std::string flakyId = flaky->getContentId();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return list->GetRowCount() == 2; }));
    // Another title is selected when the problem comes up.
    select(window, rowTitled(list, "Alpha"));

    dialogs.answers = {wxID_OK};
    flaky->startDownload();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !dialogs.shown.empty(); }));
    // The download's own error text as the server's answer made it: read
    // from the download now, it may already be gone, as the answered Retry
    // has started the download again.
    const std::string text = "HTTP Exception: Service Temporarily Unavailable";
    EXPECT_EQ("Error", dialogs.shown[0].caption);
    EXPECT_EQ("Network Error\n\nProblem while downloading " + flaky->getTitle() + ":\n" + text +
                  "\n\nMake sure you are connected to the internet and retry.",
              dialogs.shown[0].message);
    EXPECT_EQ("Retry", dialogs.shown[0].okLabel);
    // Retry selected the item it named and started its download again,
    // which fails again and asks again (answered Cancel: nothing more).
    EXPECT_EQ(flakyId, list->getSelectedItem() != nullptr ? list->getSelectedItem()->getContentId() : "(none)");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return dialogs.shown.size() == 2; }));
    EXPECT_EQ(YEX::Download::STATUS_SUSPENDED, flaky->getDownload()->status());
    EXPECT_EQ(YEX::ContentItem::SS_DOWNLOADING, flaky->getStorageStatus());
    EXPECT_EQ((std::vector<std::string>{"Play", "Copy to device", "Export", "|", "Resume Download", "Delete"}),
              links(window));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// A title and a shop name with "&" stand in the detail pane and the shop
// link as they were written: read from the GTK labels, where a mnemonic
// parse dropped the "&" (or showed "_").
TEST_F(DetailPanelTest, AnAmpersandInTheTitleAndInTheShopsNameIsShownAsItIs) {
    movie("Films.vellmobile", "Films & Books", "1999", "Ann Lee");
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* item = rowTitled(window->GetItemList(), "Films & Books");
    ASSERT_NE(nullptr, item);
    select(window, item);
    EXPECT_EQ("Films & Books", QeraTest::shownText(window->GetTitleText()));

    ASSERT_EQ("", QeraTest::query(_dir.file("status") + "/content.db",
                                  "INSERT INTO Shops (id, Title, URL, InAppPurchase) "
                                  "VALUES (7, 'Films & Books', 'https://shop.example.org/', 1);"));
    window->updateToolbar();
    wxHyperlinkCtrl* shopLink = nullptr;
    for (wxWindow* child : window->GetRecommendationsPanel()->GetChildren()) {
        if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child)) {
            shopLink = link;
        }
    }
    ASSERT_NE(nullptr, shopLink);
    EXPECT_EQ("Films & Books", QeraTest::shownText(shopLink));
}
