// Starting and stopping playback in the main window on a real library and
// playback server, with the scripted media back end: the resume bookmark a
// stop stores (read back with the sqlite3 tool), the resume prompt, the
// refusals, and what a failing start or stop leaves behind.
#include "PlaybackFixture.h"
#include "support/ManualClock.h"
#include "support/NginxServer.h"
#include "support/PlaybackFixtures.h"
#include "support/desktop/LogCapture.h"

#include "library/item/Bookmark.h"
#include "net/Download.h"
#include "ui/controls/ContentItemEvent.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/ContentListEvents.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <wx/button.h>

namespace {

class PlaybackTest : public PlaybackFixture {
protected:
    // The button of the resume prompt with the id, or null when no prompt
    // is shown.
    static wxButton* promptButton(VellMoviesContentList* window, int id) {
        return dynamic_cast<wxButton*>(wxWindow::FindWindowById(id, window));
    }

    static void click(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->HandleWindowEvent(event);
    }

    // Whether the player part is down: no action, control, parameters or
    // server, and the library shown.
    static bool stopped(VellMoviesContentList* window) {
        return window->GetItemAction() == nullptr && window->GetMediaCtrl() == nullptr &&
               window->GetPlaybackServer() == nullptr && window->GetItemList()->IsShownOnScreen() &&
               ScriptedMediaBackend::script().current == nullptr;
    }

    static void closeWindow(VellMoviesContentList* window) {
        window->Close(true);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    }
};

} // namespace

// Where a stop leaves the bookmark: the slider's whole seconds, -1 at the
// end, and for an audio collection the playing track counted from 1. The
// next start goes to that track.
TEST_F(PlaybackTest, StopStoresTheResumeBookmarkOfThePlayingItem) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);

    struct Case {
        const char* title;
        int chapter; // -1: the chapter the start chose
        int sliderValue;
        int sliderMax;
        const char* stored;
    };
    const Case cases[] = {
        {"Movie", -1, 957, 6000, "95/0"},
        {"Movie", -1, 6000, 6000, "-1/0"},
        {"Songs", 2, 300, 2000, "30/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.stored);
        YEX::ContentItem* item = select(window, c.title);
        ASSERT_NE(nullptr, item);
        // No prompt stands in the way of the next case.
        item->setResumeBookmark(YEX::Bookmark());
        ScriptedMediaBackend::resetScript();
        ASSERT_TRUE(playToReady(window, c.title));
        if (c.chapter >= 0) {
            window->setCurrentChapter(c.chapter);
        }
        ASSERT_TRUE(playingAt(window, c.sliderValue, c.sliderMax));
        command(window, ContentList::ID_STOP);
        EXPECT_TRUE(stopped(window));
        EXPECT_EQ(c.stored, storedBookmark(*item));
    }

    // The audio collection starts again at its third track, unasked.
    ScriptedMediaBackend::resetScript();
    ASSERT_TRUE(playToReady(window, "Songs"));
    const std::vector<std::string> loads = ScriptedMediaBackend::callsStartingWith("Load");
    ASSERT_EQ(1u, loads.size());
    EXPECT_NE(std::string::npos, loads[0].find("/play.mp3?chapter=2")) << loads[0];
    EXPECT_EQ(2, window->GetCurrentChapter());
    EXPECT_TRUE(dialogs.shown.empty());
    closeWindow(window);
}

// Closing the window while a movie plays stores where it was.
TEST_F(PlaybackTest, ClosingTheWindowWhileAMoviePlaysStoresTheBookmark) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Movie"));
    YEX::ContentItem* movie = rowTitled(window->GetItemList(), "Movie");
    ASSERT_TRUE(playingAt(window, 957, 6000));
    closeWindow(window);
    // The item is the engine's and outlives the window.
    EXPECT_EQ("95/0", storedBookmark(*movie));
    EXPECT_FALSE(portAccepts());
    EXPECT_TRUE(dialogs.shown.empty());
}

