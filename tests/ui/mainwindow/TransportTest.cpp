// The transport bar of the main window while a title plays on the scripted
// back end: one seek per drag of the position slider, the resume of a saved
// position and its failure, the buffering message and its hold, the
// play/pause image, the sleep prevention, and the keys.
#include "PlaybackFixture.h"

#include "support/desktop/RegisteredSleepPrevention.h"

#include "library/item/Bookmark.h"
#include "net/Download.h"
#include "support/NginxServer.h"
#include "ui/common/PowerHelper.h"
#include "ui/common/ResourceImages.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/player/VellMediaEvents.h"

#include <Poco/File.h>

#include <wx/image.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

class TransportTest : public PlaybackFixture {
protected:
    void TearDown() override {
        PowerHelper::SetSleepPrevention(nullptr);
        PlaybackFixture::TearDown();
    }

    // The window playing the title on the scripted back end, seeking on;
    // null when it did not get there.
    VellMoviesContentList* playing(YEX::ContentManager& manager, const std::string& title) {
        VellMoviesContentList* window = open(manager);
        if (!playToReady(window, title) || backend() == nullptr) {
            ADD_FAILURE() << title << " did not load";
            return nullptr;
        }
        ScriptedMediaBackend::script().durationMs = 600000;
        backend()->raiseStateChanged(wxMEDIASTATE_PLAYING);
        EXPECT_TRUE(pumpUntil([&] { return window->GetPositionSlider()->IsEnabled(); }));
        return window;
    }

    static void state(VellMoviesContentList* window, wxMediaState s) {
        backend()->raiseStateChanged(s);
        pumpUntil([&] { return window->GetMediaCtrl()->GetState() == s; });
        pumpEvents();
    }

    // A mouse event on the slider as the toolkit gives it.
    static void mouse(wxWindow* target, wxEventType type, int x, bool leftDown) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, target->GetClientSize().y / 2));
        event.SetLeftDown(leftDown);
        event.SetEventObject(target);
        target->HandleWindowEvent(event);
    }

    // Whether two glyphs have the same shape: the buttons recolour their
    // glyphs, so only the opacity is compared.
    static bool sameGlyph(const wxBitmap& a, const wxBitmap& b) {
        if (!a.IsOk() || !b.IsOk()) {
            return false;
        }
        const wxImage x = a.ConvertToImage();
        const wxImage y = b.ConvertToImage();
        if (x.GetSize() != y.GetSize() || !x.HasAlpha() || !y.HasAlpha()) {
            return false;
        }
        const size_t pixels = static_cast<size_t>(x.GetWidth()) * x.GetHeight();
        return std::equal(x.GetAlpha(), x.GetAlpha() + pixels, y.GetAlpha());
    }

    static void key(VellMoviesContentList* window, int code) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.SetEventObject(window);
        window->HandleWindowEvent(event);
    }
};

TEST_F(TransportTest, ADragOfThePositionSliderSeeksOnceAtItsRelease) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    wxCustomSlider* slider = window->GetPositionSlider();
    ASSERT_EQ(6000, slider->GetMax());
    const int w = slider->GetClientSize().x;
    ASSERT_GT(w, 20);

    // "d" press, "m" a move with the button down, "l" the capture lost,
    // "u" release; "p" pauses first, which disables the slider.
    const struct {
        const char* steps;
        size_t seeks;
        const char* what;
    } cases[] = {
        {"dmmmu", 1, "a drag over several moves"},
        {"du", 1, "a click"},
        {"dmlu", 1, "the capture lost during the drag, then the release"},
        {"pdu", 0, "a click on the slider of a paused playback"},
    };
    for (const auto& c : cases) {
        state(window, wxMEDIASTATE_PLAYING);
        ScriptedMediaBackend::script().calls.clear();
        int x = w / 2;
        // Read at the release: once the playback timer runs again, its
        // ticks move the thumb to the player's position.
        int released = -1;
        for (const char* s = c.steps; *s != '\0'; ++s) {
            switch (*s) {
            case 'p':
                state(window, wxMEDIASTATE_PAUSED);
                break;
            case 'd':
                mouse(slider, wxEVT_LEFT_DOWN, x, true);
                break;
            case 'm':
                x -= 5;
                mouse(slider, wxEVT_MOTION, x, true);
                break;
            case 'l': {
                // The system took the capture away, then told the slider.
                if (slider->HasCapture()) {
                    slider->ReleaseMouse();
                }
                wxMouseCaptureLostEvent lost(slider->GetId());
                lost.SetEventObject(slider);
                slider->HandleWindowEvent(lost);
                break;
            }
            case 'u':
                mouse(slider, wxEVT_LEFT_UP, x, false);
                released = slider->GetValue();
                break;
            }
            pumpEvents();
        }
        pumpEvents();
        const std::vector<std::string> seeks = ScriptedMediaBackend::callsStartingWith("Seek");
        EXPECT_EQ(c.seeks, seeks.size()) << c.what;
        if (c.seeks == 1 && seeks.size() == 1) {
            // The value the thumb was let go at, in milliseconds.
            EXPECT_EQ("Seek " + std::to_string(released * 100), seeks[0]) << c.what;
            EXPECT_TRUE(window->GetPlaybackTimer().IsRunning()) << c.what;
        }
        if (c.seeks == 0) {
            EXPECT_FALSE(window->GetPlaybackTimer().IsRunning()) << c.what;
        }
    }
    window->Destroy();
    pumpEvents();
}

