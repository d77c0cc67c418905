// The main window playing DVD-structured movies of its library with the
// real media back end: the navigation helper runs a corpus disc's
// navigation with the real emulator, each segment it prepares is played as
// an ffmpeg clip served by nginx through the platform's media player
// (audio to a synchronised fakesink). What the window shows follows the
// disc: its menus, titles and chapters, the Go To and track menus.
#include "DiscPlaybackFixture.h"
#include "support/DiscCorpus.h"
#include "support/MediaClips.h"
#include "support/ServedNavHelper.h"

#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/PlaybackMenuIds.h"
#include "ui/player/NavHelperFactory.h"
#include "ui/player/wxVellMediaBackend.h"

#include "library/item/ContentItem.h"

#include <Poco/Path.h>

#include <wx/stattext.h>

#include <fstream>
#include <memory>

using QeraTest::ServedNavHelper;

namespace {

class DiscPlaybackTest : public DiscPlaybackFixture {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        ASSERT_NO_THROW(clips.reset(new QeraTest::MediaClipServer()));
        setNavHelperFactory([this](YEX::ContentItem* item, YEX::PlaybackHTTPServer*) -> YEX::RemuxNavHelper* {
            const std::string disc = Poco::Path(item->localFileName()).getBaseName();
            helper = new ServedNavHelper(item, std::make_unique<QeraTest::ScriptedSegmentSource>(disc),
                                         clips->url(menuClip), clips->url(titleClip));
            return helper;
        });
    }

    void TearDown() override {
        setNavHelperFactory(NavHelperFactory());
        DiscPlaybackFixture::TearDown();
        clips.reset();
    }

    // The corpus disc as a package of the library, with its title.
    void discPackage(const std::string& disc, const std::string& title) {
        DiscPlaybackFixture::discPackage(QeraTest::corpusPackage(disc), disc, title);
    }

    static wxMenu* playMenu(VellMoviesContentList* window) {
        wxMenu* menu = nullptr;
        window->GetMenuBar()->FindItem(ContentList::ID_MEDIA_MENU, &menu);
        return menu;
    }
    // The labels of the submenu of the Play menu's item id, "-" before a
    // disabled one and "*" before a checked one; "disabled" first when
    // the item itself is.
    static std::vector<std::string> submenu(VellMoviesContentList* window, int id) {
        std::vector<std::string> labels;
        const wxMenuItem* item = playMenu(window)->FindChildItem(id);
        if (item == nullptr || item->GetSubMenu() == nullptr) {
            return {"missing"};
        }
        if (!item->IsEnabled()) {
            labels.push_back("disabled");
        }
        for (const wxMenuItem* entry : item->GetSubMenu()->GetMenuItems()) {
            std::string label = entry->GetItemLabelText().utf8_string();
            if (entry->IsCheckable() && entry->IsChecked()) {
                label = "*" + label;
            }
            labels.push_back(entry->IsEnabled() ? label : "-" + label);
        }
        return labels;
    }

    std::unique_ptr<QeraTest::MediaClipServer> clips;
    std::string menuClip = "two-seconds.mp4";
    std::string titleClip = "plain.mp4";
    ServedNavHelper* helper = nullptr;
};

} // namespace

// A disc that starts in its menu: "Menu", no seeking, no chapter steps.
// A button leads into a title: its caption, seeking, the Go To menu of the
// disc's titles; Go To plays another title, whose item is checked; Next at
// the end of its only chapter goes on with the disc's navigation, back to
// its menu.
TEST_F(DiscPlaybackTest, TheWindowFollowsTheDiscFromItsMenuIntoItsTitlesAndBack) {
    // Titles long enough to end only when Next is given, and a menu long
    // enough to be seen playing and paused on a loaded machine (a loaded
    // CI run took 6 s to load the menu and never saw a two-second stream of
    // it play), held as it starts to play: its end would let the disc's
    // navigation go on.
    menuClip = "long.mp4";
    titleClip = "long.mp4";
    holdCaption = [](const std::string& caption) { return caption == "Menu"; };
    discPackage("firstplay-menu", "Menu Disc");
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = play(manager, "Menu Disc");
    ASSERT_TRUE(captionBecomes(window, "Menu"));
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(ContentList::ID_PREVIOUS));
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(ContentList::ID_NEXT));
    EXPECT_FALSE(window->GetPositionSlider()->IsEnabled());
    EXPECT_EQ("0:00", window->GetTimeLabel()->GetLabel().utf8_string());

    ASSERT_TRUE(QeraTest::pumpUntil([&] { return trail->paused(); }));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetMediaCtrl()->GetState() != wxMEDIASTATE_PLAYING; }));
    // The first button, highlighted as the menu starts, jumps to title 1.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return helper->getSelectedButton() == 1; }));
    EXPECT_TRUE(helper->activateButton());
    ASSERT_TRUE(captionBecomes(window, "Title 1, Chapter 1"));
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(ContentList::ID_PREVIOUS));
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(ContentList::ID_NEXT));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetPositionSlider()->IsEnabled(); }));
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_GO_TO),
              (std::vector<std::string>{"*Title 1", "Title 2", "Title 3"}));
    // One audio stream without a language, no subtitles.
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_AUDIO_LANGUAGE), (std::vector<std::string>{"disabled", "*Unknown"}));
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_SUBTITLES), std::vector<std::string>{"disabled"});

    command(window, PlaybackMenuIds::goTo(2, 0));
    ASSERT_TRUE(captionBecomes(window, "Title 2, Chapter 1"));
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_GO_TO),
              (std::vector<std::string>{"Title 1", "*Title 2", "Title 3"}));

    command(window, ContentList::ID_NEXT);
    ASSERT_TRUE(captionBecomes(window, "Menu"));
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(ContentList::ID_NEXT));
    EXPECT_TRUE(dialogs.shown.empty());

    command(window, ContentList::ID_STOP);
    EXPECT_EQ(nullptr, window->GetMediaCtrl());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// A disc of one title with two audio streams and a subtitle stream: the
// caption names only the chapter; the track menus list the streams by
// language, subtitles off; choosing the second audio stream plays the
// player's second track.
TEST_F(DiscPlaybackTest, TheTrackMenusOfferTheStreamsOfTheDiscsTitle) {
    titleClip = "two-languages.mp4";
    // Held as it starts to play, so that the disc does not end meanwhile.
    holdCaption = [](const std::string& caption) { return caption == "Chapter 1"; };
    discPackage("streams", "Stream Disc");
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = play(manager, "Stream Disc");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return trail->paused(); }));
    ASSERT_EQ(caption(window), "Chapter 1");
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_GO_TO), std::vector<std::string>{"*Title 1"});
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_AUDIO_LANGUAGE), (std::vector<std::string>{"*English", "German"}));
    EXPECT_EQ(submenu(window, PlaybackMenuIds::ID_SUBTITLES), (std::vector<std::string>{"*Off", "English"}));

    command(window, PlaybackMenuIds::audioTrack(1));
    auto* backend = static_cast<wxVellMediaBackend*>(window->GetMediaCtrl()->GetBackend());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return backend->GetCurrentAudioTrack() == 1; }));
    EXPECT_TRUE(dialogs.shown.empty());

    command(window, ContentList::ID_STOP);
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