// The prompt comes only for a movie with a place to resume; Resume starts
// at the bookmark, Restart clears it first.
TEST_F(PlaybackTest, TheResumePromptIsShownOnlyForASavedPlace) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* movie = select(window, "Movie");
    ASSERT_NE(nullptr, movie);

    struct Case {
        const char* name;
        int position;
        int chapter;
        const char* data;
        int click; // 0: no prompt expected
        const char* storedAfterStart;
    };
    const Case cases[] = {
        {"nothing saved", 0, 0, "", 0, "0/0"},
        {"played to the end", -1, 0, "", 0, "-1/0"},
        {"one second, resumed", 1, 0, "", 5103, "1/0"},
        {"a chapter, resumed", 0, 2, "", 5103, "0/2"},
        {"resume data, restarted", 0, 0, "navigation", 5104, "0/0"},
        {"a minute, restarted", 60, 0, "", 5104, "0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YEX::Bookmark bookmark(c.position, c.chapter);
        bookmark.setData(c.data);
        movie->setResumeBookmark(bookmark);
        ScriptedMediaBackend::resetScript();
        select(window, "Movie");
        command(window, ContentList::ID_PLAY_PAUSE);
        if (c.click == 0) {
            ASSERT_TRUE(QeraTest::pumpUntil([&] { return loaded(window); }));
            EXPECT_EQ(nullptr, promptButton(window, 5103));
        } else {
            // Ready, with the question in place of the start.
            ASSERT_TRUE(QeraTest::pumpUntil([&] {
                return window->IsEnabled() && window->GetItemAction() != nullptr &&
                       window->GetItemAction()->getStatus() == D::STATUS_READY;
            }));
            ASSERT_NE(nullptr, promptButton(window, 5103));
            ASSERT_NE(nullptr, promptButton(window, 5104));
            EXPECT_EQ(nullptr, window->GetMediaCtrl());
            EXPECT_TRUE(ScriptedMediaBackend::script().calls.empty());
            click(promptButton(window, c.click));
            ASSERT_TRUE(QeraTest::pumpUntil([&] { return loaded(window); }));
            EXPECT_EQ(nullptr, promptButton(window, 5103)) << "the prompt goes with the start";
        }
        EXPECT_EQ(c.storedAfterStart, storedBookmark(*movie));
        // A stop at the start of the media stores position 0.
        window->GetPositionSlider()->SetRange(0, 6000);
        window->GetPositionSlider()->SetValue(0);
        command(window, ContentList::ID_STOP);
        EXPECT_TRUE(stopped(window));
    }
    EXPECT_TRUE(dialogs.shown.empty());
    closeWindow(window);
}

// A title of a type that does not play: the message, and no player part.
TEST_F(PlaybackTest, APlainVideoFileIsRefusedWithTheMessage) {
    QeraTest::makeTestMP4(_contentPath + "/clip.mp4");
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* clip = select(window, "clip");
    ASSERT_NE(nullptr, clip);
    ASSERT_EQ(YEX::ContentItem::CT_VIDEO_FILE, clip->getContentType());

    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled() && !dialogs.shown.empty(); }));
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Error", dialogs.shown[0].caption);
    EXPECT_EQ("Content type is not supported for playback", dialogs.shown[0].message);
    EXPECT_EQ(wxOK | wxICON_WARNING, dialogs.shown[0].style & (wxOK | wxCANCEL | wxICON_MASK));
    EXPECT_EQ(nullptr, window->GetMediaCtrl());
    EXPECT_EQ(nullptr, window->GetPlaybackServer());
    EXPECT_TRUE(ScriptedMediaBackend::script().calls.empty());
    // The refusal ends the action.
    EXPECT_EQ(nullptr, window->GetItemAction());
    EXPECT_TRUE(stopped(window));
    closeWindow(window);
}

