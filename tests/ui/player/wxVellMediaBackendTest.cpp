// The player's media back end in a real media control on the headless X
// server, playing clips made by ffmpeg and served by nginx through the
// platform's media player; audio goes to a synchronised fakesink.
#include "ui/player/VellMediaEvents.h"
#include "ui/player/wxMediaCtrlLinearNavigation.h"
#include "ui/player/wxVellMediaBackend.h"

#include "library/item/ContentChapter.h"
#include "library/item/ContentItem.h"

#include "support/LibraryFixture.h"
#include "support/MediaClips.h"
#include "support/desktop/WindowTestHelpers.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/sizer.h>
#include <wx/uri.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <algorithm>
#include <vector>

using QeraTest::pumpEvents;
using QeraTest::pumpUntil;
using YEX::ContentItem;

namespace {

// The main window's media control gives access to its back end like this.
class TestMediaCtrl : public wxMediaCtrl {
public:
    wxVellMediaBackend* backend() const { return static_cast<wxVellMediaBackend*>(m_imp); }
};

// Pumps the toolkit for what is already due.
void settle() {
    for (int i = 0; i < 20; ++i) {
        pumpEvents();
    }
}

class wxVellMediaBackendTest : public testing::Test {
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
            // Started here, so that a failure fails the test.
            ASSERT_NO_THROW(clips = new QeraTest::MediaClipServer());
        }
        openPlayer();
    }

    void TearDown() override { closePlayer(); }

    void openPlayer() {
        events.clear();
        navigation = nullptr;
        frame = new wxFrame(nullptr, wxID_ANY, "player", wxDefaultPosition, wxSize(640, 400));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        ctrl = new TestMediaCtrl();
        ASSERT_TRUE(ctrl->Create(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 "wxVellMediaBackend"));
        sizer->Add(ctrl, 0, wxALL, 4);
        ASSERT_NE(ctrl->backend(), nullptr);
        backend = ctrl->backend();
        record(wxEVT_MEDIA_LOADED, "loaded");
        record(wxEVT_MEDIA_PLAY, "play");
        record(wxEVT_MEDIA_PAUSE, "pause");
        record(wxEVT_MEDIA_STATECHANGED, "statechanged");
        ctrl->Bind(wxEVT_MEDIA_STATECHANGED, [this](wxMediaEvent& event) {
            statesAtChange.push_back(ctrl->GetState());
            event.Skip();
        });
        record(wxEVT_MEDIA_FINISHED, "finished");
        ctrl->Bind(wxEVT_MEDIA_STOP, [this](wxMediaEvent& event) {
            events.push_back("stop");
            if (vetoStop) {
                event.Veto();
            }
        });
        ctrl->Bind(wxEVT_MEDIA_NAVIGATION_AVAILABLE, [this](wxCommandEvent& event) {
            events.push_back("navigation");
            navigation = dynamic_cast<wxMediaCtrlNavigation*>(event.GetEventObject());
        });
        recordInt(wxEVT_MEDIA_DVD_DOMAIN_CHANGE, "domain");
        recordInt(wxEVT_MEDIA_DVD_TITLE_CHANGE, "title");
        recordInt(wxEVT_MEDIA_DVD_CHAPTER_START, "chapter");
        ctrl->Bind(wxEVT_MEDIA_LOAD_FAILED, [this](wxCommandEvent& event) {
            events.push_back("failed");
            failure = event.GetString();
        });
        ASSERT_TRUE(QeraTest::showAndWait(frame));
    }

    void closePlayer() {
        frame->Destroy();
        settle();
    }

    void record(const wxEventTypeTag<wxMediaEvent>& type, const std::string& name) {
        ctrl->Bind(type, [this, name](wxMediaEvent&) { events.push_back(name); });
    }
    void recordInt(const wxEventTypeTag<wxCommandEvent>& type, const std::string& name) {
        ctrl->Bind(type, [this, name](wxCommandEvent& event) {
            events.push_back(name + ":" + std::to_string(event.GetInt()));
        });
    }

    bool seen(const std::string& name) const {
        return std::find(events.begin(), events.end(), name) != events.end();
    }

    static wxURI url(const std::string& path) { return wxURI(wxString::FromUTF8(clips->url(path))); }

    void loadAndWait(const std::string& path) {
        ASSERT_TRUE(ctrl->Load(url(path)));
        ASSERT_TRUE(pumpUntil([&] { return seen("loaded") || seen("failed"); }));
        ASSERT_FALSE(seen("failed")) << failure.utf8_string();
    }

    static QeraTest::MediaClipServer* clips;
    wxFrame* frame = nullptr;
    TestMediaCtrl* ctrl = nullptr;
    wxVellMediaBackend* backend = nullptr;
    std::vector<std::string> events;
    // What GetState() said when each state change was told.
    std::vector<wxMediaState> statesAtChange;
    wxMediaCtrlNavigation* navigation = nullptr;
    wxString failure;
    bool vetoStop = false;
};

