// The Go To, Audio Language and Subtitles submenus built from a scripted
// navigation: labels, ids, radio kinds and checks, enabled states, the "Off"
// item, and what is left out when the media holds more than the ids code.
#include "ui/mainwindow/PlaybackMenuIds.h"
#include "ui/mainwindow/PlaybackMenus.h"

#include "fakes/desktop/ScriptedNavigation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using QeraTest::ScriptedNavigation;

namespace {

// One line per item, "id label", then "radio", "checked", "disabled" as
// they apply and the items of a submenu in brackets after it.
std::string outline(const wxMenu& menu) {
    // Stays empty for a menu without items, which is what the cases with an empty expected text
    // compare against.
    std::string text;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (!text.empty()) {
            text += "; ";
        }
        // GetItemLabelText drops mnemonic marks and turns a doubled ampersand into one. A label
        // set as plain "Q&A" would read "QA" here, so the expected "Q&A" also proves that the
        // builder escaped the name.
        text += std::to_string(item->GetId()) + " " + item->GetItemLabelText().utf8_string();
        if (item->GetKind() == wxITEM_RADIO) {
            text += " radio";
        }
        // A plain item has no check state, so it is asked only of checkable ones.
        if (item->IsCheckable() && item->IsChecked()) {
            text += " checked";
        }
        if (!item->IsEnabled()) {
            text += " disabled";
        }
        if (item->GetSubMenu() != nullptr) {
            text += " [" + outline(*item->GetSubMenu()) + "]";
        }
    }
    return text;
}

ScriptedNavigation::Track track(const char* description, bool enabled = true) {
    return ScriptedNavigation::Track{description, enabled};
}

} // namespace

TEST(PlaybackMenusTest, GoToHoldsTheTitlesWithTheirChapters) {
    ScriptedNavigation disc;
    disc.titles = {{"Opening", "", "Rock & Roll"}, {"Only"}, ScriptedNavigation::untitled(2)};
    // Starts at a value no count can have, so that a builder that leaves it unset fails the test.
    int titles = -1;
    // The menu is attached to no menu bar or window, so the test owns it and must delete it,
    // submenus included.
    std::unique_ptr<wxMenu> menu(PlaybackMenus::BuildGoToMenu(&disc, titles));
    // Ids are 10000 + 100 * title + chapter, both counted from 1, and the title's own item has
    // chapter 0: title 3, chapter 2 is 10302.
    EXPECT_EQ(3, titles);
    // A title of one chapter has no submenu; untitled chapters are numbered.
    EXPECT_EQ("10100 Title 1 radio checked [10101 Opening; 10102 Chapter 2; 10103 Rock & Roll]; "
              "10200 Title 2 radio; "
              "10300 Title 3 radio [10301 Chapter 1; 10302 Chapter 2]",
              outline(*menu));
}

TEST(PlaybackMenusTest, OneTitleOfManyChaptersGetsOneSubmenu) {
    ScriptedNavigation disc;
    disc.titles = {ScriptedNavigation::untitled(24)};
    int titles = -1;
    std::unique_ptr<wxMenu> menu(PlaybackMenus::BuildGoToMenu(&disc, titles));
    ASSERT_EQ(1u, menu->GetMenuItemCount());
    const wxMenu* chapters = menu->FindItemByPosition(0)->GetSubMenu();
    // Fatal, because the lines below go through this pointer.
    ASSERT_NE(nullptr, chapters);
    ASSERT_EQ(24u, chapters->GetMenuItemCount());
    EXPECT_EQ(10101, chapters->FindItemByPosition(0)->GetId());
    EXPECT_EQ(10124, chapters->FindItemByPosition(23)->GetId());
}

TEST(PlaybackMenusTest, TitlesAndChaptersBeyondTheCodedRangeAreLeftOut) {
    ScriptedNavigation disc;
    disc.titles.assign(120, ScriptedNavigation::untitled(1));
    // Title 1 has far too many chapters; title 99, at index 98, is the last title that fits and
    // has one chapter too many. Together they try both ends of the range.
    disc.titles[0] = ScriptedNavigation::untitled(150);
    disc.titles[98] = ScriptedNavigation::untitled(100);
    int titles = -1;
    std::unique_ptr<wxMenu> menu(PlaybackMenus::BuildGoToMenu(&disc, titles));
    // The count tells what the media holds, not what the menu shows: 120 titles, 99 items.
    EXPECT_EQ(120, titles);
    ASSERT_EQ(99u, menu->GetMenuItemCount());
    EXPECT_EQ(99u, menu->FindItemByPosition(0)->GetSubMenu()->GetMenuItemCount());
    const wxMenu* last = menu->FindItemByPosition(98)->GetSubMenu();
    ASSERT_EQ(99u, last->GetMenuItemCount());
    // The highest id of the scheme: 10000 + 100 * 99 + 99.
    EXPECT_EQ(19999, last->FindItemByPosition(98)->GetId());

    // No id twice (chapter 100 of title 1 would be title 2 itself).
    std::set<int> ids;
    // Titles and chapters go into one set because they share one range of ids; insert reports
    // false for an id already there. Chapter 100 of title 1 would be 10000 + 100 + 100 = 10200,
    // the id of title 2.
    for (const wxMenuItem* title : menu->GetMenuItems()) {
        EXPECT_TRUE(ids.insert(title->GetId()).second) << title->GetId();
        if (title->GetSubMenu() != nullptr) {
            for (const wxMenuItem* chapter : title->GetSubMenu()->GetMenuItems()) {
                EXPECT_TRUE(ids.insert(chapter->GetId()).second) << chapter->GetId();
                EXPECT_LE(chapter->GetId(), PlaybackMenuIds::LAST_GO_TO);
            }
        }
    }
}