// After a refused title, Play starts the next title's own action; the
// refused one's stop writes nothing onto the title selected by then.
TEST_F(PlaybackTest, ARefusedTitleLeavesNoActionBehind) {
    QeraTest::makeTestMP4(_contentPath + "/clip.mp4");
    moviePackage();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 2);
    YEX::ContentItem* movie = select(window, "Movie");
    ASSERT_NE(nullptr, movie);
    movie->setResumeBookmark(YEX::Bookmark(1800, 0));
    select(window, "clip");
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled() && !dialogs.shown.empty(); }));
    EXPECT_EQ("Content type is not supported for playback", dialogs.shown[0].message);
    select(window, "Movie");
    command(window, ContentList::ID_STOP);
    EXPECT_EQ("1800/0", storedBookmark(*movie));
    // Play on the other title starts its preparation: its resume prompt.
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return promptButton(window, 5103) != nullptr; }));
    EXPECT_EQ(movie, window->GetItemAction()->getItem());
    command(window, ContentList::ID_STOP);
    EXPECT_TRUE(stopped(window));
    EXPECT_EQ("1800/0", storedBookmark(*movie));
    closeWindow(window);
}

// Only a playback that has played stores where it got to: a stop or a close
// at the resume prompt, a stop before the player played, and a start of an
// audio collection at its saved track that was stopped before it played
// keep the stored place.
TEST_F(PlaybackTest, AStopBeforeThePlayerPlayedKeepsTheStoredPlace) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* movie = select(window, "Movie");
    YEX::ContentItem* songs = rowTitled(window->GetItemList(), "Songs");
    ASSERT_NE(nullptr, movie);
    ASSERT_NE(nullptr, songs);

    enum Step { STOP_AT_PROMPT, STOP_LOADED, STOP_SONGS_LOADED };
    const struct {
        const char* name;
        Step step;
        YEX::ContentItem* item;
        YEX::Bookmark saved;
        const char* stored;
    } cases[] = {
        {"stop at the prompt", STOP_AT_PROMPT, movie, YEX::Bookmark(1800, 0), "1800/0"},
        {"stop before the player played", STOP_LOADED, movie, YEX::Bookmark(), "0/0"},
        {"music stopped before it played", STOP_SONGS_LOADED, songs, YEX::Bookmark(30, 3), "30/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.item->setResumeBookmark(c.saved);
        const std::string before = storedBookmark(*c.item);
        ScriptedMediaBackend::resetScript();
        if (c.step == STOP_AT_PROMPT) {
            select(window, "Movie");
            command(window, ContentList::ID_PLAY_PAUSE);
            ASSERT_TRUE(QeraTest::pumpUntil([&] { return promptButton(window, 5103) != nullptr; }));
        } else {
            ASSERT_TRUE(playToReady(window, c.item == movie ? "Movie" : "Songs"));
            // Whatever the slider shows, nothing has played.
            window->GetPositionSlider()->SetRange(0, 6000);
            window->GetPositionSlider()->SetValue(957);
        }
        command(window, ContentList::ID_STOP);
        EXPECT_TRUE(stopped(window));
        EXPECT_EQ(before, storedBookmark(*c.item));
        EXPECT_EQ(c.stored, storedBookmark(*c.item));
    }

    // Closing the window at the prompt keeps the place as well.
    movie->setResumeBookmark(YEX::Bookmark(1800, 0));
    select(window, "Movie");
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return promptButton(window, 5103) != nullptr; }));
    closeWindow(window);
    EXPECT_EQ("1800/0", storedBookmark(*movie));
    EXPECT_TRUE(dialogs.shown.empty());
}

// The player cannot play what it loaded: the reason is shown, the player
// part goes, and the stored place stays as it was.
TEST_F(PlaybackTest, APlayerFailureIsShownStopsAndKeepsTheStoredPlace) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* movie = select(window, "Movie");
    ASSERT_NE(nullptr, movie);
    movie->setResumeBookmark(YEX::Bookmark(95, 0));
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return promptButton(window, 5103) != nullptr; }));
    click(promptButton(window, 5103));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return loaded(window); }));
    ASSERT_TRUE(playingAt(window, 957, 6000));
    backend()->raiseLoadFailed("No decoder for this stream");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !dialogs.shown.empty(); }));
    EXPECT_TRUE(stopped(window));
    EXPECT_EQ("Error", dialogs.shown[0].caption);
    EXPECT_EQ("Playback could not be started.\n\nNo decoder for this stream", dialogs.shown[0].message);
    EXPECT_EQ("95/0", storedBookmark(*movie));
    closeWindow(window);
}

