#include "ui/common/LabelWrapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every character 10 px wide, as in a monospaced font.
int tenEach(const wxString& text) { return static_cast<int>(text.length()) * 10; }

} // namespace

TEST(BreakIntoLines, BreaksAtSpacesAndInsideWordsWiderThanALine) {
    struct Case {
        const char* text;
        int width;
        const char* lines;
    };
    const Case cases[] = {
        {"short", 100, "short"},
        {"one two three four", 100, "one two\nthree four"},
        // A word wider than a line fills lines of its own.
        {"WWWWWWWWWWWWWWWWWWWWWWWWW", 100, "WWWWWWWWWW\nWWWWWWWWWW\nWWWWW"},
        {"a WWWWWWWWWWWW b", 100, "a\nWWWWWWWWWW\nWW b"},
        // The service's own breaks stay, blank lines too.
        {"first\n\nsecond", 100, "first\n\nsecond"},
        // Narrower than a glyph: one character a line, and it ends.
        {"abc", 5, "a\nb\nc"},
        {"ab cd", 0, "a\nb\nc\nd"},
        {"", 100, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lines, BreakIntoLines(c.text, c.width, tenEach).utf8_string()) << c.text << " @" << c.width;
    }
}

TEST(BreakIntoLines, AVeryLongWordLosesNothing) {
    const wxString word(wxUniChar('W'), 200000);
    size_t measured = 0;
    const wxString broken = BreakIntoLines(word, 400, [&](const wxString& text) {
        measured += text.length();
        return tenEach(text);
    });
    EXPECT_EQ(5000u, broken.Freq('\n') + 1);
    wxString joined = broken;
    joined.Replace("\n", "");
    EXPECT_EQ(word, joined);
    // A few measures of a line's length each, none of the whole word or
    // its rest: a word of a book's length must not take minutes.
    EXPECT_LT(measured, 100 * word.length());
}
