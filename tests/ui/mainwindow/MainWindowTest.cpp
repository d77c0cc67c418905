// The main library window on a real content manager over a fixture library
// (packages made by python's zipfile), in a private desktop session. Each
// test is a process of its own with a session start, so each covers a whole
// course: start-up to listing, searching and filtering; closing with a
// stalled download and the next start.
#include "MainWindowFixture.h"

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/ContentCategoryViewModel.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include "support/LibraryFixture.h"
#include "support/NginxServer.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "library/item/ContentItem.h"
#include "net/Download.h"
#include "net/DownloadManager.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/fileconf.h>
#include <wx/modalhook.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>

#include <deque>
#include <thread>

// GLib drops its first quark table on purpose when the table grows, which
// the main window's web view makes it do; the table's stack holds only
// GLib's frames.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
// Scripts run in the description view release JavaScriptCore's objects
// through this program's shared_ptr code (see the file).
extern "C" const char* __ubsan_default_options() {
    return "suppressions=" QERA_SOURCE_DIR "/tests/ubsan-webkit.supp";
}

namespace {

class MainWindowTest : public MainWindowFixture {};

} // namespace

TEST_F(MainWindowTest, StartsBusyThenListsTheLibraryAndFollowsCategoriesSearchFilterAndEngineEvents) {
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    movie("Bravo.vellmobile", "Bravo", "2001", "Bob");
    movie("Bishop.vellmobile", "Bishop", "2005", "");
    movie("Days.vellmobile", "42 Days", "", "Cy");
    wxConfigBase::Get()->Write("ReleaseChannel", "beta");

    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    startManager(manager);
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
    ContentItemsListBox* list = window->GetItemList();

    // Constructed: disabled and busy under the loading panel.
    EXPECT_FALSE(window->IsEnabled());
    EXPECT_TRUE(wxIsBusy());
    EXPECT_TRUE(window->IsWaitingForEngine());
    EXPECT_EQ(window->GetLoadingPanel(), list->GetOverlayWindow());
    EXPECT_EQ("Initializing...", window->GetLoadingPanel()->m_loadingText->GetLabel().utf8_string());
    EXPECT_EQ("/recent", list->GetCategory());
    EXPECT_EQ(100, window->GetVolume() * 100);
    ASSERT_TRUE(QeraTest::showAndWait(window));

    // Ready: enabled, the panel gone, once; the scan of the update task
    // fills "/recent" and the list selects its first row.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetReadinessCount() == 1; }));
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_FALSE(wxIsBusy());
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return list->GetRowCount() == 4 && manager.getStatus() == YEX::ContentManager::STATUS_READY &&
               window->GetStatusMessage().empty();
    })) << list->GetRowCount() << " " << window->GetStatusMessage().utf8_string();
    EXPECT_EQ(nullptr, list->GetOverlayWindow());
    EXPECT_NE("(none)", selectedTitle(*list));
    EXPECT_EQ(1, window->GetReadinessCount());
    EXPECT_EQ("QERA Player [BETA]", window->GetTitle().utf8_string());
    // A cloud status from a task thread recomposes the title.
    std::thread offline([&] { manager.setCloudStatus(YEX::ContentManager::CLOUD_OFFLINE); });
    offline.join();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetTitle() == "QERA Player (Offline) [BETA]"; }))
        << window->GetTitle().utf8_string();

    // The tree: a copy of the engine's categories with "/recent" selected.
    wxDataViewCtrl* tree = window->GetCategoryTree();
    EXPECT_EQ("/recent", selectedCategory(tree));
    ContentCategoryViewModel* model = static_cast<ContentCategoryViewModel*>(tree->GetModel());
    ASSERT_NE(nullptr, model);
    std::vector<std::string> labels;
    for (const YEX::ContentCategory& node : model->GetRootCategory().children) {
        labels.push_back(ContentCategoryViewModel::Label(node).utf8_string());
    }
    EXPECT_EQ((std::vector<std::string>{"Recent", "Titles", "Artists"}), labels);
    wxVariant value;
    model->GetValue(value, ContentCategoryViewModel::ItemOf(&model->GetRootCategory().children[1]), 0);
    wxDataViewIconText cell;
    cell << value;
    EXPECT_EQ("Titles", cell.GetText().utf8_string());
    EXPECT_TRUE(cell.GetIcon().IsOk());
    model->GetValue(value, ContentCategoryViewModel::ItemOf(&model->GetRootCategory().children[1]), 1);
    EXPECT_TRUE(log.contains(wxLOG_Error, "wrong column 1"));

    // "/titles": sections by first letter, digits first; only the first row
    // of a section is taller by the header.
    chooseCategory(tree, "/titles");
    EXPECT_EQ("/titles", list->GetCategory());
    EXPECT_EQ((std::vector<std::string>{"42 Days", "Alpha", "Bishop", "Bravo"}), rows(*list));
    EXPECT_EQ("0-9", list->GetRowSection(0));
    EXPECT_EQ("A", list->GetRowSection(1));
    EXPECT_EQ("B", list->GetRowSection(2));
    EXPECT_EQ("", list->GetRowSection(3));
    EXPECT_EQ("42 Days", selectedTitle(*list)); // a new category starts at its first row
    // A rebuild of the tree keeps the selection by path.
    window->UpdateCategories();
    EXPECT_EQ("/titles", selectedCategory(tree));

    // Type-ahead: "b" then "r" within a second reach "Bravo"; after a pause
    // of more than a second, "a" starts a new search.
    // No window manager runs here: X's input focus stays where an earlier
    // case's manager left it, maybe on no window at all, so the window
    // takes it itself before the list is focused.
    // On a starved machine the window may not be viewable yet when the
    // focus is first given, and X refuses it: it is given again on each
    // look until the list has it.
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    ASSERT_NE(nullptr, gdk);
    const std::string giveFocus = "xdotool windowfocus " + std::to_string(GDK_WINDOW_XID(gdk));
    // The simulated keys go to the X server's focus, which follows later.
    QeraTest::CommandResult lastGiven;
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        if (list->HasFocus()) {
            return true;
        }
        lastGiven = QeraTest::runShell(giveFocus + " 2>&1");
        list->SetFocus();
        return false;
    })) << "the focus request answered " << lastGiven.exitCode << " " << lastGiven.output << "; the window: "
        << QeraTest::runShell("xwininfo -id " + std::to_string(GDK_WINDOW_XID(gdk)) + " 2>&1 | grep -E 'Map State|geometry'")
               .output
        << "X's focus: " << QeraTest::runShell("xdotool getwindowfocus 2>&1").output << "the window's id "
        << GDK_WINDOW_XID(gdk) << ", GTK: active " << gtk_window_is_active(GTK_WINDOW(window->GetHandle()))
        << ", toplevel focus " << gtk_window_has_toplevel_focus(GTK_WINDOW(window->GetHandle())) << ", wx's focus "
        << (wxWindow::FindFocus() ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName()).utf8_string()
                                : std::string("none")) << ", manager "
        << QeraTest::runShell("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").output;
    wxUIActionSimulator input;
    input.Char('b');
    input.Char('r');
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return selectedTitle(*list) == "Bravo"; })) << selectedTitle(*list);
    wxMilliSleep(1100); // the pause that ends a type-ahead word is what is tested
    input.Char('a');
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return selectedTitle(*list) == "Alpha"; })) << selectedTitle(*list);

    // Search: typing only starts the one-shot timer; the list filters when
    // it fires.
    wxSearchCtrl* search = window->GetSearchCtrl();
    search->SetValue("br");
    EXPECT_TRUE(window->GetSearchTimer().IsRunning());
    EXPECT_TRUE(window->GetSearchTimer().IsOneShot());
    EXPECT_EQ(750, window->GetSearchTimer().GetInterval());
    EXPECT_EQ("", list->GetFilter().utf8_string());
    EXPECT_EQ(4u, list->GetRowCount());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return list->GetFilter() == "br"; }));
    EXPECT_EQ((std::vector<std::string>{"Bravo"}), rows(*list));
    // No match: the empty text names the search, the panel stays down.
    search->SetValue("zzz");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return list->GetFilter() == "zzz"; }));
    EXPECT_EQ(0u, list->GetRowCount());
    EXPECT_EQ("There is no content matching your search criteria", list->GetEmptyText().utf8_string());
    ASSERT_NE(nullptr, list->GetEmptyPanelWindow());
    EXPECT_FALSE(list->GetEmptyPanelWindow()->IsShown());
    EXPECT_EQ("(none)", selectedTitle(*list));
    // Escape in the search box stops a pending search and shows the whole
    // category at once.
    search->SetValue("alp");
    EXPECT_TRUE(window->GetSearchTimer().IsRunning());
    wxKeyEvent escape(wxEVT_KEY_UP);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(search);
    search->HandleWindowEvent(escape);
    EXPECT_EQ("", search->GetValue().utf8_string());
    EXPECT_FALSE(window->GetSearchTimer().IsRunning());
    EXPECT_EQ("", list->GetFilter().utf8_string());
    EXPECT_EQ(4u, list->GetRowCount());

    // The filter choice sets the engine's filter.
    wxChoice* filter = window->GetFilterChoice();
    const YEX::ContentManager::Filter filters[] = {YEX::ContentManager::FILTER_ALL, YEX::ContentManager::FILTER_LOCAL,
                                                   YEX::ContentManager::FILTER_DEFAULT};
    const int entries[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        filter->SetSelection(entries[i]);
        wxCommandEvent chosen(wxEVT_CHOICE, filter->GetId());
        chosen.SetEventObject(filter);
        chosen.SetInt(entries[i]);
        filter->HandleWindowEvent(chosen);
        EXPECT_EQ(filters[i], manager.getFilter()) << entries[i];
    }

    // Status messages: a busy message while the library holds items goes to
    // the strip; the same text again changes nothing; empty clears.
    window->setStatusMessage(VellMoviesContentList::STATUS_BUSY, "Working...");
    EXPECT_EQ(nullptr, list->GetOverlayWindow());
    EXPECT_EQ("Working...", window->GetStatusText()->GetLabel().utf8_string());
    EXPECT_TRUE(window->GetStatusAnimation()->IsShown());
    window->setStatusMessage(VellMoviesContentList::STATUS_CLEAR, "Working...");
    EXPECT_TRUE(window->GetStatusAnimation()->IsShown());
    window->setStatusMessage(VellMoviesContentList::STATUS_ACTIVITY, "");
    EXPECT_FALSE(window->GetStatusAnimation()->IsShown());
    EXPECT_EQ("", window->GetStatusText()->GetLabel().utf8_string());

    // Engine statuses from another thread arrive queued, in order: updating
    // shows its message, ready clears it; no second readiness step.
    std::thread engine([&] {
        manager.setStatus(YEX::ContentManager::STATUS_UPDATING);
    });
    engine.join();
    EXPECT_TRUE(window->GetStatusMessage().empty()); // queued, not handled on the engine's thread
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetStatusMessage() == "Updating content..."; }));
    std::thread ready([&] { manager.setStatus(YEX::ContentManager::STATUS_READY); });
    ready.join();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetStatusMessage().empty(); }));
    EXPECT_EQ(1, window->GetReadinessCount());

    // Closing without downloads asks nothing and saves the settings.
    DialogRecorder dialogs;
    const std::string selected = list->getSelectedItem()->getContentId();
    window->SetVolume(0.4);
    window->Close(false);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    EXPECT_TRUE(dialogs.shown.empty());
    useConfig();
    EXPECT_EQ("/titles", wxConfigBase::Get()->Read("LastCategory").utf8_string());
    EXPECT_EQ(selected, wxConfigBase::Get()->Read("LastItem").utf8_string());
    EXPECT_DOUBLE_EQ(0.4, wxConfigBase::Get()->ReadDouble("LastVolume", 0));
}

