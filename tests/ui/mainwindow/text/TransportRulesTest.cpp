// The transport bar's rules that stand apart from the window: one seek per
// drag of the position slider, and when the buffering message shows, holds
// and goes.
#include "ui/mainwindow/BufferingHold.h"
#include "ui/mainwindow/PositionSliderDrag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Replays the slider's events ("t" a thumb move, "r" a release) and counts
// the releases that end a drag.
int seeksOf(const std::string& events) {
    PositionSliderDrag drag;
    int seeks = 0;
    for (char e : events) {
        if (e == 't') {
            drag.track();
        } else if (drag.release()) {
            ++seeks;
        }
    }
    return seeks;
}

TEST(PositionSliderDragTest, EachDragSeeksOnceWhateverReleasesTheSliderTells) {
    const struct {
        const char* events;
        int seeks;
        const char* what;
    } cases[] = {
        {"tr", 1, "a click: the press moves the thumb, the release seeks"},
        {"ttttr", 1, "a drag of several moves seeks at its release only"},
        {"r", 0, "a release on a disabled slider, with no move before it"},
        {"tttrr", 1, "capture lost during the drag, then the button's own release"},
        {"trtr", 2, "two drags"},
        {"", 0, "nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.seeks, seeksOf(c.events)) << c.what;
    }
}

// Replays buffering reports of one playback: "w" a reader waits (0), "d"
// a reader's data came (100); gives the steps, "s" show, "h" hold, "-"
// nothing.
std::string stepsOf(BufferingHold& hold, unsigned playback, const std::string& reports) {
    std::string steps;
    for (char r : reports) {
        switch (hold.progress(playback, r == 'w' ? 0 : 100)) {
        case BufferingHold::STEP_SHOW:
            steps += 's';
            break;
        case BufferingHold::STEP_HOLD:
            steps += 'h';
            break;
        case BufferingHold::STEP_NONE:
            steps += '-';
            break;
        }
    }
    return steps;
}

TEST(BufferingHoldTest, HoldsOnlyOnceNoReaderWaits) {
    const struct {
        const char* reports;
        const char* steps;
        const char* what;
    } cases[] = {
        {"wd", "sh", "one wait: shown, then held"},
        {"wdwd", "shsh", "a second wait within the hold shows again and holds anew"},
        {"wwdd", "ss-h", "a seek's reader waits beside the old one: held only after both"},
        {"wwdwdd", "ss-s-h", "overlapping waits end in any order"},
        {"d", "h", "an end with no wait told still lets a message go"},
        {"dwd", "hsh", "a stray end does not count against a later wait"},
    };
    for (const auto& c : cases) {
        BufferingHold hold;
        EXPECT_EQ(c.steps, stepsOf(hold, 7, c.reports)) << c.what;
    }
}

TEST(BufferingHoldTest, AWaitThatNeverEndedCountsNoLongerInTheNextPlayback) {
    BufferingHold hold;
    // The first playback stops while one reader waits: its end never comes.
    EXPECT_EQ("s", stepsOf(hold, 1, "w"));
    EXPECT_EQ(1, hold.waiting());
    EXPECT_EQ("sh", stepsOf(hold, 2, "wd"));
    EXPECT_EQ(0, hold.waiting());
}

} // namespace
