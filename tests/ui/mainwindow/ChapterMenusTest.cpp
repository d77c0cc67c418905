// The main window's Go To, Audio Language and Subtitles menus on a scripted
// navigation: where they sit in the Play menu and when they are enabled, and
// the commands of their items, of Previous and of Next reaching the
// navigation, with the error of a refused jump.
#include "MainWindowFixture.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "fakes/desktop/ScriptedNavigation.h"
#include "ui/mainwindow/PlaybackMenuIds.h"

#include <wx/menu.h>

#include <string>
#include <vector>

using QeraTest::ScriptedNavigation;

namespace {

// Puts a scripted navigation into the real main window and checks the menus and commands that
// follow from it. open() starts the manager and waits for a usable window; the tests then hand the
// window a navigation, and either refresh the menus and read them back through state() and
// positionOf(), or send menu events with command() and compare the calls the navigation recorded.
// The navigations are locals of the tests that the window knows by pointer, so each test takes
// them back with SetNavigation(nullptr) before it closes the window.
class ChapterMenusTest : public MainWindowFixture {
protected:
    VellMoviesContentList* open(YEX::ContentManager& manager) {
        startManager(manager);
        VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
        EXPECT_TRUE(QeraTest::showAndWait(window));
        // Being shown is not enough: the library must be ready and the window enabled before a
        // test may use it. The checks are EXPECTs because GoogleTest's ASSERT macros cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(QeraTest::pumpUntil(
            [&] { return manager.getStatus() == YEX::ContentManager::STATUS_READY && window->IsEnabled(); }));
        return window;
    }

    static wxMenu* playMenu(VellMoviesContentList* window) {
        wxMenu* menu = nullptr;
        // The second argument receives the menu that holds the item, not a submenu of it. It stays
        // null when the id is not found, which the caller has to check.
        window->GetMenuBar()->FindItem(ContentList::ID_MEDIA_MENU, &menu);
        return menu;
    }

    // The position of the id in the menu, -1 when it is not there.
    static int positionOf(wxMenu* menu, int id) {
        // FindChildItem looks at the direct items of this menu only, so an item that slipped into
        // a submenu counts as missing.
        size_t position = 0;
        return menu->FindChildItem(id, &position) != nullptr ? static_cast<int>(position) : -1;
    }

    // "label: enabled/disabled, n items" of the submenu item of the id.
    static std::string state(wxMenu* menu, int id) {
        const wxMenuItem* item = menu->FindChildItem(id);
        if (item == nullptr) {
            return "missing";
        }
        // The label comes without mnemonic and accelerator. An item without a submenu counts as 0
        // items, and the word is "items" for every count, hence "1 items" in the expected texts.
        return item->GetItemLabelText().utf8_string() + (item->IsEnabled() ? ": enabled, " : ": disabled, ") +
               std::to_string(item->GetSubMenu() != nullptr ? item->GetSubMenu()->GetMenuItemCount() : 0) + " items";
    }

    static void command(VellMoviesContentList* window, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        // The event is handled before this returns, so a caller can read the recorded calls at
        // once without pumping events.
        window->HandleWindowEvent(event);
    }
};

} // namespace

