// The item lists' case folding against Poco's UTF-8 functions, whose results
// the lists' order and group letters have always had: ASCII, other scripts,
// letters whose upper case is ASCII, bytes that are no UTF-8, and texts that
// are prefixes of each other.
#include "base/TextFold.h"

#include <Poco/TextIterator.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/UTF8String.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Comparison functions promise only the sign of their result, so the sizes must be removed before
// two of them can be compared.
int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

const std::vector<std::string>& texts() {
    // Two of the literals need care. "\xFF" is split from "abc" because those letters would be
    // read as further hex digits, and texts holding a zero byte need an explicit length or they
    // would end at it.
    static const std::vector<std::string> all = {
        "", "a", "A", "abc", "ABC", "abcd", "ABCD", "Abc Def 12", "abc def 12", "0-9", "9 Songs", "_x", "[x", "`x",
        "Zeta", "zeta", "\xC3\x84rger", "\xC3\xA4rger", "arger", "Arger", "abc\xC3\x84", "abc\xC3\xA4", "ABC\xC3\xA4x",
        "\xC4\xB1stanbul", "Istanbul", "\xC5\xBFtar", "Star", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
        "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xFF" "abc", "abc\xFF", "ab\xC3", "\xC3", "\x80x",
        std::string("a\0b", 3), std::string("A\0B", 3), "\x7F", "~"};
    return all;
}

TEST(TextFold, OrdersAndFoldsAsPocosUTF8Functions) {
    for (const std::string& a : texts()) {
        EXPECT_EQ(Poco::UTF8::toLower(a), YEX::TextFold::toLower(a)) << a;
        // Each text meets every other in both orders, and itself. Comparing two sort keys byte by
        // byte must give the same order as icompare, so that a list can sort by stored keys
        // without folding again.
        for (const std::string& b : texts()) {
            const int expected = sign(Poco::UTF8::icompare(a, b));
            EXPECT_EQ(expected, sign(YEX::TextFold::icompare(a, b))) << "'" << a << "' against '" << b << "'";
            EXPECT_EQ(expected, sign(YEX::TextFold::sortKey(a).compare(YEX::TextFold::sortKey(b))))
                << "keys of '" << a << "' and '" << b << "'";
        }
    }
}

TEST(TextFold, TheFirstLetterInUpperCaseIsThatOfTheWholeTextInUpperCase) {
    static Poco::UTF8Encoding utf8;
    for (const std::string& text : texts()) {
        const std::string upper = Poco::UTF8::toUpper(text);
        Poco::UInt32 expected = 0;
        // An empty text has no first character to read, so the expected result there is 0.
        if (!upper.empty()) {
            Poco::TextIterator it(upper, utf8);
            expected = static_cast<Poco::UInt32>(*it);
        }
        EXPECT_EQ(expected, YEX::TextFold::firstUpper(text)) << text;
    }
}

TEST(TextFold, EveryPairOfASCIICharactersComparesAsPocoDoes) {
    for (int x = 0; x < 128; ++x) {
        for (int y = 0; y < 128; ++y) {
            // The extra "q" makes the first text longer. When both characters fold to the same
            // letter, as in "aq" against "A", the length must decide and the longer text comes
            // last.
            const std::string a = std::string(1, static_cast<char>(x)) + "q";
            const std::string b = std::string(1, static_cast<char>(y));
            // ASSERT stops at the first mismatch; otherwise one fault could be reported for
            // thousands of the 16384 pairs.
            ASSERT_EQ(sign(Poco::UTF8::icompare(a, b)), sign(YEX::TextFold::icompare(a, b))) << x << " " << y;
            ASSERT_EQ(sign(Poco::UTF8::icompare(a, b)), sign(YEX::TextFold::sortKey(a).compare(YEX::TextFold::sortKey(b))))
                << x << " " << y;
        }
    }
}

} // namespace
