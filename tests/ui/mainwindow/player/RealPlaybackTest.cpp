// The main window playing a movie package through the playback server with
// the real media back end over the platform's media player: a clip made by
// ffmpeg at test time, audio to a synchronised fakesink.
#include "../PlaybackFixture.h"
#include "support/MediaClips.h"
#include "support/PlaybackFixtures.h"
#include "support/desktop/WindowManager.h"

#include "library/item/Bookmark.h"
#include "ui/common/PowerHelper.h"
#include "support/desktop/RegisteredSleepPrevention.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/player/wxVellMediaBackend.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>

namespace {

class RealPlaybackTest : public PlaybackFixture {
protected:
    static void SetUpTestSuite() {
        PlaybackFixture::SetUpTestSuite();
        QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR);
        wxVellMediaBackend::SetAudioOutput("fakesink sync=true");
    }

    void TearDown() override {
        // Clearing the service forgets every requester's need.
        PowerHelper::SetSleepPrevention(nullptr);
        PlaybackFixture::TearDown();
    }

    // A movie package "Clip" of an ffmpeg-made clip of that many seconds,
    // or of the bytes given in place of a movie.
    void clipPackage(int seconds, const std::string& movie = std::string()) {
        const std::string clip = _dir.file("clip.mp4");
        if (movie.empty()) {
            QeraTest::makeClip(clip, "-map 0:v -map 1:a -t " + std::to_string(seconds));
        }
        QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Clip.vellmobile",
                            {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                             {"INFO/content.xml", QeraTest::contentXml("utf-8", "Clip", "2020", "Ann Lee", "")},
                             {"AV_TS.DAT", movie.empty() ? QeraTest::readFile(clip) : movie}},
                            false);
    }

    // Gives Play on the clip with a stored place and answers the resume
    // prompt with Resume.
    static void playResumed(VellMoviesContentList* window) {
        select(window, "Clip");
        command(window, ContentList::ID_PLAY_PAUSE);
        wxWindow* resume = nullptr;
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return (resume = wxWindow::FindWindowById(5103, window)) != nullptr; }));
        wxCommandEvent click(wxEVT_BUTTON, 5103);
        click.SetEventObject(resume);
        resume->HandleWindowEvent(click);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetMediaCtrl() != nullptr; }));
    }
};

} // namespace

// While the movie plays, its URL answers byte ranges; after Stop nothing
// listens on the port.
TEST_F(RealPlaybackTest, AMoviePackagePlaysFromTheWindowThroughThePlaybackServer) {
    const std::string clip = _dir.file("clip.mp4");
    QeraTest::makeClip(clip, "-map 0:v -map 1:a -t 3");
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Clip.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Clip", "2020", "Ann Lee", "")},
                         {"AV_TS.DAT", QeraTest::readFile(clip)}},
                        false);
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    // On the back end the window names itself.
    VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
    select(window, "Clip");
    command(window, ContentList::ID_PLAY_PAUSE);
    // Bound as soon as the control is there, before its load can end.
    bool loaded = false;
    bool bound = false;
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        if (!bound && window->GetMediaCtrl() != nullptr) {
            window->GetMediaCtrl()->Bind(wxEVT_MEDIA_LOADED, [&](wxMediaEvent& event) {
                loaded = true;
                event.Skip();
            });
            bound = true;
        }
        return window->GetMediaCtrl() != nullptr && window->IsEnabled();
    }));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return loaded; })) << "the clip did not load";
    EXPECT_EQ(3000, (window->GetMediaCtrl()->Length() + 500) / 1000 * 1000);
    // The window starts the loaded clip itself.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetMediaCtrl()->Tell() > 0; }));

    const QeraTest::HttpAnswer answer =
        QeraTest::curl(_dir.path(), window->GetPlaybackURL().utf8_string(), "-r 0-1");
    EXPECT_EQ(206, answer.status) << answer.output;
    EXPECT_EQ(0u, answer.header("content-range").find("bytes 0-1/")) << answer.header("content-range");
    EXPECT_EQ(QeraTest::readFile(clip).substr(0, 2), answer.body);

    command(window, ContentList::ID_STOP);
    EXPECT_EQ(nullptr, window->GetMediaCtrl());
    EXPECT_EQ(nullptr, window->GetPlaybackServer());
    EXPECT_FALSE(portAccepts());
    EXPECT_TRUE(dialogs.shown.empty());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Looks at the window every 50 ms from a timer of the main loop: while
// pictures keep the loop busy, a test's own pumping returns only between
// them, so what happens during playback is seen from inside the loop.
class Sampler {
public:
    explicit Sampler(std::function<void()> sample) : _sample(std::move(sample)) {
        _timer.SetOwner(&_timer);
        _timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _sample(); });
        _timer.Start(50);
    }
    ~Sampler() { _timer.Stop(); }