QeraTest::MediaClipServer* wxVellMediaBackendTest::clips = nullptr;

TEST_F(wxVellMediaBackendTest, IsTheToolkitsBackEndUnderItsOwnName) {
    const wxClassInfo* info = wxClassInfo::FindClass("wxVellMediaBackend");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxMediaBackend)));
    EXPECT_NE(dynamic_cast<wxVellMediaBackend*>(backend), nullptr);
}

// A plain item gets linear chapters and, once ready, the navigation,
// domain 3 and title 1, then the toolkit's loaded event; without an item,
// or for a disc item, only the loaded event comes.
TEST_F(wxVellMediaBackendTest, LoadsAServedUrlAndAnnouncesItsNavigationOnceReady) {
    struct Case {
        const char* name;
        bool withItem;
        ContentItem::ContentType type;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"plain item", true, ContentItem::CT_VIDEO_FILE, {"navigation", "domain:3", "title:1", "loaded"}},
        {"no item", false, ContentItem::CT_VIDEO_FILE, {"loaded"}},
        {"disc item", true, ContentItem::CT_DVD, {"loaded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control each time: the navigation is announced once per control.
        closePlayer();
        openPlayer();
        std::unique_ptr<ContentItem> item;
        if (c.withItem) {
            item = std::make_unique<ContentItem>(nullptr, YEX::URI(), c.type, false);
            backend->SetCurrentItem(item.get());
        }
        ASSERT_TRUE(ctrl->Load(url("plain.mp4")));
        EXPECT_EQ(ctrl->Length(), 0);
        EXPECT_EQ(ctrl->GetState(), wxMEDIASTATE_STOPPED);
        ASSERT_TRUE(pumpUntil([&] { return seen("loaded") || seen("failed"); }));
        settle();
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(backend->GetVideoSize(), wxSize(320, 240));
        EXPECT_NEAR(static_cast<double>(ctrl->Length()), 3000.0, 150.0);
        // The control now fills its place in the parent's sizer.
        wxSizerItem* place = frame->GetSizer()->GetItem(ctrl);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->GetProportion(), 1);
        EXPECT_EQ(place->GetFlag(), wxEXPAND);
        if (c.expected.size() > 1) {
            ASSERT_NE(navigation, nullptr);
            EXPECT_EQ(navigation, backend->GetNavigation());
            // Three seconds make one linear chapter.
            EXPECT_EQ(item->getChapters().size(), 1u);
            EXPECT_EQ(navigation->GetChapterCount(0), 1);
            EXPECT_FALSE(navigation->HasMenus());
        } else {
            EXPECT_EQ(backend->GetNavigation(), nullptr);
        }
        backend->SetCurrentItem(nullptr);
    }
}

TEST_F(wxVellMediaBackendTest, LoadsOnlyHttpAndContentItemUris) {
    // Without a library item behind it a content-item URI loads nothing
    // either; nor does an HTTP scheme in capitals, which is not taken as HTTP.
    for (const char* uri : {"HTTP://127.0.0.1:1/plain.mp4", "https://127.0.0.1:1/plain.mp4",
                            "ftp://127.0.0.1/plain.mp4", "contentitem:///no/such/item.qera",
                            "CONTENTITEM:///no/such/item.qera"}) {
        SCOPED_TRACE(uri);
        EXPECT_FALSE(backend->Load(wxURI(uri)));
    }
    settle();
    EXPECT_TRUE(events.empty());
}