TEST_F(TransportTest, WhileTheThumbIsDraggedTheTimeLabelShowsItsPositionAlone) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    wxCustomSlider* slider = window->GetPositionSlider();
    mouse(slider, wxEVT_LEFT_DOWN, slider->GetClientSize().x / 2, true);
    pumpEvents();
    EXPECT_FALSE(window->GetPlaybackTimer().IsRunning());
    EXPECT_EQ(VellMoviesContentList::secondsToTime(slider->GetValue() / 10), window->GetTimeLabel()->GetLabel());
    mouse(slider, wxEVT_LEFT_UP, slider->GetClientSize().x / 2, false);
    pumpEvents();
    window->Destroy();
    pumpEvents();
}

TEST_F(TransportTest, AFailedResumeSeekShowsItsMessageAtEachPlayUntilOneSucceeds) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* movie = select(window, "Movie");
    ASSERT_NE(nullptr, movie);
    movie->setResumeBookmark(YEX::Bookmark(95, 0));
    DialogRecorder dialogs;
    command(window, ContentList::ID_PLAY_PAUSE);
    // The resume prompt's "Resume".
    const int resumeId = 5103;
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindWindowById(resumeId, window) != nullptr; }));
    wxWindow* resume = wxWindow::FindWindowById(resumeId, window);
    wxCommandEvent click(wxEVT_BUTTON, resumeId);
    click.SetEventObject(resume);
    resume->HandleWindowEvent(click);
    ASSERT_TRUE(pumpUntil([&] { return loaded(window); }));
    ScriptedMediaBackend::script().calls.clear();
    ScriptedMediaBackend::script().seekSucceeds = false;

    auto resumeMessages = [&] {
        size_t n = 0;
        for (const DialogRecorder::Shown& shown : dialogs.shown) {
            n += shown.message == "Could not resume playback" ? 1 : 0;
        }
        return n;
    };
    state(window, wxMEDIASTATE_PLAYING);
    EXPECT_EQ(1u, resumeMessages());
    EXPECT_EQ("Error", dialogs.shown.empty() ? "" : dialogs.shown.back().caption);
    state(window, wxMEDIASTATE_PAUSED);
    state(window, wxMEDIASTATE_PLAYING);
    EXPECT_EQ(2u, resumeMessages());
    EXPECT_EQ((std::vector<std::string>{"Seek 95000", "Seek 95000"}), ScriptedMediaBackend::callsStartingWith("Seek"));

    // It succeeds: never again in this playback.
    ScriptedMediaBackend::script().seekSucceeds = true;
    ScriptedMediaBackend::script().positionMs = 95000;
    state(window, wxMEDIASTATE_PAUSED);
    state(window, wxMEDIASTATE_PLAYING);
    state(window, wxMEDIASTATE_PAUSED);
    state(window, wxMEDIASTATE_PLAYING);
    EXPECT_EQ(2u, resumeMessages());
    EXPECT_EQ(3u, ScriptedMediaBackend::callsStartingWith("Seek").size());
    window->Destroy();
    pumpEvents();
}