private:
    std::function<void()> _sample;
    wxTimer _timer;
};

// The window follows the player into its playing state: seeking on, the
// saved second resumed, the display kept awake, the usage counted, the
// position moving; played to its end, the stop stores it as finished.
TEST_F(RealPlaybackTest, AResumedMoviePlaysFromItsSavedSecondToItsEnd) {
    // Ten seconds (the clip sources' length), resumed at four: six seconds
    // of play, so that the samples see it playing however slowly a loaded
    // machine runs them.
    clipPackage(10);
    DialogRecorder dialogs;
    QeraTest::RegisteredSleepPrevention sleep;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
    YEX::ContentItem* clip = select(window, "Clip");
    ASSERT_NE(nullptr, clip);
    clip->setResumeBookmark(YEX::Bookmark(4, 0));
    playResumed(window);
    bool finished = false;
    window->GetMediaCtrl()->Bind(wxEVT_MEDIA_FINISHED, [&](wxMediaEvent& event) {
        finished = true;
        event.Skip();
    });
    wxCustomSlider* slider = window->GetPositionSlider();
    // Samples taken while the window showed the playing state.
    int playing = 0;
    long long firstPosition = -1;
    int largestValue = 0;
    bool assertion = false;
    {
        Sampler sampler([&] {
            VPMediaCtrl* ctrl = window->GetMediaCtrl();
            const YEX::ContentItemData* action = window->GetItemAction();
            if (ctrl == nullptr || action == nullptr || action->getUsageState() != D::USAGE_IN_USE ||
                !slider->IsEnabled() || !window->GetPlaybackTimer().IsRunning() ||
                ctrl->GetState() != wxMEDIASTATE_PLAYING) {
                return;
            }
            ++playing;
            if (firstPosition < 0) {
                firstPosition = ctrl->Tell();
            }
            largestValue = std::max(largestValue, slider->GetValue());
            assertion = assertion || PowerHelper::IsAssertionActive();
        });
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return finished; })) << "the end never reached the window";
    }
    EXPECT_GT(playing, 3) << "the window never showed it playing";
    EXPECT_EQ(100, slider->GetMax());
    // Resumed at 4 s.
    EXPECT_GE(firstPosition, 4000);
    EXPECT_LT(firstPosition, 6000);
    EXPECT_GE(largestValue, 55);
    EXPECT_TRUE(assertion);
    ASSERT_FALSE(sleep.calls().empty());
    EXPECT_EQ(QeraPlatform::SleepPrevention::PREVENT_DISPLAY_SLEEP, sleep.calls()[0].kind);

    // The player's own pause at the end follows.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !slider->IsEnabled(); }));
    command(window, ContentList::ID_STOP);
    EXPECT_EQ(nullptr, window->GetMediaCtrl());
    EXPECT_EQ("-1/0", storedBookmark(*clip));
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
    EXPECT_TRUE(dialogs.shown.empty());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Paused in the middle, the stop stores the second the player got to.
TEST_F(RealPlaybackTest, AStopInTheMiddleStoresTheSecondReached) {
    clipPackage(9);
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
    YEX::ContentItem* clip = select(window, "Clip");
    ASSERT_NE(nullptr, clip);
    clip->setResumeBookmark(YEX::Bookmark(2, 0));
    playResumed(window);
    bool paused = false;
    {
        // Pauses as a user would once the position display passes 3.5 s.
        Sampler sampler([&] {
            if (!paused && window->GetMediaCtrl() != nullptr && window->GetPositionSlider()->IsEnabled() &&
                window->GetPositionSlider()->GetValue() >= 35) {
                paused = true;
                command(window, ContentList::ID_PLAY_PAUSE);
            }
        });
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return paused; }));
    }
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !window->GetPositionSlider()->IsEnabled(); }));
    const int second = window->GetPositionSlider()->GetValue() / 10;
    EXPECT_GE(second, 3);
    EXPECT_LT(second, 9);
    command(window, ContentList::ID_STOP);
    EXPECT_EQ(std::to_string(second) + "/0", storedBookmark(*clip));
    EXPECT_TRUE(dialogs.shown.empty());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// Bytes that are no movie: the player's reason reaches the user, the player
