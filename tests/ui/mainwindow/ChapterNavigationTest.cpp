// Moving through the chapters of what the window plays, on the scripted
// media back end: Previous and Next on a music collection (restart after
// 3 s, the previous chapter before, the next one as the action orders it),
// the chapter list's Return and double click, and the caption and slider
// range at a disc's chapter start.
#include "PlaybackFixture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "fakes/desktop/ScriptedNavigation.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/PlaybackMenuIds.h"
#include "ui/player/VellMediaEvents.h"

#include <wx/listctrl.h>

#include <string>
#include <vector>

using QeraTest::ScriptedNavigation;

namespace {

// Plays library titles in the main window on a scripted back end and checks which chapter gets
// loaded, sought or shown. The tests send menu commands, list input or queued media events to the
// window, then compare the back end's recorded calls, or those of a ScriptedNavigation, with what
// is expected. The back end's call log is shared state that loadedChapters() empties as it reads,
// so the order in which a test reads it matters. Playback is stopped and a scripted navigation
// withdrawn before the window closes.
class ChapterNavigationTest : public PlaybackFixture {
protected:
    // The chapters loaded since the last call, as "?chapter=" numbers.
    static std::vector<std::string> loadedChapters() {
        std::vector<std::string> chapters;
        for (const std::string& call : ScriptedMediaBackend::callsStartingWith("Load")) {
            const size_t at = call.find("?chapter=");
            // Skips the nine characters of "?chapter=", so a load ending in "?chapter=2" gives
            // "2". A load without the marker is kept whole and so shows up in a failed comparison.
            chapters.push_back(at == std::string::npos ? call : call.substr(at + 9));
        }
        // Clears all recorded calls, not just the loads: anything else a test wants from the log,
        // such as seeks, must be read before this is called.
        ScriptedMediaBackend::script().calls.clear();
        return chapters;
    }

    // Searches depth first through the children and returns the first list control found, or null
    // when there is none.
    static wxListCtrl* chapterList(wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (wxListCtrl* list = dynamic_cast<wxListCtrl*>(child)) {
                return list;
            }
            if (wxListCtrl* list = chapterList(child)) {
                return list;
            }
        }
        return nullptr;
    }

    // Sends the key to the list as a key press does; true when the list
    // passed it on.
    static bool pressKey(wxListCtrl* list, int keyCode) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = keyCode;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
        // A handler that calls Skip() lets the key travel on to the list's own handling; false
        // means that the key was used up.
        return event.GetSkipped();
    }

    // The event names no row and sets no pointer position, so the tests choose the chapter by
    // selecting its row beforehand.
    static void doubleClick(wxListCtrl* list) {
        wxMouseEvent event(wxEVT_LEFT_DCLICK);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }

    static void selectOnly(wxListCtrl* list, long row) {
        for (long i = 0; i < list->GetItemCount(); ++i) {
            // The mask limits the change to the selection and leaves other item states such as the
            // focus alone. Rows count from 0, so a row of -1 matches none and clears the
            // selection.
            list->SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    }
};

} // namespace