// The saved place is read again at each change to playing until it is
// applied; one that cannot be read by then (the account's values brought
// in meanwhile) plays on from where it is instead of escaping the handler.
TEST_F(TransportTest, AnUnreadableSavedPlaceIsPlayedOnFromWhereItIs) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    DialogRecorder dialogs;
    window->GetItemAction()->getItem()->writeUserData("ResumeBookmark", "not a bookmark <");
    ScriptedMediaBackend::script().calls.clear();
    state(window, wxMEDIASTATE_PAUSED);
    state(window, wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(ScriptedMediaBackend::callsStartingWith("Seek").empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(window->GetPlaybackTimer().IsRunning());
    window->Destroy();
    pumpEvents();
}

TEST_F(TransportTest, BufferingIsShownWhileAReaderWaitsAndForOneSecondAfterTheLastWait) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    const wxString description = window->GetStatusText()->GetLabel();
    auto report = [&](int percent) {
        wxCommandEvent event(wxEVT_BUFFERING_PROGRESS);
        event.SetInt(percent);
        window->GetEventHandler()->AddPendingEvent(event);
        pumpEvents();
    };
    wxTimer& hold = window->GetBufferingTimer();

    // 0 and then 100 at once: the message stays for the hold.
    report(0);
    EXPECT_EQ("Buffering...", window->GetStatusText()->GetLabel());
    EXPECT_FALSE(hold.IsRunning());
    report(100);
    EXPECT_EQ("Buffering...", window->GetStatusText()->GetLabel());
    ASSERT_TRUE(hold.IsRunning());
    EXPECT_EQ(1000, hold.GetInterval());
    EXPECT_TRUE(hold.IsOneShot());
    // A new wait within the hold keeps the message and stops its removal.
    report(0);
    EXPECT_FALSE(hold.IsRunning());
    // A second reader (a seek) waits beside the first: the first one's
    // data does not start the hold.
    report(0);
    report(100);
    EXPECT_FALSE(hold.IsRunning());
    EXPECT_EQ("Buffering...", window->GetStatusText()->GetLabel());
    report(100);
    ASSERT_TRUE(hold.IsRunning());
    // The hold ends.
    hold.Stop();
    hold.Notify();
    pumpEvents();
    EXPECT_EQ(description, window->GetStatusText()->GetLabel());
    EXPECT_TRUE(window->GetStatusMessage().empty());

    // A wait told just before a stop arrives after it: its end never comes.
    command(window, ContentList::ID_STOP);
    ASSERT_EQ(nullptr, window->GetItemAction());
    report(0);
    EXPECT_TRUE(window->GetStatusMessage().empty());
    window->Destroy();
    pumpEvents();
}

// The end of a track moves on to the next; the end of the last one stops
// there, or with repeat starts the first again.
TEST_F(TransportTest, TheEndOfATrackPlaysTheNextAndTheLastEndsOrRepeats) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Songs");
    ASSERT_NE(nullptr, window);
    auto finish = [&] {
        ScriptedMediaBackend::script().calls.clear();
        backend()->raiseFinished();
        // The next track loads in the handler of the queued end.
        pumpEvents();
        const std::vector<std::string> loads = ScriptedMediaBackend::callsStartingWith("Load");
        return loads.empty() ? std::string("none") : loads.back().substr(loads.back().rfind('?'));
    };
    EXPECT_EQ("?chapter=1", finish());
    EXPECT_EQ(1, window->GetCurrentChapter());
    EXPECT_EQ("?chapter=2", finish());
    // The last track ends without repeat: nothing more plays.
    window->GetPositionSlider()->SetValue(1500);
    EXPECT_EQ("none", finish());
    EXPECT_EQ(0, window->GetCurrentChapter());
    EXPECT_EQ(0, window->GetPositionSlider()->GetValue());

    command(window, ContentList::ID_REPEAT);
    EXPECT_TRUE(window->GetItemAction()->getPlaybackRepeat());
    EXPECT_TRUE(window->GetMenuBar()->IsChecked(ContentList::ID_REPEAT));
    EXPECT_EQ("?chapter=1", finish());
    EXPECT_EQ("?chapter=2", finish());
    EXPECT_EQ("?chapter=0", finish());
    command(window, ContentList::ID_REPEAT);
    EXPECT_FALSE(window->GetMenuBar()->IsChecked(ContentList::ID_REPEAT));
    window->Destroy();
    pumpEvents();
}

