// The player's DVD bridge in a real media control on the headless X
// server: the navigation helper runs a corpus disc's navigation with the
// real emulator, each segment it prepares is played as an MP4 clip made by
// ffmpeg and served by nginx, by the platform's media player (audio to a
// synchronised fakesink). What the main window would see is recorded from
// the control's events.
#include "ui/player/NavHelperEmulatorReads.h"
#include "ui/player/NavHelperFactory.h"
#include "ui/player/NavHelperNavigation.h"
#include "ui/player/NavHelperOverlayControl.h"
#include "ui/player/VellMediaEvents.h"
#include "ui/player/wxVellMediaBackend.h"

#include "playback/RemuxNavHelper.h"

#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"

#include "support/DiscLibrary.h"
#include "support/MediaClips.h"
#include "support/ServedNavHelper.h"
#include "support/desktop/WindowTestHelpers.h"

#include <Poco/Event.h>
#include <Poco/Path.h>
#include <Poco/URI.h>

#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/uri.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using QeraTest::pumpEvents;
using QeraTest::pumpUntil;
using QeraTest::ServedNavHelper;
using YEX::RemuxNavHelper;

namespace {

class TestMediaCtrl : public wxMediaCtrl {
public:
    wxVellMediaBackend* backend() const { return static_cast<wxVellMediaBackend*>(m_imp); }
};

void settle() {
    for (int i = 0; i < 20; ++i) {
        pumpEvents();
    }
}

const char* const DISCS[] = {"firstplay-menu", "streams", "subtitles"};

class NavHelperMediaBackendTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR);
        wxVellMediaBackend::SetAudioOutput("fakesink sync=true");
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }

    void SetUp() override {
        if (clips == nullptr) {
            ASSERT_NO_THROW(clips = new QeraTest::MediaClipServer());
        }
        lib.reset(new QeraTest::DiscLibrary(std::vector<std::string>(std::begin(DISCS), std::end(DISCS))));
        setNavHelperFactory([this](YEX::ContentItem* item, YEX::PlaybackHTTPServer*) -> RemuxNavHelper* {
            if (failConstruction) {
                throw std::runtime_error("no helper here");
            }
            std::string disc = Poco::Path(item->localFileName()).getBaseName();
            auto source = std::make_unique<QeraTest::ScriptedSegmentSource>(disc);
            if (failFirstLoad) {
                source->fail(true);
            }
            helper = new ServedNavHelper(item, std::move(source), clips->url(menuClip), clips->url(titleClip));
            return helper;
        });
        frame = new wxFrame(nullptr, wxID_ANY, "dvd-player", wxDefaultPosition, wxSize(640, 480));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        ctrl = new TestMediaCtrl();
        ASSERT_TRUE(ctrl->Create(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(480, 360), 0,
                                 "wxVellMediaBackend"));
        sizer->Add(ctrl, 1, wxEXPAND);
        backend = ctrl->backend();
        backend->SetContentManager(&lib->manager);
        recordMedia(wxEVT_MEDIA_LOADED, "loaded");
        recordMedia(wxEVT_MEDIA_STATECHANGED, "statechanged");
        recordMedia(wxEVT_MEDIA_FINISHED, "finished");
        recordMedia(wxEVT_MEDIA_STOP, "stop");
        ctrl->Bind(wxEVT_MEDIA_NAVIGATION_AVAILABLE, [this](wxCommandEvent& event) {
            note("navigation");
            navigation = dynamic_cast<wxMediaCtrlNavigation*>(event.GetEventObject());
        });
        recordInt(wxEVT_MEDIA_DVD_DOMAIN_CHANGE, "domain");
        recordInt(wxEVT_MEDIA_DVD_TITLE_CHANGE, "title");
        recordInt(wxEVT_MEDIA_DVD_CHAPTER_START, "chapter");
        ctrl->Bind(wxEVT_MEDIA_LOAD_FAILED, [this](wxCommandEvent& event) {
            note("failed");
            failure = event.GetString();
        });
        ASSERT_TRUE(QeraTest::showAndWait(frame));
    }

    void TearDown() override {
        frame->Destroy();
        settle();
        setNavHelperFactory(NavHelperFactory());
        wxVellMediaBackend::SetPostedObserver(nullptr);
        lib.reset();
    }

    void note(const std::string& name) {
        events.push_back(name);
        offMain = offMain || !wxThread::IsMain();
    }
    void recordMedia(const wxEventTypeTag<wxMediaEvent>& type, const std::string& name) {
        ctrl->Bind(type, [this, name](wxMediaEvent& event) {
            note(name);
            event.Skip();
        });
    }
    void recordInt(const wxEventTypeTag<wxCommandEvent>& type, const std::string& name) {
        ctrl->Bind(type, [this, name](wxCommandEvent& event) { note(name + ":" + std::to_string(event.GetInt())); });
    }
    int count(const std::string& name) const { return static_cast<int>(std::count(events.begin(), events.end(), name)); }
    bool seen(const std::string& name) const { return count(name) > 0; }

    wxURI itemUri(const std::string& disc) {
        Poco::URI uri;
        uri.setScheme("contentitem");
        uri.setPath(lib->packagePath(disc));
        return wxURI(wxString::FromUTF8(uri.toString()));
    }
    // Loads the disc and waits for the first segment to show.
    void playDisc(const std::string& disc) {
        ASSERT_TRUE(ctrl->Load(itemUri(disc)));
        // The helper is made off the main thread.
        ASSERT_TRUE(pumpUntil([&] { return backend->GetNavigationHelper() != nullptr || seen("failed"); }));
        ASSERT_NE(helper, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return seen("loaded") || seen("failed") || seen("finished"); }));
        ASSERT_FALSE(seen("failed")) << failure.utf8_string();
        settle();
    }

    static QeraTest::MediaClipServer* clips;
    std::unique_ptr<QeraTest::DiscLibrary> lib;
    std::string menuClip = "two-seconds.mp4";
    std::string titleClip = "plain.mp4";
    bool failFirstLoad = false;
    bool failConstruction = false;
    ServedNavHelper* helper = nullptr;
    wxFrame* frame = nullptr;
    TestMediaCtrl* ctrl = nullptr;
    wxVellMediaBackend* backend = nullptr;
    std::vector<std::string> events;
    bool offMain = false;
    wxMediaCtrlNavigation* navigation = nullptr;
    wxString failure;
};

