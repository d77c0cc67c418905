// The player menus' id coding: every title, chapter and track that fits has
// an id of its own that decodes back to it, and what does not fit gets none,
// so that no two entries share an id and no id leaves the handled ranges.
#include "ui/mainwindow/PlaybackMenuIds.h"

#include <gtest/gtest.h>

#include <set>

// Checks the go-to coding against fixed examples and then over a whole grid, and the track coding
// at the edges of its two ranges. Each example that has an id is also decoded, which holds encoder
// and decoder to each other. A go-to id is 10000 plus 100 times the title plus the chapter, so
// title 2, chapter 3 gives 10203; chapter 0 is the title itself.
TEST(PlaybackMenuIdsTest, GoToIdsNameTheirTitleAndChapter) {
    struct Case {
        int title;
        int chapter;
        int id;
    } cases[] = {
        {2, 3, 10203},  {2, 0, 10200},  {1, 1, 10101},           {1, 24, 10124},
        {99, 99, 19999}, {99, 0, 19900}, {1, 100, PlaybackMenuIds::NO_ID},
        {100, 0, PlaybackMenuIds::NO_ID}, {100, 1, PlaybackMenuIds::NO_ID}, {0, 0, PlaybackMenuIds::NO_ID},
        {0, 5, PlaybackMenuIds::NO_ID},   {3, -1, PlaybackMenuIds::NO_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "title " << c.title << ", chapter " << c.chapter);
        EXPECT_EQ(c.id, PlaybackMenuIds::goTo(c.title, c.chapter));
        if (c.id != PlaybackMenuIds::NO_ID) {
            PlaybackMenuIds::Jump jump;
            ASSERT_TRUE(PlaybackMenuIds::jumpOf(c.id, jump));
            EXPECT_EQ(c.title, jump.title);
            EXPECT_EQ(c.chapter, jump.chapter);
        }
    }
}

// The grid runs past 99 on both axes because that is where ids would collide: title 1, chapter 100
// would come to 10200, the id of title 2 itself.
TEST(PlaybackMenuIdsTest, NoTwoTitlesOrChaptersShareAnIdAndAllStayInTheHandledRange) {
    std::set<int> ids;
    for (int title = 0; title <= 120; ++title) {
        for (int chapter = 0; chapter <= 120; ++chapter) {
            const int id = PlaybackMenuIds::goTo(title, chapter);
            if (id == PlaybackMenuIds::NO_ID) {
                continue;
            }
            EXPECT_TRUE(ids.insert(id).second) << id;
            EXPECT_GE(id, PlaybackMenuIds::FIRST_GO_TO);
            EXPECT_LE(id, PlaybackMenuIds::LAST_GO_TO);
        }
    }
    EXPECT_EQ(99u * 100u, ids.size()); // 99 titles, each itself and 99 chapters
}

// Audio indexes 0 to 8 are added to 2000. Subtitle indexes start at -1 and are added to 2101, so
// -1 gives 2100 and 31 gives 2132.
TEST(PlaybackMenuIdsTest, TrackIdsFitTheirRanges) {
    struct Case {
        bool audio;
        int index;
        int id;
    } cases[] = {
        {true, 0, 2000},   {true, 8, 2008},   {true, 9, PlaybackMenuIds::NO_ID}, {true, -1, PlaybackMenuIds::NO_ID},
        {false, -1, 2100}, {false, 0, 2101},  {false, 31, 2132},                 {false, 32, PlaybackMenuIds::NO_ID},
        {false, -2, PlaybackMenuIds::NO_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.audio ? "audio " : "subtitle ") << c.index);
        const int id = c.audio ? PlaybackMenuIds::audioTrack(c.index) : PlaybackMenuIds::subtitle(c.index);
        EXPECT_EQ(c.id, id);
        if (c.id != PlaybackMenuIds::NO_ID) {
            // No case uses -99, so a decoder that reports success without writing the index fails
            // the comparison.
            int index = -99;
            ASSERT_TRUE(c.audio ? PlaybackMenuIds::audioTrackOf(id, index) : PlaybackMenuIds::subtitleOf(id, index));
            EXPECT_EQ(c.index, index);
        }
    }
}