// A download problem of the title that plays stops it (storing where it
// got to) and asks; Retry plays it again. A problem of another title while
// one plays is not shown.
TEST_F(PlaybackTest, ADownloadProblemOfThePlayingTitleStopsItAndRetryPlaysItAgain) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* songs = rowTitled(window->GetItemList(), "Songs");
    ASSERT_TRUE(playToReady(window, "Movie"));
    YEX::ContentItem* movie = window->GetItemAction()->getItem();
    ASSERT_TRUE(playingAt(window, 957, 6000));
    auto problem = [&](YEX::ContentItem* item) {
        ContentItemEvent event(wxEVT_CONTENTITEM_CHANGED, window->GetItemList()->GetId(),
                               YEX::ContentItemChange(item, YEX::ContentItemChange::CHANGE_DOWNLOAD_PROBLEM,
                                                      "Connection reset"));
        event.SetItemNames(item->getContentId(), item->getTitle());
        event.SetEventObject(window->GetItemList());
        window->GetItemList()->GetEventHandler()->ProcessEvent(event);
        QeraTest::pumpEvents();
    };
    problem(songs);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_NE(nullptr, window->GetMediaCtrl());

    dialogs.answers.push_back(wxID_OK);
    problem(movie);
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Network Error\n\nProblem while downloading Movie:\nConnection reset\n\nMake sure you are "
              "connected to the internet and retry.",
              dialogs.shown[0].message);
    EXPECT_EQ("Retry", dialogs.shown[0].okLabel);
    EXPECT_EQ("95/0", storedBookmark(*movie));
    // Retry plays it again: its resume prompt comes.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return promptButton(window, 5103) != nullptr; }));
    ASSERT_NE(nullptr, window->GetItemAction());
    EXPECT_EQ(movie, window->GetItemAction()->getItem());
    EXPECT_EQ(D::ACCESS_PLAY, window->GetItemAction()->getAccessType());
    command(window, ContentList::ID_STOP);
    closeWindow(window);
}

// While the movie plays its URL is served with ranges; after Stop nothing
// listens on the port any more.
TEST_F(PlaybackTest, StopEndsThePlaybackServer) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    // Stop is there only while something plays.
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(ContentList::ID_STOP));
    ASSERT_TRUE(playToReady(window, "Movie"));
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(ContentList::ID_STOP));

    const std::string url = window->GetPlaybackURL().utf8_string();
    EXPECT_EQ(0u, url.find("http://127.0.0.1:5359/")) << url;
    EXPECT_NE(std::string::npos, url.find("/play.mov")) << url;
    EXPECT_EQ(std::vector<std::string>{"Load " + url}, ScriptedMediaBackend::callsStartingWith("Load"));
    ASSERT_NE(nullptr, window->GetMediaCtrl()->GetContentItemBackend());
    EXPECT_EQ(rowTitled(window->GetItemList(), "Movie"),
              window->GetMediaCtrl()->GetContentItemBackend()->GetCurrentItem());
    const QeraTest::HttpAnswer answer = QeraTest::curl(_dir.path(), url, "-r 0-1");
    EXPECT_EQ(206, answer.status) << answer.output;
    EXPECT_EQ(0u, answer.header("content-range").find("bytes 0-1/")) << answer.header("content-range");
    EXPECT_EQ("vv", answer.body);

    command(window, ContentList::ID_STOP);
    EXPECT_TRUE(stopped(window));
    EXPECT_FALSE(portAccepts());
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(ContentList::ID_STOP));
    EXPECT_EQ("Stop", ScriptedMediaBackend::script().calls.back());
    EXPECT_TRUE(dialogs.shown.empty());
    closeWindow(window);
}

