#include "ui/app/ActionTokenFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ActionTokenFile, OnlyTheFileNameIsSearchedAndOnlyItsFirstToken) {
    struct Case {
        const char* line;
        const char* token;
    };
    const Case cases[] = {
        {"/dl/Movie [AB12cd].vellmobile", "AB12cd"},
        {"Movie[123456]", "123456"},
        {"/dl/[five5].zip", ""},
        {"/dl/[seven77].zip", ""},
        {"/dl/[first1] [secnd2].zip", "first1"},
        {"/dl/[FOLDER]/plain.zip", ""},
        {"/dl/plain.[EXTENS]", ""},
        {"/dl/a.b [ABCDEF].zip", "ABCDEF"},
        {"/dl/[AB-2cd].zip", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.token, ActionTokenFile::tokenOf(c.line)) << c.line;
    }
}

TEST(ActionTokenFile, EncodingsByByteOrderMarkAndTheEmptyLineEnds) {
    QeraTest::TempDir dir;
    // UTF-16 little-endian with its mark, as iconv writes it.
    const std::string utf8 = "/dl/Caf\xC3\xA9 [ZX98yw].zip\n/dl/[QQQQQQ].zip\n\n/dl/[RRRRRR].zip\n";
    QeraTest::writeFile(dir.file("utf8"), utf8);
    ASSERT_EQ(0, QeraTest::runShell("iconv -f UTF-8 -t UTF-16 " + dir.file("utf8") + " > " + dir.file("utf16"))
                     .exitCode);
    for (const char* name : {"utf8", "utf16"}) {
        EXPECT_EQ((std::vector<std::string>{"ZX98yw", "QQQQQQ"}), ActionTokenFile::read(dir.file(name))) << name;
    }
    EXPECT_TRUE(ActionTokenFile::read(dir.file("missing")).empty());
}