TEST_F(ChapterMenusTest, MenusSitAfterTheMenuItemAndFollowTheNavigation) {
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    wxMenu* play = playMenu(window);
    ASSERT_NE(nullptr, play);
    const int menuItem = positionOf(play, ContentList::ID_MEDIA_MENU);
    // Taken before the first refresh, so that the growth by exactly three items shows the submenus
    // being added.
    const size_t itemsBefore = play->GetMenuItemCount();

    ScriptedNavigation disc;
    // Three titles with 4, 1 and 2 chapters: Go To has one entry per title, so 3 items and not 7.
    disc.titles = {ScriptedNavigation::untitled(4), {"Only"}, ScriptedNavigation::untitled(2)};
    disc.audioTracks = {{"English", true}, {wxString::FromUTF8("Français"), true}};
    disc.currentAudioTrack = 1;
    ScriptedNavigation oneTrack;
    oneTrack.titles = {ScriptedNavigation::untitled(1)};
    oneTrack.audioTracks = {{"English", true}};
    oneTrack.subtitles = {{"English", true}};
    ScriptedNavigation noTitles;
    noTitles.hasAudioList = noTitles.hasSubtitleList = false;

    // The rows run in order on one window, so the last one shows that filled menus are emptied
    // again. They also pin different thresholds: a single audio track is listed but leaves its
    // menu disabled, as there is nothing to choose, while a single subtitle gives two items and an
    // enabled menu, since switching subtitles off is a choice too.
    struct Case {
        const char* what;
        wxMediaCtrlNavigation* navigation;
        const char* goTo;
        const char* audio;
        const char* subtitles;
    } cases[] = {
        {"before any media", nullptr, "Go To: disabled, 0 items", "Audio Language: disabled, 0 items",
         "Subtitles: disabled, 0 items"},
        {"three titles, two audio tracks, no subtitles", &disc, "Go To: enabled, 3 items",
         "Audio Language: enabled, 2 items", "Subtitles: disabled, 0 items"},
        {"one audio track and one subtitle", &oneTrack, "Go To: enabled, 1 items",
         "Audio Language: disabled, 1 items", "Subtitles: enabled, 2 items"},
        {"no titles and no track lists", &noTitles, "Go To: disabled, 0 items", "Audio Language: disabled, 0 items",
         "Subtitles: disabled, 0 items"},
        {"after the media went", nullptr, "Go To: disabled, 0 items", "Audio Language: disabled, 0 items",
         "Subtitles: disabled, 0 items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The navigation has to be set first: both updates take no argument and work from what the
        // window holds.
        window->SetNavigation(c.navigation);
        window->UpdateGoToMenu();
        window->UpdateLanguageTracks();
        EXPECT_EQ(c.goTo, state(play, PlaybackMenuIds::ID_GO_TO));
        EXPECT_EQ(c.audio, state(play, PlaybackMenuIds::ID_AUDIO_LANGUAGE));
        EXPECT_EQ(c.subtitles, state(play, PlaybackMenuIds::ID_SUBTITLES));
        // Rebuilt in place, never added twice.
        EXPECT_EQ(menuItem + 2, positionOf(play, PlaybackMenuIds::ID_GO_TO));
        EXPECT_EQ(menuItem + 3, positionOf(play, PlaybackMenuIds::ID_AUDIO_LANGUAGE));
        EXPECT_EQ(menuItem + 4, positionOf(play, PlaybackMenuIds::ID_SUBTITLES));
        EXPECT_EQ(itemsBefore + 3, play->GetMenuItemCount());
    }

    // The current track is the checked one; the menu bar finds the built items.
    window->SetNavigation(&disc);
    // The last row left the window without a navigation, so the tracks are built anew. Track
    // numbers start at 0: currentAudioTrack 1 is "Français".
    window->UpdateLanguageTracks();
    EXPECT_TRUE(window->GetMenuBar()->IsChecked(PlaybackMenuIds::audioTrack(1)));
    EXPECT_FALSE(window->GetMenuBar()->IsChecked(PlaybackMenuIds::audioTrack(0)));
    window->SetNavigation(nullptr);
    window->Close(true);
    // Close only schedules the destruction of a top-level window; events must be pumped until it
    // is really gone, while the manager it uses still exists.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(ChapterMenusTest, CommandsReachTheNavigationAndARefusedJumpIsLogged) {
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ScriptedNavigation disc;
    disc.titles = {ScriptedNavigation::untitled(3), ScriptedNavigation::untitled(5)};
    disc.audioTracks = {{"English", true}, {"Deutsch", true}};
    disc.subtitles = {{"English", true}, {"Deutsch", true}, {"Unknown", true}};

    // Without a navigation nothing happens and nothing is logged.
    QeraTest::LogCapture quiet;
    // The window's ids are cast to int because a braced list in a range-for needs one common type.
    for (int id : {10203, 10200, 2001, 2100, 2102, int(ContentList::ID_PREVIOUS), int(ContentList::ID_NEXT)}) {
        command(window, id);
    }
    EXPECT_FALSE(quiet.contains(wxLOG_Error, ""));

    window->SetNavigation(&disc);
    // The ids carry their target: 10203 is 10000 + 2 * 100 + 3, title 2 and chapter 3, and a
    // chapter part of 00 plays the title as a whole. Audio tracks count from 2000. Subtitles start
    // with "off" at 2100, which becomes -1, so 2102 is the subtitle with index 1.
    struct Case {
        int id;
        const char* call;
    } cases[] = {
        {10203, "PlayChapterInTitle(2,3)"},
        {10200, "PlayTitle(2)"},
        {10101, "PlayChapterInTitle(1,1)"},
        {2001, "SetCurrentAudioTrack(1)"},
        {2000, "SetCurrentAudioTrack(0)"},
        {2100, "SetCurrentSubtitle(-1)"},
        {2102, "SetCurrentSubtitle(1)"},
        {ContentList::ID_PREVIOUS, "PlayPrevChapter"},
        {ContentList::ID_NEXT, "PlayNextChapter"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that the comparison proves one single call per command and not
        // just that the call is among others.
        disc.calls.clear();
        command(window, c.id);
        EXPECT_EQ(std::vector<std::string>{c.call}, disc.calls) << c.id;
    }

    QeraTest::LogCapture log;
    disc.refuseJumps = true;
    command(window, 10203);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Could not jump to Title 2, Chapter 3"));
    // A title item is played, not jumped to: nothing is refused.
    log.records.clear();
    command(window, 10200);
    EXPECT_FALSE(log.contains(wxLOG_Error, ""));

    window->SetNavigation(nullptr);
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