// The port held by another socket: the start fails with the socket's
// message in the log and the player part goes, whether it started at the
// ready status or from a button of the resume prompt.
TEST_F(PlaybackTest, AStartOnATakenPortIsLoggedAndStopped) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* movie = select(window, "Movie");
    ASSERT_NE(nullptr, movie);
    Poco::Net::ServerSocket holder(Poco::Net::SocketAddress("127.0.0.1", YEX::PlaybackHTTPServer::PORT));

    struct Case {
        const char* name;
        int position; // a saved place brings the prompt
        int click;
    };
    const Case cases[] = {
        {"at ready", 0, 0},
        {"Resume", 30, 5103},
        {"Restart", 30, 5104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movie->setResumeBookmark(YEX::Bookmark(c.position, 0));
        ScriptedMediaBackend::resetScript();
        QeraTest::LogCapture log;
        select(window, "Movie");
        command(window, ContentList::ID_PLAY_PAUSE);
        if (c.click != 0) {
            ASSERT_TRUE(QeraTest::pumpUntil([&] { return promptButton(window, c.click) != nullptr; }));
            click(promptButton(window, c.click));
        }
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled() && window->GetItemAction() == nullptr; }));
        EXPECT_TRUE(log.contains(wxLOG_Error, "in use")) << (log.records.empty() ? "" : log.records.back().text);
        EXPECT_TRUE(stopped(window));
        EXPECT_TRUE(ScriptedMediaBackend::callsStartingWith("Load").empty());
    }
    EXPECT_TRUE(dialogs.shown.empty());
    closeWindow(window);
}

// A load the back end refuses, or a back end that cannot make its control:
// the message, then the stop.
TEST_F(PlaybackTest, APlaybackThatCannotStartSaysSoAndStops) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);

    struct Case {
        const char* name;
        bool createSucceeds;
        bool loadSucceeds;
    };
    const Case cases[] = {
        {"refused load", true, false},
        {"no back end", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMediaBackend::resetScript();
        ScriptedMediaBackend::script().createSucceeds = c.createSucceeds;
        ScriptedMediaBackend::script().loadSucceeds = c.loadSucceeds;
        dialogs.shown.clear();
        select(window, "Movie");
        command(window, ContentList::ID_PLAY_PAUSE);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled() && !dialogs.shown.empty(); }));
        ASSERT_EQ(1u, dialogs.shown.size());
        EXPECT_EQ("Error", dialogs.shown[0].caption);
        EXPECT_EQ("Playback could not be started.", dialogs.shown[0].message);
        EXPECT_EQ(wxOK | wxICON_ERROR, dialogs.shown[0].style & (wxOK | wxCANCEL | wxICON_MASK));
        EXPECT_TRUE(stopped(window));
        EXPECT_FALSE(portAccepts());
    }
    closeWindow(window);
}

// A Stop that the user gives while the ready status is handled waits until
// the start has finished: the layout is drawn without user input.
TEST_F(PlaybackTest, AStopGivenDuringTheStartRunsAfterIt) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    select(window, "Movie");
    // Bound after the window's own handler, so tried before it: the Stop
    // is queued as the ready status arrives.
    bool queued = false;
    window->Bind(wxEVT_CONTENT_DATA_STATUS_CHANGED, [&](wxThreadEvent& event) {
        if (event.GetInt() == D::STATUS_READY && !queued) {
            queued = true;
            window->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ContentList::ID_STOP));
        }
        event.Skip();
    });
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return queued && window->IsEnabled() && stopped(window); }));
    // Loaded first, stopped afterwards.
    const std::vector<std::string>& calls = ScriptedMediaBackend::script().calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(1u, ScriptedMediaBackend::callsStartingWith("Load").size());
    EXPECT_EQ("Stop", calls.back());
    EXPECT_FALSE(portAccepts());
    EXPECT_TRUE(dialogs.shown.empty());
    closeWindow(window);
}

// The library refuses to store the bookmark (a trigger put in by the
// sqlite3 tool): the failure is logged, and the rest of the player part
// still goes.
TEST_F(PlaybackTest, AStopWhoseBookmarkCannotBeStoredStillTakesThePlayerDown) {
    library();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    ASSERT_TRUE(playToReady(window, "Movie"));
    const QeraTest::CommandResult r = QeraTest::runShell(
        "sqlite3 -cmd '.timeout " + std::to_string(QeraTest::HANG_GUARD_MS) + "' " + QeraTest::shellQuote(_dir.file("status") + "/content.db") +
        " \"CREATE TRIGGER refuse BEFORE INSERT ON UserData BEGIN SELECT RAISE(ABORT, 'refused by test'); END;\"");
    ASSERT_EQ(0, r.exitCode) << r.output;
    ASSERT_TRUE(playingAt(window, 300, 6000));

    QeraTest::LogCapture log;
    command(window, ContentList::ID_STOP);
    EXPECT_TRUE(log.contains(wxLOG_Error, "refused by test"));
    EXPECT_TRUE(stopped(window));
    EXPECT_FALSE(portAccepts());
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(ContentList::ID_STOP));
    closeWindow(window);
}