QeraTest::MediaClipServer* NavHelperMediaBackendTest::clips = nullptr;

// A disc whose first play jumps into its title: the helper's own chapter
// report, then the navigation, the title domain, the title and its chapter,
// and only then the toolkit's loaded event. A disc that starts in its menu:
// the navigation, the menu domain, loaded, and neither title nor chapter.
TEST_F(NavHelperMediaBackendTest, AnnouncesATitleAndAMenuInTheirOrder) {
    // The menu's buttons come with the ticks of its playing stream: one
    // long enough to be still playing on a loaded machine.
    menuClip = "long.mp4";
    struct Case {
        const char* disc;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"streams", {"chapter:1", "navigation", "domain:3", "title:1", "chapter:1", "loaded"}},
        {"firstplay-menu", {"navigation", "domain:2", "loaded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        TearDown();
        events.clear();
        helper = nullptr;
        navigation = nullptr;
        SetUp();
        playDisc(c.disc);
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(offMain);
        ASSERT_NE(navigation, nullptr);
        EXPECT_EQ(navigation, backend->GetNavigation());
        EXPECT_NE(dynamic_cast<NavHelperNavigation*>(navigation), nullptr);
        EXPECT_EQ(helper->getNavigationState(), RemuxNavHelper::STATE_PLAYING);
        EXPECT_EQ(backend->GetNavigationHelper(), helper);
        // Nothing to resume: no seek away from the start.
        EXPECT_LT(ctrl->Tell(), 1000);

        // The overlay lies over the whole control, in a sizer of its own.
        NavHelperOverlayControl* overlay = backend->GetOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->GetParent(), ctrl);
        EXPECT_EQ(overlay->GetName(), "control");
        EXPECT_EQ(overlay->GetNavigationHelper(), helper);
        EXPECT_TRUE(overlay->GetFont().GetWeight() >= wxFONTWEIGHT_BOLD);
        ASSERT_NE(ctrl->GetSizer(), nullptr);
        wxSizerItem* place = ctrl->GetSizer()->GetItem(overlay);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->GetProportion(), 1);
        EXPECT_EQ(place->GetFlag(), wxEXPAND);
        // The control keeps the picture's shape (the corpus is 4:3).
        wxSizerItem* shape = frame->GetSizer()->GetItem(ctrl);
        ASSERT_NE(shape, nullptr);
        EXPECT_NEAR(shape->GetRatio(), 4.0 / 3.0, 1e-4);
        if (c.expected[1] == "domain:2") {
            // The menu's buttons reach the overlay through the ticks of
            // the playing menu.
            ASSERT_TRUE(ctrl->Play());
            EXPECT_TRUE(pumpUntil([&] { return overlay->HasOverlay(); }));
        }
    }
}

