// The one reader of "Content-Range" values: the probe takes the total size
// from it, range answers are checked against it.
#include "net/ContentRange.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using YEX::ContentRange;

// Runs one table of header values through both parsers: tryParse reports a refusal by returning
// false, parse by throwing Poco::SyntaxException. Accepted rows compare the parsed fields, while
// refused rows go on to parse and check its message.
TEST(ContentRange, ReadsSatisfiedRangesAndRefusesEverythingElse) {
    struct Case {
        const char* value;
        bool valid;
        Poco::UInt64 first;
        Poco::UInt64 last;
        Poco::Int64 total;
    };
    const Case cases[] = {
        {"bytes 0-1/12345", true, 0, 1, 12345},
        {"  bytes 100-199/200 ", true, 100, 199, 200},
        {"BYTES 5-5/6", true, 5, 5, 6},
        {"bytes 0-1/*", true, 0, 1, -1},
        {"bytes 0-18446744073709551614/18446744073709551615", false, 0, 0, 0}, // total beyond a file size
        {"bytes 0-1", false, 0, 0, 0},
        {"12345", false, 0, 0, 0},
        {"bytes */1000", false, 0, 0, 0},
        {"bytes 2-1/10", false, 0, 0, 0},
        {"bytes 0-1/ten", false, 0, 0, 0},
        {"bytes -1/10", false, 0, 0, 0},
        {"items 0-1/10", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"bytes", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ContentRange r;
        // A mismatch ends the whole test here, so the fields of r are never compared after a wrong
        // verdict.
        ASSERT_EQ(ContentRange::tryParse(c.value, r), c.valid);
        if (c.valid) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.last, c.last);
            EXPECT_EQ(r.total, c.total);
            EXPECT_EQ(r.hasTotal(), c.total >= 0);
        } else {
            try {
                ContentRange::parse(c.value);
                ADD_FAILURE() << "parsed";
            } catch (const Poco::SyntaxException& e) {
                const std::string value = c.value;
                // An empty value drops the colon too, so the message has no dangling separator.
                EXPECT_EQ(e.message(), value.empty() ? "Invalid Content-Range" : "Invalid Content-Range: " + value);
            }
        }
    }
}