// A disc's menu has no position: seeking goes off and the caption says
// so; the title that follows seeks again.
TEST_F(TransportTest, AMenuTurnsSeekingOffAndATitleTurnsItBackOn) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    auto domain = [&](int value) {
        wxCommandEvent event(wxEVT_MEDIA_DVD_DOMAIN_CHANGE, window->GetMediaCtrl()->GetId());
        event.SetInt(value);
        event.SetEventObject(window->GetMediaCtrl());
        window->GetMediaCtrl()->HandleWindowEvent(event);
        pumpEvents();
    };
    window->GetPositionSlider()->SetValue(700);
    domain(2);
    EXPECT_EQ("Menu", window->GetStatusText()->GetLabel());
    EXPECT_FALSE(window->GetPositionSlider()->IsEnabled());
    EXPECT_EQ(0, window->GetPositionSlider()->GetValue());
    EXPECT_EQ("0:00", window->GetTimeLabel()->GetLabel());
    EXPECT_FALSE(window->GetPlaybackTimer().IsRunning());
    domain(3);
    EXPECT_TRUE(window->GetPositionSlider()->IsEnabled());
    EXPECT_EQ("0:00 / 10:00", window->GetTimeLabel()->GetLabel());
    EXPECT_TRUE(window->GetPlaybackTimer().IsRunning());
    window->Destroy();
    pumpEvents();
}

TEST_F(TransportTest, ThePlayPauseImageFollowsThePlayersState) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    const wxBitmap play = GetBitmapFromResource("btn_play", 0);
    const wxBitmap pause = GetBitmapFromResource("btn_pause", 0);
    ASSERT_TRUE(pause.IsOk());
    const struct {
        wxMediaState state;
        bool pauseImage;
        bool seeking;
    } cases[] = {
        {wxMEDIASTATE_PLAYING, true, true},
        {wxMEDIASTATE_PAUSED, false, false},
        {wxMEDIASTATE_PLAYING, true, true},
        {wxMEDIASTATE_STOPPED, false, false},
    };
    for (const auto& c : cases) {
        state(window, c.state);
        EXPECT_TRUE(sameGlyph(c.pauseImage ? pause : play, window->GetPlayPauseButton()->GetBitmap())) << c.state;
        EXPECT_EQ(c.seeking, window->GetPositionSlider()->IsEnabled()) << c.state;
        EXPECT_EQ(c.seeking, window->GetPlaybackTimer().IsRunning()) << c.state;
    }
    window->Destroy();
    pumpEvents();
}

TEST_F(TransportTest, SleepIsPreventedWhileATitlePlaysAndAllowedAfterItStops) {
    library();
    const struct {
        const char* title;
        QeraPlatform::SleepPrevention::Kind kind;
    } cases[] = {
        {"Movie", QeraPlatform::SleepPrevention::PREVENT_DISPLAY_SLEEP},
        {"Songs", QeraPlatform::SleepPrevention::PREVENT_SYSTEM_SLEEP},
    };
    for (const auto& c : cases) {
        RegisteredSleepPrevention sleep;
        YEX::ContentManager manager;
        WindowsClosedAtEnd closeAtEnd;
        VellMoviesContentList* window = playing(manager, c.title);
        ASSERT_NE(nullptr, window);
        // The position display's next tick takes the assertion.
        EXPECT_TRUE(pumpUntil([] { return PowerHelper::IsAssertionActive(); })) << c.title;
        ASSERT_FALSE(sleep.calls().empty());
        EXPECT_EQ("acquire", sleep.calls()[0].what);
        EXPECT_EQ(c.kind, sleep.calls()[0].kind) << c.title;
        // Stopped while the player still reports that it plays.
        command(window, ContentList::ID_STOP);
        EXPECT_TRUE(pumpUntil([] { return !PowerHelper::IsAssertionActive(); })) << c.title;
        EXPECT_FALSE(window->GetPlaybackTimer().IsRunning()) << c.title;
        EXPECT_FALSE(window->GetPositionSlider()->IsEnabled()) << c.title;
        EXPECT_EQ("release", sleep.calls().back().what);
        window->Destroy();
        pumpEvents();
    }
}

TEST_F(TransportTest, SpaceTogglesPlaybackOnlyWhileATitlePlays) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    select(window, "Movie");
    key(window, WXK_SPACE);
    pumpEvents();
    // Nothing plays: Space starts nothing.
    EXPECT_EQ(nullptr, window->GetItemAction());

    ASSERT_TRUE(playToReady(window, "Movie"));
    state(window, wxMEDIASTATE_PLAYING);
    ScriptedMediaBackend::script().calls.clear();
    key(window, WXK_SPACE);
    pumpEvents();
    EXPECT_EQ((std::vector<std::string>{"Pause"}), ScriptedMediaBackend::callsStartingWith("Pause"));
    state(window, wxMEDIASTATE_PAUSED);
    key(window, WXK_SPACE);
    pumpEvents();
    EXPECT_EQ((std::vector<std::string>{"Play"}), ScriptedMediaBackend::callsStartingWith("Play"));
    window->Destroy();
    pumpEvents();
}

