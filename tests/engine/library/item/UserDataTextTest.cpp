/*
 * Checks int, bool, double and date values against their text forms in both directions, including
 * the zero, false or epoch that unreadable text gives.
 */
#include "library/item/UserDataText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using YEX::UserDataText;

TEST(UserDataTextTest, TextFormsAndTheirParsers) {
    EXPECT_EQ(UserDataText::formatInt(-42), "-42");
    EXPECT_EQ(UserDataText::formatBool(true), "1");
    EXPECT_EQ(UserDataText::formatBool(false), "0");
    // Poco::Timestamp counts microseconds; widening to Int64 before multiplying keeps 1.5e15 from
    // overflowing a 32-bit int.
    EXPECT_EQ(UserDataText::formatDate(Poco::Timestamp(Poco::Int64(1500000000) * 1000000)),
              "2017-07-14T02:40:00Z");

    struct FloatCase {
        double value;
        std::string text;
    };
    for (const FloatCase& c : std::vector<FloatCase>{{3.5, "3.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
                                                     {100, "100"}, {1e-15, "0.000000000000001"}, {1e20, "1e+20"}}) {
        EXPECT_EQ(UserDataText::formatFloat(c.value), c.text);
        // Compared exactly, so the text must carry enough digits to restore the same double: 1.0 /
        // 3 takes sixteen.
        EXPECT_EQ(UserDataText::parseFloat(c.text), c.value);
    }

    struct ParseCase {
        std::string text;
        int asInt;
        bool asBool;
        double asFloat;
    };
    // A fraction is not cut off for an integer: "1,234.25" gives 0, though as a float it gives
    // 1234.25. The bool follows the integer, so "3.5" is false and "-7" true.
    const ParseCase cases[] = {
        {"3.5", 0, false, 3.5}, {"abc", 0, false, 0.0},  {"1,234", 1234, true, 1234.0}, {"2", 2, true, 2.0},
        {"0", 0, false, 0.0},   {"", 0, false, 0.0},     {"1,234.25", 0, false, 1234.25}, {"-7", -7, true, -7.0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UserDataText::parseInt(c.text), c.asInt);
        EXPECT_EQ(UserDataText::parseBool(c.text), c.asBool);
        EXPECT_DOUBLE_EQ(UserDataText::parseFloat(c.text), c.asFloat);
    }

    const Poco::Int64 expected = Poco::Int64(1500000000) * 1000000;
    EXPECT_EQ(UserDataText::parseDate("2017-07-14T02:40:00Z").epochMicroseconds(), expected);
    EXPECT_EQ(UserDataText::parseDate("2017-07-14T04:40:00+02:00").epochMicroseconds(), expected);
    // An offset without a colon counts too: 02:40 at -0100 is 03:40 UTC, hence 3600 seconds more.
    EXPECT_EQ(UserDataText::parseDate("2017-07-14T02:40:00-0100").epochMicroseconds(),
              expected + Poco::Int64(3600) * 1000000);
    // A missing time or zone, month 13, a one-digit offset or a blank for the "T" each yield the
    // epoch.
    for (const char* bad : {"yesterday", "", "2017-07-14", "2017-07-14T02:40:00", "2017-13-14T02:40:00Z",
                            "2017-07-14T02:40:00+2", "2017-07-14 02:40:00Z"}) {
        EXPECT_EQ(UserDataText::parseDate(bad).epochMicroseconds(), 0) << bad;
    }
}