// The first load fails on the helper's pool thread: the control gets the
// stop event, then state-changed and finished, all on the main thread, and
// no movie loads.
TEST_F(NavHelperMediaBackendTest, AFirstLoadThatFailsOnAnEngineThreadStopsOnTheMainThread) {
    failFirstLoad = true;
    ASSERT_TRUE(ctrl->Load(itemUri("streams")));
    ASSERT_TRUE(pumpUntil([&] { return seen("finished"); }));
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"stop", "statechanged", "finished"}));
    EXPECT_FALSE(offMain);
    EXPECT_EQ(helper->getNavigationState(), RemuxNavHelper::STATE_STOPPED);
    EXPECT_FALSE(backend->IsUpdateTimerRunning());
}

// No helper can be made (off the main thread): the load fails with the
// reason and nothing else happens.
TEST_F(NavHelperMediaBackendTest, AnItemWithoutAHelperFailsToLoadWithTheReason) {
    failConstruction = true;
    EXPECT_TRUE(ctrl->Load(itemUri("streams")));
    ASSERT_TRUE(pumpUntil([&] { return seen("failed"); }));
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"failed"});
    EXPECT_EQ(failure, "no helper here");
    EXPECT_EQ(backend->GetNavigationHelper(), nullptr);
    EXPECT_FALSE(backend->IsMakingNavigationHelper());
}

// The position ticks run at 125 ms while a segment plays, stop while the
// helper loads the next one, and start again once it shows.
TEST_F(NavHelperMediaBackendTest, TicksRunWhileASegmentPlaysAndStopDuringALoad) {
    ASSERT_TRUE(ctrl->Load(itemUri("firstplay-menu")));
    // Nothing asked for ticks yet.
    EXPECT_FALSE(backend->IsUpdateTimerRunning());
    ASSERT_TRUE(pumpUntil([&] { return seen("loaded"); }));
    ASSERT_TRUE(pumpUntil([&] { return backend->IsUpdateTimerRunning(); }));
    EXPECT_EQ(backend->GetUpdateTimerInterval(), NavHelperMediaBackend::UPDATE_INTERVAL_MS);

    helper->source().hold();
    navigation->PlayTitle(1);
    ASSERT_TRUE(helper->source().waitHeld());
    ASSERT_TRUE(pumpUntil([&] { return !backend->IsUpdateTimerRunning(); }));
    events.clear();
    helper->source().release();
    ASSERT_TRUE(pumpUntil([&] { return seen("loaded"); }));
    ASSERT_TRUE(pumpUntil([&] { return backend->IsUpdateTimerRunning(); }));
    EXPECT_EQ(backend->GetUpdateTimerInterval(), NavHelperMediaBackend::UPDATE_INTERVAL_MS);
    // The title of the second segment starts without a second navigation.
    EXPECT_EQ(events, (std::vector<std::string>{"chapter:1", "domain:3", "title:1", "chapter:1", "loaded"}));
}