TEST_F(TransportTest, ReleasingTheVolumeSliderWhileMutedBringsTheSoundBackAtItsValue) {
    library();
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    command(window, ContentList::ID_MUTE);
    EXPECT_TRUE(window->IsMuted());
    EXPECT_EQ(0, window->GetVolumeSlider()->GetValue());
    ScriptedMediaBackend::script().calls.clear();

    window->GetVolumeSlider()->SetValue(40);
    wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, window->GetVolumeSlider()->GetId(), 0, wxHORIZONTAL);
    release.SetEventObject(window->GetVolumeSlider());
    window->GetVolumeSlider()->HandleWindowEvent(release);
    pumpEvents();
    EXPECT_FALSE(window->IsMuted());
    EXPECT_EQ(40, window->GetVolumeSlider()->GetValue());
    EXPECT_DOUBLE_EQ(0.4, window->GetVolume());
    EXPECT_EQ("SetVolume 0.40", ScriptedMediaBackend::callsStartingWith("SetVolume").back());
    EXPECT_TRUE(sameGlyph(GetBitmapFromResource("btn_sound", 0), window->GetSoundButton()->GetBitmap()));
    window->Destroy();
    pumpEvents();
}

} // namespace

// A download keeps the system awake: a movie that plays meanwhile takes the
// display in its place, and stopping the movie goes back to the system
// assertion instead of dropping what the download still needs. The
// download is a real one from nginx, slowed down so that it runs on.
TEST_F(TransportTest, StoppingAMovieKeepsTheSystemAwakeWhileADownloadRuns) {
    if (!NginxServer::available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    library();
    Poco::File(_dir.file("www/slow")).createDirectories();
    Poco::File(_dir.file("nginx")).createDirectories();
    pythonZip(_dir.file("work"), _dir.file("www/slow/Slow.vellpackage"),
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "Slow", "2020", "Ann", "")},
               {"CONTENT/data.bin", std::string(4 * 1024 * 1024, 'x')}},
              false);
    NginxServer::Options options;
    options.root = _dir.file("www");
    options.serverConfig = "location /slow/ { limit_rate 64k; }\n";
    NginxServer nginx(_dir.file("nginx"), options);

    RegisteredSleepPrevention sleep;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager);
    YEX::ContentItem* slow =
        manager.requestItemForURL(YEX::URI(nginx.url("/slow/Slow.vellpackage")), "", "", false, true);
    ASSERT_NE(nullptr, slow);
    slow->startDownload();
    ASSERT_TRUE(pumpUntil([] { return PowerHelper::ActiveState() == PowerHelper::POWER_PREVENT_SYSTEM_SLEEP; }));

    ASSERT_TRUE(playToReady(window, "Movie"));
    ASSERT_NE(nullptr, backend());
    ScriptedMediaBackend::script().durationMs = 600000;
    backend()->raiseStateChanged(wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(pumpUntil([] { return PowerHelper::ActiveState() == PowerHelper::POWER_PREVENT_DISPLAY_SLEEP; }));

    command(window, ContentList::ID_STOP);
    EXPECT_TRUE(pumpUntil([] { return PowerHelper::ActiveState() == PowerHelper::POWER_PREVENT_SYSTEM_SLEEP; }))
        << PowerHelper::ActiveState();

    // The download's end lets the machine sleep.
    slow->getDownload()->suspend(true);
    EXPECT_TRUE(pumpUntil([] { return PowerHelper::ActiveState() == PowerHelper::POWER_ALLOW_SLEEP; }));
    window->Destroy();
    pumpEvents();
}

// While a title plays the window's title names it; the service
// environment of a service other than the default is named in brackets.
TEST_F(TransportTest, TheWindowTitleNamesThePlayingTitleAndTheServiceEnvironment) {
    library();
    YEX::ContentManager manager;
    // Nothing answers there; only its name matters.
    manager.setServiceURL("http://127.0.0.1:9/service");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = playing(manager, "Movie");
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(pumpUntil([&] { return window->GetTitle().StartsWith("Movie - QERA Player"); }))
        << window->GetTitle().utf8_string();
    EXPECT_TRUE(window->GetTitle().EndsWith(" [127.0.0.1]")) << window->GetTitle().utf8_string();
    command(window, ContentList::ID_STOP);
    EXPECT_TRUE(pumpUntil([&] { return window->GetTitle().StartsWith("QERA Player"); }))
        << window->GetTitle().utf8_string();
    EXPECT_TRUE(window->GetTitle().EndsWith(" [127.0.0.1]")) << window->GetTitle().utf8_string();
    window->Destroy();
    pumpEvents();
}