// A movie still downloading from nginx: its download's waits reach the
// window while it plays, and the stop unsubscribes from that download.
TEST_F(PlaybackTest, TheBufferingDisplayFollowsTheDownloadOnlyWhileItPlays) {
    if (!QeraTest::NginxServer::available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    Poco::File(_dir.file("www/slow")).createDirectories();
    Poco::File(_dir.file("nginx")).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), _dir.file("www/slow/Slow.vellmobile"),
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Slow", "2020", "Ann", "")},
                         {"AV_TS.DAT", std::string(4 * 1024 * 1024, 'v')}},
                        false);
    QeraTest::NginxServer::Options options;
    options.root = _dir.file("www");
    options.serverConfig = "location /slow/ { limit_rate 128k; }\n";
    QeraTest::NginxServer nginx(_dir.file("nginx"), options);

    DialogRecorder dialogs; // the slow-stream question is answered No: play on
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    YEX::ContentItem* slow =
        manager.requestItemForURL(YEX::URI(nginx.url("/slow/Slow.vellmobile")), "", "", false, true);
    ASSERT_NE(nullptr, slow);
    slow->startDownload();
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        return window->GetItemList()->GetRowCount() == 1 && slow->getDownload() != nullptr &&
               slow->getDownload()->status() == YEX::Download::STATUS_DOWNLOADING;
    }));
    YEX::Download* download = slow->getDownload();
    EXPECT_FALSE(download->waitProgress.hasDelegates());
    window->GetItemList()->setSelectedItem(slow, true);
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return loaded(window); }));
    EXPECT_EQ(YEX::Download::STATUS_DOWNLOADING, download->status());
    EXPECT_TRUE(download->waitProgress.hasDelegates());

    command(window, ContentList::ID_STOP);
    EXPECT_TRUE(stopped(window));
    EXPECT_EQ(download, slow->getDownload());
    EXPECT_FALSE(download->waitProgress.hasDelegates());
    closeWindow(window);
}

// A title of the account played for five minutes is offered for rating:
// after a Stop, Rate and Share comes on its own (with "Do not ask me
// again") once the stop has finished; when the window is destroyed it does
// not come and the offer stays with the engine.
TEST_F(PlaybackTest, TheRatingQuestionIsDeferredAndNeverAskedWhileTheWindowGoes) {
    library();
    DialogRecorder dialogs;
    QeraTest::ManualClock clock;
    YEX::ContentManager manager;
    manager.setClock(&clock);
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* movie = select(window, "Movie");
    ASSERT_NE(nullptr, movie);
    movie->setProjectId(3); // a title of the account

    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "stopped");
        ScriptedMediaBackend::resetScript();
        ASSERT_TRUE(playToReady(window, "Movie"));
        clock.advanceSeconds(300);
        dialogs.shown.clear();
        if (!destroyed) {
            command(window, ContentList::ID_STOP);
            EXPECT_TRUE(stopped(window));
            EXPECT_TRUE(dialogs.shown.empty()) << "asked inside the stop";
            ASSERT_TRUE(QeraTest::pumpUntil([&] { return !dialogs.shown.empty(); }));
            ASSERT_EQ(1u, dialogs.shown.size());
            EXPECT_EQ("Rate and Share", dialogs.shown[0].caption);
            EXPECT_EQ(std::vector<std::string>{"Do not ask me again"}, dialogs.shown[0].checkBoxes);
            EXPECT_EQ(nullptr, manager.requestItemForFeedback()) << "asked once";
        } else {
            delete window;
            QeraTest::pumpEvents();
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(movie, manager.requestItemForFeedback());
        }
    }
}