TEST_F(MainWindowTest, ClosingAsksWhileADownloadRunsSavesTheSettingsAndTheNextStartRestoresThem) {
    if (!QeraTest::NginxServer::available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    movie("Alpha.vellmobile", "Alpha", "1999", "Ann Lee");
    movie("Bravo.vellmobile", "Bravo", "2001", "Bob");
    // A package served at 1 KB/s: its download runs for the whole test.
    Poco::File(_dir.file("www/slow")).createDirectories();
    Poco::File(_dir.file("nginx")).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), _dir.file("www/slow/Big.vellpackage"),
                        {{"VellPackage.xml", QeraTest::packageXml("1")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Big", "2020", "Ann", "")},
                         {"CONTENT/data.bin", std::string(2 * 1024 * 1024, 'x')}},
                        false);
    QeraTest::NginxServer::Options options;
    options.root = _dir.file("www");
    options.serverConfig = "location /slow/ { limit_rate 1k; }\n";
    QeraTest::NginxServer nginx(_dir.file("nginx"), options);

    DialogRecorder dialogs;
    YEX::ContentManager manager;
    startManager(manager);
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
    ContentItemsListBox* list = window->GetItemList();
    ASSERT_TRUE(QeraTest::showAndWait(window));
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return list->GetRowCount() == 2 && manager.getStatus() == YEX::ContentManager::STATUS_READY;
    }));

    // Covers are kept by content id: an item object of the same id shows
    // the cover, another id its placeholder.
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), 200, 30, 30);
    wxMemoryOutputStream png;
    ASSERT_TRUE(image.SaveFile(png, wxBITMAP_TYPE_PNG));
    std::vector<unsigned char> bytes(png.GetLength());
    png.CopyTo(bytes.data(), bytes.size());
    YEX::ContentItem* alpha = list->GetRowItem(0);
    YEX::ContentItem* bravo = list->GetRowItem(1);
    bool placeholder = false;
    list->getItemIcon(alpha, &placeholder);
    EXPECT_TRUE(placeholder);
    list->CoverDataArrived(alpha, "http://images.test/a.png", bytes);
    list->CoverDataArrived(bravo, "http://images.test/b.png", std::vector<unsigned char>{'n', 'o'});
    EXPECT_TRUE(list->getItemIcon(alpha, &placeholder).IsOk());
    EXPECT_FALSE(placeholder);
    list->getItemIcon(bravo, &placeholder);
    EXPECT_TRUE(placeholder); // bytes that are no image change nothing
    {
        YEX::ContentItem sameId(&manager, QeraTest::fileURI("/nowhere/a.vellmobile"), YEX::ContentItem::CT_MOVIE,
                                false);
        sameId.setContentId(alpha->getContentId());
        list->getItemIcon(&sameId, &placeholder);
        EXPECT_FALSE(placeholder);
        sameId.setContentId("another-id");
        list->getItemIcon(&sameId, &placeholder);
        EXPECT_TRUE(placeholder);
    }

    // A download that runs: closing by the menu asks; No keeps the window
    // open and the download running.
    list->setSelectedItem(bravo, true);
    YEX::ContentItem* big = manager.requestItemForURL(YEX::URI(nginx.url("/slow/Big.vellpackage")), "", "", false, true);
    ASSERT_NE(nullptr, big);
    big->startDownload();
    ASSERT_TRUE(QeraTest::waitUntil([&] { return manager.getDownloadManager()->getStats().count == 1; }));
    dialogs.answers = {wxID_NO};
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    window->ProcessWindowEvent(exit);
    QeraTest::pumpEvents();
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Warning", dialogs.shown[0].caption);
    EXPECT_EQ("Download in progress\n\nActive downloads may be resumed later but will not be available for offline "
              "use until finished.\n\nAre you sure you want to close the application?",
              dialogs.shown[0].message);
    EXPECT_EQ(1u, wxTopLevelWindows.GetCount());
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(YEX::Download::STATUS_DOWNLOADING, big->getDownload()->status());

    // Yes closes; the settings hold the volume, the item and the category.
    window->SetVolume(0.4);
    dialogs.answers = {wxID_YES};
    window->Close(false);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    EXPECT_EQ(2u, dialogs.shown.size());
    useConfig();
    EXPECT_EQ("/recent", wxConfigBase::Get()->Read("LastCategory").utf8_string());
    EXPECT_EQ(bravo->getContentId(), wxConfigBase::Get()->Read("LastItem").utf8_string());
    EXPECT_DOUBLE_EQ(0.4, wxConfigBase::Get()->ReadDouble("LastVolume", 0));

    // The next start restores the item and the volume; a close request that
    // cannot be vetoed asks nothing, even while the download runs.
    window = new VellMoviesContentList(nullptr, manager);
    list = window->GetItemList();
    EXPECT_DOUBLE_EQ(0.4, window->GetVolume());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetReadinessCount() == 1; }));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
    EXPECT_EQ("Bravo", selectedTitle(*list));
    ASSERT_EQ(1, manager.getDownloadManager()->getStats().count);
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    EXPECT_EQ(2u, dialogs.shown.size());
}