TEST_F(ChapterNavigationTest, PreviousAndNextOnAMusicCollection) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Songs"));
    // Playing starts with chapter 0. Reading the loads here also empties the log for the steps
    // below.
    ASSERT_EQ(std::vector<std::string>{"0"}, loadedChapters());

    // Chapters count from 0, and 3000 ms is the first position that restarts: at 2500 ms in
    // chapter 2 chapter 1 is loaded, at 3000 ms the back end only seeks to 0. In chapter 0 there
    // is nothing before it, so at 2999 ms neither a load nor a seek follows.
    struct Case {
        const char* what;
        int chapter;
        long long positionMs;
        std::vector<std::string> loads;
        std::vector<std::string> seeks;
    } cases[] = {
        {"2.5 s into the third chapter", 2, 2500, {"1"}, {}},
        {"3.0 s into the third chapter", 2, 3000, {}, {"Seek 0"}},
        {"in the first 3 s of the first chapter", 0, 2999, {}, {}},
        {"later in the first chapter", 0, 45000, {}, {"Seek 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->setCurrentChapter(c.chapter);
        // Drops whatever setting the chapter recorded, so that only the effect of the command is
        // compared.
        loadedChapters();
        ScriptedMediaBackend::script().positionMs = c.positionMs;
        command(window, ContentList::ID_PREVIOUS);
        // The seeks are read first because loadedChapters() in the next check empties the whole
        // log.
        EXPECT_EQ(c.seeks, ScriptedMediaBackend::callsStartingWith("Seek"));
        EXPECT_EQ(c.loads, loadedChapters());
    }

    // Next follows the action's order: on, and at the end only with repeat.
    YEX::ContentItemData* action = window->GetItemAction();
    ASSERT_NE(nullptr, action);
    window->setCurrentChapter(0);
    loadedChapters();
    command(window, ContentList::ID_NEXT);
    EXPECT_EQ(std::vector<std::string>{"1"}, loadedChapters());
    EXPECT_EQ(1, window->GetCurrentChapter());
    // Chapter 2 is the last of the three. Without repeat Next stays there and loads nothing; with
    // repeat the same command wraps around to chapter 0.
    window->setCurrentChapter(2);
    loadedChapters();
    command(window, ContentList::ID_NEXT);
    EXPECT_TRUE(loadedChapters().empty());
    EXPECT_EQ(2, window->GetCurrentChapter());
    action->setPlaybackRepeat(true);
    command(window, ContentList::ID_NEXT);
    EXPECT_EQ(std::vector<std::string>{"0"}, loadedChapters());

    // With a navigation of the media both go through it.
    ScriptedNavigation navigation;
    // From here the disc's own navigation takes the commands, although the action still has
    // chapters and repeat set: no chapter is loaded by the window itself.
    window->SetNavigation(&navigation);
    command(window, ContentList::ID_PREVIOUS);
    command(window, ContentList::ID_NEXT);
    EXPECT_EQ((std::vector<std::string>{"PlayPrevChapter", "PlayNextChapter"}), navigation.calls);
    EXPECT_TRUE(loadedChapters().empty());
    window->SetNavigation(nullptr);

    window->stopPlayback();
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(ChapterNavigationTest, ReturnOrADoubleClickInTheChapterListPlaysTheSelectedChapter) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Songs"));
    wxListCtrl* list = chapterList(window);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->GetItemCount());
    loadedChapters();

    selectOnly(list, -1);
    // Return is used up even when no row is selected; it just loads nothing.
    EXPECT_FALSE(pressKey(list, WXK_RETURN));
    doubleClick(list);
    EXPECT_TRUE(loadedChapters().empty()) << "no row selected";

    selectOnly(list, 2);
    EXPECT_FALSE(pressKey(list, WXK_RETURN));
    EXPECT_EQ(std::vector<std::string>{"2"}, loadedChapters());
    // Letters and arrow keys must be passed on, or the list would lose its own keyboard handling,
    // such as moving the selection with Down.
    EXPECT_TRUE(pressKey(list, 'A'));
    EXPECT_TRUE(pressKey(list, WXK_DOWN));
    EXPECT_TRUE(loadedChapters().empty()) << "other keys are passed on";

    selectOnly(list, 1);
    doubleClick(list);
    EXPECT_EQ(std::vector<std::string>{"1"}, loadedChapters());
    EXPECT_EQ(1, window->GetCurrentChapter());

    window->stopPlayback();
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Next is a command of the Play menu before anything plays: a Download
// action of a music collection neither loads a chapter nor ends.
TEST_F(ChapterNavigationTest, NextWithoutPlaybackDoesNothing) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    select(window, "Songs");
    window->startItemAction(D::ACCESS_DOWNLOAD);
    // The download action is prepared asynchronously. Only when it is ready and the window is
    // enabled again do the commands meet a settled action.
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return window->IsEnabled() && window->GetItemAction() != nullptr &&
               window->GetItemAction()->getStatus() == D::STATUS_READY;
    }));
    // Kept to compare the pointer afterwards: the same object shows that the commands neither
    // ended nor replaced the action.
    YEX::ContentItemData* action = window->GetItemAction();
    command(window, ContentList::ID_NEXT);
    command(window, ContentList::ID_PREVIOUS);
    // Gives anything the commands may have queued a chance to run before the checks that nothing
    // happened.
    QeraTest::pumpEvents();
    EXPECT_EQ(action, window->GetItemAction());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(ScriptedMediaBackend::script().calls.empty());

    window->stopPlayback();
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(ChapterNavigationTest, ChapterStartShowsTheChapterAndSetsTheSliderRange) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    // Set before playing starts, so that the media has this length from its load on.
    ScriptedMediaBackend::script().durationMs = 600000;
    ASSERT_TRUE(playToReady(window, "Movie"));
    VPMediaCtrl* ctrl = window->GetMediaCtrl();

    ScriptedNavigation oneTitle;
    // One title with seven chapters of which only the last has a name; chapter 6 is therefore
    // captioned by its number alone and chapter 7 as "Chapter 7: Storm".
    oneTitle.titles = {{"", "", "", "", "", "", "Storm"}};
    ScriptedNavigation threeTitles;
    threeTitles.titles = {ScriptedNavigation::untitled(2), ScriptedNavigation::untitled(6), {"Only"}};
    // The rows build on each other, as the window remembers the last title number. The second row
    // stays in title 1, and the last one, with neither a navigation nor a title change, still says
    // "Title 2" from the row before. With a single title the caption leaves the title number out.
    struct Case {
        const char* what;
        wxMediaCtrlNavigation* navigation;
        int title; // the title change before the chapter starts; 0 none
        int chapter;
        const char* caption;
    } cases[] = {
        {"one title, an untitled chapter", &oneTitle, 1, 6, "Chapter 6"},
        {"one title, a titled chapter", &oneTitle, 0, 7, "Chapter 7: Storm"},
        {"three titles", &threeTitles, 2, 4, "Title 2, Chapter 4"},
        {"no navigation", nullptr, 0, 3, "Title 2, Chapter 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->SetNavigation(c.navigation);
        if (c.title > 0) {
            QueueMediaEvent(ctrl, wxEVT_MEDIA_DVD_TITLE_CHANGE, c.title);
        }
        // Queued behind the title change, so the window knows the new title by the time it writes
        // the caption for the chapter.
        QueueMediaEvent(ctrl, wxEVT_MEDIA_DVD_CHAPTER_START, c.chapter);
        EXPECT_TRUE(QeraTest::pumpUntil([&] { return window->GetStatusText()->GetLabel() == c.caption; }))
            << window->GetStatusText()->GetLabel();
    }
    // 600000 ms give a range of 6000: one slider step is 100 ms.
    EXPECT_EQ(6000, window->GetPositionSlider()->GetMax());

    window->SetNavigation(nullptr);
    window->stopPlayback();
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// The media control announces the disc's navigation; its first title change
// builds the Go To and track menus from it, and their commands reach it.
TEST_F(ChapterNavigationTest, AnAnnouncedNavigationFillsTheMenusAtTheFirstTitleChange) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Movie"));
    VPMediaCtrl* ctrl = window->GetMediaCtrl();
    ScriptedNavigation disc;
    disc.titles = {ScriptedNavigation::untitled(3), {"Only"}};
    disc.audioTracks = {{"English", true}, {"Deutsch", true}};
    disc.subtitles = {{"English", true}};
    disc.currentSubtitle = 0;
    wxMenuBar* bar = window->GetMenuBar();

    // The navigation travels with the event. It is queued before the title change because the
    // menus are built from it when that change is handled.
    QueueMediaEvent(ctrl, wxEVT_MEDIA_NAVIGATION_AVAILABLE, 0, &disc);
    QueueMediaEvent(ctrl, wxEVT_MEDIA_DVD_TITLE_CHANGE, 2);
    // The Go To item may not exist yet while the events are pending, so the condition allows for
    // null before it asks whether the item is enabled.
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        const wxMenuItem* goTo = bar->FindItem(PlaybackMenuIds::ID_GO_TO);
        return goTo != nullptr && goTo->IsEnabled();
    }));
    // 10103 is title 1, chapter 3, the last chapter of the first title, so its chapters were built
    // to the end.
    EXPECT_NE(nullptr, bar->FindItem(10103));
    // Title 2 has a single chapter, so no chapter item stands for it and the check mark sits on
    // the title's own item.
    EXPECT_TRUE(bar->IsChecked(10200)) << "the playing title without chapters";
    EXPECT_TRUE(bar->IsEnabled(PlaybackMenuIds::ID_AUDIO_LANGUAGE));
    EXPECT_TRUE(bar->IsEnabled(PlaybackMenuIds::ID_SUBTITLES));
    EXPECT_TRUE(bar->IsChecked(PlaybackMenuIds::subtitle(0)));

    command(window, 10102);
    // Index -1 is the item that switches subtitles off; it reaches the navigation as the same -1.
    command(window, PlaybackMenuIds::subtitle(-1));
    EXPECT_EQ((std::vector<std::string>{"PlayChapterInTitle(1,2)", "SetCurrentSubtitle(-1)"}), disc.calls);

    // Stopping forgets the navigation: the menus are empty and disabled.
    window->stopPlayback();
    for (int id : {PlaybackMenuIds::ID_GO_TO, PlaybackMenuIds::ID_AUDIO_LANGUAGE, PlaybackMenuIds::ID_SUBTITLES}) {
        const wxMenuItem* item = bar->FindItem(id);
        ASSERT_NE(nullptr, item) << id;
        EXPECT_FALSE(item->IsEnabled()) << id;
        EXPECT_EQ(0u, item->GetSubMenu()->GetMenuItemCount()) << id;
    }
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
