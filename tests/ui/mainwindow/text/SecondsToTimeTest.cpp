#include "ui/mainwindow/VellMoviesContentList.h"

#include <gtest/gtest.h>

// The transport bar's time: minutes and seconds below an hour, hours on
// from there, every part truncated.
TEST(SecondsToTimeTest, MinutesBelowAnHourAndHoursFromThere) {
    const std::pair<int, const char*> cases[] = {
        {0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, VellMoviesContentList::secondsToTime(c.first).utf8_string()) << c.first;
    }
}