TEST(PlaybackMenusTest, TrackMenusFollowTheNavigation) {
    struct Case {
        const char* what;
        // False stands for a navigation that offers no list at all; its tracks must then be
        // ignored and counted as 0.
        bool hasList;
        std::vector<ScriptedNavigation::Track> tracks;
        // Index from 0 into the tracks; -1 means subtitles off and is used for the subtitles
        // alone.
        int current;
        const char* audio;
        // Subtitle ids begin one later than the index, as 2100 is the "Off" item: index 1 is 2102
        // here but 2001 among the audio tracks. Without any track even "Off" is missing.
        const char* subtitles;
    } cases[] = {
        {"no list", false, {track("English")}, 0, "", ""},
        {"an empty list", true, {}, 0, "", ""},
        {"two, the second current and disabled",
         true,
         {track("English"), track("Deutsch", false)},
         1,
         "2000 English radio; 2001 Deutsch radio checked disabled",
         "2100 Off radio; 2101 English radio; 2102 Deutsch radio checked disabled"},
        {"subtitles off",
         true,
         {track("English"), track("Unknown")},
         -1,
         "2000 English radio checked; 2001 Unknown radio",
         "2100 Off radio checked; 2101 English radio; 2102 Unknown radio"},
        {"a name with an ampersand", true, {track("Q&A")}, 0, "2000 Q&A radio checked",
         "2100 Off radio; 2101 Q&A radio checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedNavigation disc;
        disc.hasAudioList = disc.hasSubtitleList = c.hasList;
        disc.audioTracks = disc.subtitles = c.tracks;
        // Audio has no off state, so the case with -1 plays the first track.
        disc.currentAudioTrack = c.current < 0 ? 0 : c.current;
        disc.currentSubtitle = c.current;
        // Neither count is ever 99 in the cases, so a value left untouched shows up.
        size_t audioCount = 99;
        size_t subtitleCount = 99;
        std::unique_ptr<wxMenu> audio(PlaybackMenus::BuildAudioMenu(&disc, audioCount));
        std::unique_ptr<wxMenu> subtitles(PlaybackMenus::BuildSubtitleMenu(&disc, subtitleCount));
        EXPECT_EQ(c.audio, outline(*audio));
        EXPECT_EQ(c.subtitles, outline(*subtitles));
        EXPECT_EQ(c.hasList ? c.tracks.size() : 0u, audioCount);
        EXPECT_EQ(c.hasList ? c.tracks.size() : 0u, subtitleCount);
    }
}

TEST(PlaybackMenusTest, TracksBeyondTheCodedRangeAreLeftOut) {
    ScriptedNavigation disc;
    for (int i = 0; i < 40; ++i) {
        disc.audioTracks.push_back(track("Track"));
        disc.subtitles.push_back(track("Subtitle"));
    }
    // Current tracks that are not in the menus check nothing of theirs.
    disc.currentAudioTrack = 9;
    // Also the first one left out: 32 subtitles fit, index 0 to 31 with ids 2101 to 2132, and
    // "Off" makes 33 items.
    disc.currentSubtitle = 32;
    size_t audioCount = 0;
    size_t subtitleCount = 0;
    std::unique_ptr<wxMenu> audio(PlaybackMenus::BuildAudioMenu(&disc, audioCount));
    std::unique_ptr<wxMenu> subtitles(PlaybackMenus::BuildSubtitleMenu(&disc, subtitleCount));
    EXPECT_EQ(40u, audioCount);
    EXPECT_EQ(40u, subtitleCount);
    ASSERT_EQ(9u, audio->GetMenuItemCount());
    EXPECT_EQ(2008, audio->FindItemByPosition(8)->GetId());
    ASSERT_EQ(33u, subtitles->GetMenuItemCount());
    EXPECT_EQ(2132, subtitles->FindItemByPosition(32)->GetId());
    // With the current subtitle not in the menu, the check stays on "Off" although a subtitle is
    // on.
    EXPECT_TRUE(subtitles->IsChecked(PlaybackMenuIds::SUBTITLES_OFF));
}

TEST(PlaybackMenusTest, WithoutNavigationTheMenusAreEmpty) {
    // All three counts start at something other than 0, so the zeros below must come from the
    // builders.
    int titles = -1;
    size_t audioCount = 9;
    size_t subtitleCount = 9;
    std::unique_ptr<wxMenu> goTo(PlaybackMenus::BuildGoToMenu(nullptr, titles));
    std::unique_ptr<wxMenu> audio(PlaybackMenus::BuildAudioMenu(nullptr, audioCount));
    std::unique_ptr<wxMenu> subtitles(PlaybackMenus::BuildSubtitleMenu(nullptr, subtitleCount));
    EXPECT_EQ(0, titles);
    // The numbers are unsigned and small, so a sum of 0 means that each menu is empty.
    EXPECT_EQ(0u, goTo->GetMenuItemCount() + audio->GetMenuItemCount() + subtitles->GetMenuItemCount());
    EXPECT_EQ(0u, audioCount + subtitleCount);
}