// part goes, and the stored place stays.
TEST_F(RealPlaybackTest, AMovieThePlayerCannotPlayIsReportedAndStopped) {
    clipPackage(0, std::string(256 * 1024, 'x'));
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
    YEX::ContentItem* clip = select(window, "Clip");
    ASSERT_NE(nullptr, clip);
    clip->setResumeBookmark(YEX::Bookmark(3, 0));
    playResumed(window);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ("Error", dialogs.shown[0].caption);
    EXPECT_EQ(0u, dialogs.shown[0].message.find("Playback could not be started.\n\n")) << dialogs.shown[0].message;
    EXPECT_GT(dialogs.shown[0].message.size(), std::string("Playback could not be started.\n\n").size());
    EXPECT_EQ(nullptr, window->GetMediaCtrl());
    EXPECT_EQ(nullptr, window->GetItemAction());
    EXPECT_FALSE(portAccepts());
    EXPECT_EQ("3/0", storedBookmark(*clip));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

namespace {

// The command link of that label in the window's detail pane; null when
// none.
wxHyperlinkCtrl* commandLink(wxWindow* parent, const wxString& label) {
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child)) {
            if (link->GetLabel() == label) {
                return link;
            }
        } else if (wxHyperlinkCtrl* inner = commandLink(child, label)) {
            return inner;
        }
    }
    return nullptr;
}

} // namespace

// As a user plays under a window manager: a click that starts the clip (no
// resume prompt), then Space typed on the keyboard pauses it and Space
// again goes on, whichever of the ways to play was clicked. The keys go
// through the X server, so they reach only what the toolkit gave the
// keyboard focus.
TEST_F(RealPlaybackTest, SpaceTypedAfterAClickThatPlaysPausesAndGoesOn) {
    QeraTest::WindowManager windowManager(_dir.path());
    ASSERT_TRUE(windowManager.ready()) << windowManager.log();
    clipPackage(10);
    DialogRecorder dialogs;
    QeraTest::RegisteredSleepPrevention sleep;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
    YEX::ContentItem* clip = select(window, "Clip");
    ASSERT_NE(nullptr, clip);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->IsActive(); })) << "the window manager never activated it";

    const struct {
        const char* what;
        std::function<wxRect()> target;
        int clicks;
    } starts[] = {
        {"the transport bar's Play button", [&] { return window->GetPlayPauseButton()->GetScreenRect(); }, 1},
        {"the detail pane's Play link",
         [&] {
             wxHyperlinkCtrl* link = commandLink(window->GetDetailPanel(), "Play");
             return link != nullptr ? link->GetScreenRect() : wxRect();
         },
         1},
        {"the title's row",
         [&] {
             ContentItemsListBox* list = window->GetItemList();
             wxRect row = list->GetItemRect(0);
             row.Offset(list->GetScreenPosition());
             return row;
         },
         2},
    };
    wxUIActionSimulator input;
    // The window's state: seeking is on while it shows the movie playing.
    const auto state = [&] {
        VPMediaCtrl* ctrl = window->GetMediaCtrl();
        if (ctrl == nullptr || !window->IsEnabled()) {
            return wxMEDIASTATE_STOPPED;
        }
        const wxMediaState reported = ctrl->GetState();
        return reported == wxMEDIASTATE_PLAYING && !window->GetPositionSlider()->IsEnabled() ? wxMEDIASTATE_STOPPED
                                                                                             : reported;
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        // Without a stored place no resume prompt stands in the way.
        clip->setResumeBookmark(YEX::Bookmark());
        const wxRect target = start.target();
        ASSERT_FALSE(target.IsEmpty());
        const wxPoint middle = target.GetPosition() + wxSize(target.width / 2, target.height / 2);
        input.MouseMove(middle);
        // The pointer is over the control before the press.
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxGetMousePosition() == middle; }));
        QeraTest::pumpEvents();
        if (start.clicks == 2) {
            input.MouseDblClick();
        } else {
            input.MouseClick();
        }
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return state() == wxMEDIASTATE_PLAYING; }))
            << "the click did not play";
        // The player's own pause at the end is no answer to the key.
        bool finished = false;
        window->GetMediaCtrl()->Bind(wxEVT_MEDIA_FINISHED, [&](wxMediaEvent& event) {
            finished = true;
            event.Skip();
        });

        input.Char(WXK_SPACE);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return finished || state() == wxMEDIASTATE_PAUSED; }));
        ASSERT_FALSE(finished) << "Space did not pause; the keyboard focus is on "
                               << (wxWindow::FindFocus() != nullptr ? wxWindow::FindFocus()->GetName().utf8_string()
                                                                    : std::string("nothing"));
        input.Char(WXK_SPACE);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return finished || state() == wxMEDIASTATE_PLAYING; }));
        EXPECT_FALSE(finished) << "Space did not go on";

        command(window, ContentList::ID_STOP);
        ASSERT_EQ(nullptr, window->GetMediaCtrl());
        // The library view is back and laid out before the next click.
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetDetailPanel()->IsShownOnScreen(); }));
        QeraTest::pumpEvents();
    }
    EXPECT_TRUE(dialogs.shown.empty());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