// A content-item URI names an item by its local file, unescaped; its scheme
// may be written in any case. The item becomes the current one; its
// navigation helper cannot be made here (no package, a library never
// started), which the load-failed event says, with the reason.
TEST_F(wxVellMediaBackendTest, ResolvesContentItemUrisToTheLibrarysItems) {
    QeraTest::ManagerOnTemp library;
    const std::string file = library.dir.file("My Movie.mp4");
    auto* item = new ContentItem(&library.manager, QeraTest::fileURI(file), ContentItem::CT_DVD, false);
    library.manager.addItem(item, false);
    backend->SetContentManager(&library.manager);
    std::string escaped = "contentitem://" + file;
    escaped.replace(escaped.find(' '), 1, "%20");
    struct Case {
        std::string uri;
        bool resolves;
    };
    const Case cases[] = {
        {escaped, true},
        {"CONTENTITEM" + escaped.substr(std::string("contentitem").size()), true},
        {"contentitem://" + library.dir.file("Other.mp4"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        backend->SetCurrentItem(nullptr);
        events.clear();
        EXPECT_EQ(backend->Load(wxURI(wxString::FromUTF8(c.uri))), c.resolves);
        EXPECT_EQ(backend->GetCurrentItem(), c.resolves ? item : nullptr);
        if (c.resolves) {
            ASSERT_TRUE(pumpUntil([&] { return seen("failed"); }));
            EXPECT_FALSE(failure.empty());
        }
        settle();
        EXPECT_EQ(events, c.resolves ? std::vector<std::string>{"failed"} : std::vector<std::string>());
    }
    backend->SetCurrentItem(nullptr);
    backend->SetContentManager(nullptr);
}

TEST_F(wxVellMediaBackendTest, PlaysAndPausesWithTheToolkitsEventsAndStates) {
    // Eight seconds: a loaded machine may take seconds to play the first
    // 300 ms, and the pause must come before the end.
    loadAndWait("long.mp4");
    events.clear();
    statesAtChange.clear();
    EXPECT_TRUE(ctrl->SetVolume(0.5));
    EXPECT_DOUBLE_EQ(ctrl->GetVolume(), 0.5);
    ASSERT_TRUE(ctrl->Play());
    ASSERT_TRUE(pumpUntil([&] { return ctrl->GetState() == wxMEDIASTATE_PLAYING && ctrl->Tell() >= 300; }))
        << testing::PrintToString(events) << " at " << ctrl->Tell() << " ms, buffer empty "
        << backend->IsBufferEmpty();
    EXPECT_EQ(ctrl->GetPlaybackRate(), 1.0);
    ASSERT_TRUE(ctrl->Pause());
    ASSERT_TRUE(pumpUntil([&] { return ctrl->GetState() == wxMEDIASTATE_PAUSED; }));
    settle();
    // The toolkit's play and pause events each come after a state change.
    EXPECT_EQ(events, (std::vector<std::string>{"statechanged", "play", "statechanged", "pause"}));
    // Each change is told once the player is in the state it announces.
    EXPECT_EQ(statesAtChange, (std::vector<wxMediaState>{wxMEDIASTATE_PLAYING, wxMEDIASTATE_PAUSED}));
    ASSERT_TRUE(ctrl->Stop());
    ASSERT_TRUE(pumpUntil([&] { return ctrl->GetState() == wxMEDIASTATE_STOPPED; }));
    EXPECT_EQ(ctrl->Tell(), 0);
}

TEST_F(wxVellMediaBackendTest, SeeksToTheNearestWholeSecond) {
    EXPECT_FALSE(backend->SetPosition(1000)); // nothing loaded yet
    loadAndWait("plain.mp4");
    struct Case {
        long long ms;
        long long lands;
    };
    for (const Case c : {Case{1900, 2000}, Case{1400, 1000}, Case{2500, 3000}, Case{300, 0}}) {
        SCOPED_TRACE(c.ms);
        ASSERT_TRUE(backend->SetPosition(c.ms));
        ASSERT_TRUE(pumpUntil([&] { return ctrl->Tell() == c.lands; }));
    }
}

TEST_F(wxVellMediaBackendTest, ReportsAChapterOncePerChangeFromPositionQueries) {
    ContentItem item(nullptr, YEX::URI(), ContentItem::CT_VIDEO_FILE, false);
    for (const char* title : {"One", "Two", "Three"}) {
        item.getChapters().add(new YEX::ContentChapter(&item, title, 1));
    }
    backend->SetCurrentItem(&item);
    loadAndWait("plain.mp4");
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->GetChapterCount(0), 3); // stored chapters are kept
    EXPECT_EQ(navigation->GetChapterTitle(0, 2), "Two");
    events.clear();

    ASSERT_TRUE(navigation->PlayChapter(2));
    ASSERT_TRUE(pumpUntil([&] { return ctrl->Tell() == 1000; }));
    ctrl->Tell();
    ctrl->Tell();
    ASSERT_TRUE(navigation->PlayNextChapter());
    ASSERT_TRUE(pumpUntil([&] { return ctrl->Tell() == 2000; }));
    EXPECT_FALSE(navigation->PlayNextChapter()); // in the last chapter
    ASSERT_TRUE(navigation->PlayPrevChapter());
    ASSERT_TRUE(pumpUntil([&] { return ctrl->Tell() == 1000; }));
    EXPECT_FALSE(navigation->PlayChapter(4));
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"chapter:2", "chapter:3", "chapter:2"}));
    backend->SetCurrentItem(nullptr);
}