// Stop on the main thread: the helper stores its resume record, the stop
// sequence runs inside the stop, and the ticks end.
TEST_F(NavHelperMediaBackendTest, StopStoresTheResumeRecordAndEndsPlayback) {
    playDisc("streams");
    ASSERT_TRUE(pumpUntil([&] { return backend->IsUpdateTimerRunning(); }));
    events.clear();
    EXPECT_TRUE(ctrl->Stop());
    // The stop event came at once; state-changed and finished are queued.
    EXPECT_EQ(events, std::vector<std::string>{"stop"});
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"stop", "statechanged", "finished"}));
    EXPECT_EQ(helper->getNavigationState(), RemuxNavHelper::STATE_STOPPED);
    EXPECT_FALSE(backend->IsUpdateTimerRunning());
    YEX::ContentItem* item = lib->item("streams");
    EXPECT_EQ(item->getResumeBookmark().getDataString().size(), 1404u);
}

// A title stopped in its middle resumes there: the next start of the disc
// seeks to the stored second once the title shows.
TEST_F(NavHelperMediaBackendTest, TheNextStartResumesWhereTheTitleWasStopped) {
    titleClip = "long.mp4";
    playDisc("streams");
    ASSERT_TRUE(ctrl->Play());
    ASSERT_TRUE(pumpUntil([&] { return ctrl->Tell() >= 2500; }));
    EXPECT_TRUE(ctrl->Stop());
    ASSERT_EQ(lib->item("streams")->getResumeBookmark().getDataString().size(), 1404u);

    // A new control, as the window makes for the next playback.
    frame->Destroy();
    settle();
    events.clear();
    frame = new wxFrame(nullptr, wxID_ANY, "dvd-player", wxDefaultPosition, wxSize(640, 480));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    ctrl = new TestMediaCtrl();
    ASSERT_TRUE(ctrl->Create(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(480, 360), 0,
                             "wxVellMediaBackend"));
    frame->GetSizer()->Add(ctrl, 1, wxEXPAND);
    backend = ctrl->backend();
    backend->SetContentManager(&lib->manager);
    bool loaded = false;
    ctrl->Bind(wxEVT_MEDIA_LOADED, [&](wxMediaEvent&) { loaded = true; });
    ASSERT_TRUE(QeraTest::showAndWait(frame));
    ASSERT_TRUE(ctrl->Load(itemUri("streams")));
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    EXPECT_GT(helper->getStartPosition(), 0);
    // Seeks go to whole seconds.
    ASSERT_TRUE(pumpUntil([&] { return ctrl->Tell() >= 2000; }));
    EXPECT_LE(ctrl->Tell(), 4000);
}

// The descriptions of the title's streams: audio replaces the list,
// subtitles append to it; a stream without a language is "Unknown".
TEST_F(NavHelperMediaBackendTest, DescribesTheStreamsOfTheDomainByTheirLanguages) {
    struct Case {
        const char* disc;
        std::vector<std::string> audio;
        std::vector<std::string> subtitles;
    };
    const Case cases[] = {
        {"streams", {"English", "German"}, {"kept", "English"}},
        {"subtitles", {"Unknown"}, {"kept", "English"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        TearDown();
        events.clear();
        helper = nullptr;
        navigation = nullptr;
        SetUp();
        playDisc(c.disc);
        ASSERT_NE(navigation, nullptr);
        wxArrayString audio;
        audio.Add("replaced");
        EXPECT_TRUE(navigation->GetAudioTrackDescriptions(audio));
        EXPECT_EQ(std::vector<std::string>(audio.begin(), audio.end()), c.audio);
        wxArrayString subtitles;
        subtitles.Add("kept");
        EXPECT_TRUE(navigation->GetSubtitleDescriptions(subtitles));
        EXPECT_EQ(std::vector<std::string>(subtitles.begin(), subtitles.end()), c.subtitles);
        EXPECT_EQ(navigation->GetTitleCount(), 1);
        EXPECT_EQ(navigation->GetChapterCount(1), 1);
        EXPECT_TRUE(navigation->HasMenus());
        EXPECT_FALSE(navigation->PlayChapter(1));
    }
    for (const char* code : {"", "zz", "q"}) {
        EXPECT_EQ(NavHelperNavigation::DescribeLanguage(code), "Unknown") << code;
    }
}

// The emulator numbers the audio streams of its title set; the remuxed
// movie holds only those present, in their order: a stream's track is the
// count of present streams below it.
TEST_F(NavHelperMediaBackendTest, MapsAudioStreamNumbersToTheTracksOfThePresentStreams) {
    struct Case {
        unsigned present;
        int stream;
        int track;
    };
    const Case cases[] = {
        {0x03, 0, 0}, {0x03, 1, 1}, {0x02, 1, 0},  {0x02, 0, -1}, {0x05, 2, 1},
        {0x05, 1, -1}, {0xFF, 7, 7}, {0xFF, 8, -1}, {0x01, -1, -1}, {0x00, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "present " << c.present << " stream " << c.stream);
        EXPECT_EQ(NavHelperEmulatorReads::audioTrackOfStream(c.present, c.stream), c.track);
        if (c.track >= 0) {
            EXPECT_EQ(NavHelperEmulatorReads::audioStreamOfTrack(c.present, c.track), c.stream);
        }
    }
    EXPECT_EQ(NavHelperEmulatorReads::audioStreamOfTrack(0x02, 1), -1);
    EXPECT_EQ(NavHelperEmulatorReads::audioStreamOfTrack(0x02, -1), -1);

    // On a disc with both streams present, choosing the second plays the
    // player's second track and the emulator keeps the choice.
    titleClip = "two-languages.mp4";
    TearDown();
    events.clear();
    SetUp();
    playDisc("streams");
    EXPECT_EQ(NavHelperEmulatorReads::presentAudioStreams(*helper), 0x03u);
    EXPECT_TRUE(navigation->IsAudioTrackEnabled(1));
    EXPECT_FALSE(navigation->IsAudioTrackEnabled(2));
    EXPECT_TRUE(navigation->SetCurrentAudioTrack(1));
    ASSERT_TRUE(pumpUntil([&] { return backend->GetCurrentAudioTrack() == 1; }));
    EXPECT_EQ(navigation->GetCurrentAudioTrack(), 1);
    EXPECT_EQ(NavHelperEmulatorReads::selectedAudio(*helper), 1);
}

// The end of the old segment that the player posted before the back end
// loaded the next one is dropped by the player and starts no navigation
// step; the end of the segment that plays does.
TEST_F(NavHelperMediaBackendTest, AStaleEndOfTheOldSegmentStartsNoNavigationStep) {
    titleClip = "short.mp4";
    auto ended = std::make_shared<Poco::Event>();
    // The observer is taken when the player is made.
    TearDown();
    events.clear();
    wxVellMediaBackend::SetPostedObserver([ended](const std::string& type) {
        if (type == "eos") {
            ended->set();
        }
    });
    SetUp();
    playDisc("streams");
    ASSERT_EQ(helper->source().prepares(), 1);
    events.clear();
    ASSERT_TRUE(ctrl->Play());
    // The main loop stays still: the end is posted, not yet handled.
    ASSERT_TRUE(ended->tryWait(QeraTest::HANG_GUARD_MS));
    ASSERT_TRUE(backend->Load(wxURI(wxString::FromUTF8(clips->url("two-seconds.mp4")))));
    ASSERT_TRUE(pumpUntil([&] { return seen("loaded"); }));
    settle();
    EXPECT_EQ(helper->source().prepares(), 1);
    EXPECT_EQ(helper->getNavigationState(), RemuxNavHelper::STATE_PLAYING);
    EXPECT_FALSE(seen("stop"));

    // The disc ends after its title: the real end stops the navigation.
    ASSERT_TRUE(ctrl->Play());
    ASSERT_TRUE(pumpUntil([&] { return seen("finished"); }));
    EXPECT_EQ(helper->getNavigationState(), RemuxNavHelper::STATE_STOPPED);
    EXPECT_EQ(helper->source().prepares(), 1);
}

} // namespace