TEST_F(wxVellMediaBackendTest, SendsStopThenStateChangedAndFinishedAtTheEndUnlessVetoed) {
    for (const bool veto : {false, true}) {
        SCOPED_TRACE(veto);
        vetoStop = veto;
        events.clear();
        loadAndWait("plain.mp4");
        ASSERT_TRUE(backend->SetPosition(2000));
        ASSERT_TRUE(ctrl->Play());
        ASSERT_TRUE(pumpUntil([&] { return seen("stop"); }));
        settle();
        // The player holds still at the end, which gives its own pause
        // (with the toolkit's state change before it); the rest follows the stop.
        std::vector<std::string> after(std::find(events.begin(), events.end(), "stop") + 1, events.end());
        // The play event of the start is queued and may be served only now.
        after.erase(std::remove(after.begin(), after.end(), "play"), after.end());
        for (std::size_t i = 0; i + 1 < after.size(); ++i) {
            if (after[i] == "statechanged" && after[i + 1] == "pause") {
                after.erase(after.begin() + static_cast<std::ptrdiff_t>(i), after.begin() + static_cast<std::ptrdiff_t>(i) + 2);
                break;
            }
        }
        if (veto) {
            EXPECT_EQ(after, std::vector<std::string>{});
        } else {
            EXPECT_EQ(after, (std::vector<std::string>{"statechanged", "finished"}));
        }
    }
}

// The toolkit has no event for media that cannot be played; the window
// must still learn of it.
TEST_F(wxVellMediaBackendTest, SendsAnEventWhenTheItemCannotBePlayed) {
    for (const char* path : {"missing.mp4", "slow/missing.mp4"}) {
        SCOPED_TRACE(path);
        events.clear();
        failure.clear();
        ASSERT_TRUE(ctrl->Load(url(path)));
        ASSERT_TRUE(pumpUntil([&] { return seen("failed"); }));
        settle();
        EXPECT_EQ(events, std::vector<std::string>{"failed"});
        EXPECT_FALSE(failure.empty());
        EXPECT_EQ(ctrl->Length(), 0);
    }
}

// A stream slower than it plays runs the buffer empty mid-play. The refill
// resumes playback, but not after the user paused during the wait.
TEST_F(wxVellMediaBackendTest, ARefilledBufferResumesPlaybackUnlessTheUserPaused) {
    for (const bool userPauses : {false, true}) {
        SCOPED_TRACE(userPauses);
        events.clear();
        loadAndWait("slow/long.mp4");
        ASSERT_TRUE(ctrl->Play());
        ASSERT_TRUE(pumpUntil([&] { return backend->IsBufferEmpty(); }));
        if (userPauses) {
            ASSERT_TRUE(ctrl->Pause());
        }
        events.clear();
        const std::size_t statesFrom = statesAtChange.size();
        ASSERT_TRUE(pumpUntil([&] { return !backend->IsBufferEmpty(); }));
        settle();
        if (userPauses) {
            EXPECT_FALSE(seen("play"));
            EXPECT_NE(ctrl->GetState(), wxMEDIASTATE_PLAYING);
        } else {
            EXPECT_TRUE(seen("play"));
            // The state it changed to: the buffer may run empty again
            // before a loaded machine looks at the current one.
            EXPECT_TRUE(pumpUntil([&] {
                return std::find(statesAtChange.begin() + static_cast<std::ptrdiff_t>(statesFrom),
                                 statesAtChange.end(), wxMEDIASTATE_PLAYING) != statesAtChange.end();
            }));
        }
    }
}

// The picture keeps its presentation shape: 4:3 pixels of a 320 x 240 clip
// show 426 x 240, centred in a wider area with black on both sides.
TEST_F(wxVellMediaBackendTest, DrawsThePictureFittedToItsPresentationSize) {
    loadAndWait("blue-anamorphic.mp4");
    ASSERT_EQ(backend->GetVideoSize(), wxSize(426, 240));
    wxBitmap canvas(640, 240, 24);
    wxMemoryDC dc(canvas);
    // The first picture arrives once the item is prerolled.
    ASSERT_TRUE(pumpUntil([&] {
        backend->DrawVideo(dc, wxRect(0, 0, 640, 240));
        wxColour centre;
        dc.GetPixel(320, 120, &centre);
        return centre.Blue() > 150;
    }));
    dc.SelectObject(wxNullBitmap);
    const wxImage image = canvas.ConvertToImage();
    struct Probe {
        int x;
        bool picture;
    };
    // The picture spans 107 to 533.
    for (const Probe p : {Probe{5, false}, Probe{100, false}, Probe{115, true}, Probe{525, true}, Probe{540, false},
                          Probe{635, false}}) {
        SCOPED_TRACE(p.x);
        const int blue = image.GetBlue(p.x, 120);
        if (p.picture) {
            EXPECT_GT(blue, 150);
            EXPECT_LT(image.GetRed(p.x, 120), 90);
        } else {
            EXPECT_EQ(blue, 0);
        }
    }
}

} // namespace
