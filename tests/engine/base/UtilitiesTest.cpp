// File-system helpers, file names, JSON literals, URIs, versions and the
// progress/cancel base of long operations.
#include "base/FileManager.h"
#include "base/LicenseVersion.h"
#include "base/StatusSource.h"
#include "base/StringUtils.h"
#include "base/URI.h"

#include "platform/RemovableMedia.h"
#include "support/TestSupport.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <sstream>

using QeraTest::runShell;
using QeraTest::shellQuote;
using QeraTest::TempDir;

TEST(FileManager, AvailableStorageAgreesWithDf) {
    TempDir dir;
    // Asks df for the available space alone, in bytes, and drops the heading line. Padding and the
    // line feed are trimmed before parsing.
    auto df = runShell("df -B1 --output=avail " + shellQuote(dir.path()) + " | tail -n 1");
    ASSERT_EQ(df.exitCode, 0) << df.output;
    Poco::UInt64 fromDf = Poco::NumberParser::parseUnsigned64(Poco::trim(df.output));
    Poco::UInt64 ours = YEX::getAvailableStorageSize(dir.path().c_str());
    // Other processes write to the same volume in the meantime.
    Poco::UInt64 diff = ours > fromDf ? ours - fromDf : fromDf - ours;
    EXPECT_LE(diff, Poco::UInt64(256) << 20) << "ours " << ours << " df " << fromDf;
    EXPECT_GT(ours, 0u);
}

TEST(FileManager, FailedQueriesGiveZero) {
    EXPECT_EQ(YEX::getAvailableStorageSize("/no/such/folder/anywhere"), 0u);
    // A null path is accepted and counts as a failed query.
    EXPECT_EQ(YEX::getAvailableStorageSize(nullptr), 0u);
    EXPECT_EQ(YEX::getMaxFileSize("/no/such/folder/anywhere"), 0u);
}

TEST(FileManager, MaxFileSizeFollowsFileSizeBits) {
    for (const std::string path : {"/tmp", "/proc", "/dev/shm"}) {
        if (!Poco::File(path).exists())
            continue;
        auto r = runShell("getconf FILESIZEBITS " + shellQuote(path));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        int bits = 0;
        Poco::UInt64 expected = 0;
        // Only 1 to 32 bits give a limit: 32 becomes 4294967296. Larger values, and output that is
        // no number, give 0, the same result as a failed query.
        if (Poco::NumberParser::tryParse(Poco::trim(r.output), bits) && bits >= 1 && bits <= 32)
            expected = Poco::UInt64(1) << bits;
        EXPECT_EQ(YEX::getMaxFileSize(path), expected) << path << " FILESIZEBITS " << r.output;
    }
}

TEST(FileManager, NoSparseFilesOnThisPlatform) {
    TempDir dir;
    EXPECT_FALSE(YEX::isSparseFileSupported(dir.path()));
    // The refusal must leave no empty file behind, as the next check shows.
    EXPECT_FALSE(YEX::createSparseFile(dir.file("x"), 100));
    EXPECT_FALSE(Poco::File(dir.file("x")).exists());
    // The file does not exist at this point. Nothing is asserted; the call only has to return
    // without throwing.
    YEX::FileManager::setFileStorageType(dir.file("x"), YEX::FileManager::FILE_STORAGE_APPLICATION_DATA);
}

TEST(FileManager, OpticalDriveRootsListFoldersOfTheMediaRoot) {
    TempDir dir;
    Poco::File(dir.file("DISC_ONE")).createDirectory();
    Poco::File(dir.file("Disc Two")).createDirectory();
    QeraTest::writeFile(dir.file("not-a-volume.txt"), "x");
    // The media root is a setting shared by the whole process. The empty string set at the end
    // goes back to the system's own mounts, so later tests do not look into a deleted folder.
    QeraPlatform::setRemovableMediaRoot(dir.path());
    // The old entry must be gone afterwards, because the list is replaced and not extended.
    // Sorting follows since directories are read in no fixed order.
    std::vector<std::string> roots = {"stale"};
    YEX::getOpticalDriveRoots(roots);
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(roots, (std::vector<std::string>{dir.file("DISC_ONE"), dir.file("Disc Two")}));

    QeraPlatform::setRemovableMediaRoot(dir.file("missing"));
    EXPECT_THROW(YEX::getOpticalDriveRoots(roots), Poco::FileNotFoundException);
    QeraPlatform::setRemovableMediaRoot("");
    EXPECT_NO_THROW(YEX::getOpticalDriveRoots(roots)); // the system's own mounts
}

TEST(StringUtils, BuildFileNameRemovesReservedCharacters) {
    // Reserved characters are dropped with nothing put in their place, so the slash in the fourth
    // case leaves two spaces side by side. Spaces at either end are kept.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Movie: Night?", "Movie Night"},
        {"a#b:c/d|e<f>g*h?i\\j\"k", "abcdefghijk"},
        {"  spaces stay  ", "  spaces stay  "},
        {"Caf\xC3\xA9 / Bar", "Caf\xC3\xA9  Bar"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YEX::buildFileNameFromStr(c.in), c.out) << c.in;
}

TEST(StringUtils, WriteStringValueEscapesAndKeepsStreamState) {
    // Control characters use the short escape where JSON has one and four upper-case hex digits
    // otherwise. A character cut short gives one U+FFFD for all its bytes, so E2 82 before a quote
    // becomes one, and the quote is still escaped. In E0 80 AF the second byte cannot follow the
    // first, so each byte is replaced separately.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\"b\\c\td\x01", "\"a\\\"b\\\\c\\td\\u0001\""},
        {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
        {"\x1B\x1F", "\"\\u001B\\u001F\""},
        {"caf\xC3\xA9 /", "\"caf\xC3\xA9 /\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        // Well-formed UTF-8 of two to four bytes stays as it is.
        {"\xC2\x80 \xE2\x82\xAC \xED\x9F\xBF \xF0\x9F\x8E\xAC \xF4\x8F\xBF\xBF",
         "\"\xC2\x80 \xE2\x82\xAC \xED\x9F\xBF \xF0\x9F\x8E\xAC \xF4\x8F\xBF\xBF\""},
        // Anything else becomes U+FFFD: a stray byte, a lone continuation,
        // overlong forms, a surrogate, beyond U+10FFFF, a character cut
        // short by the next one or by the end.
        {"\xFF", "\"\xEF\xBF\xBD\""},
        {"a\x80" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xE2\x82\"", "\"\xEF\xBF\xBD\\\"\""},
        {"\xF0\x9F\x8E", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // Hex output, a width of 40 and a fill character are set beforehand; none of them may show
        // in the result.
        out << std::hex << std::uppercase;
        out.width(40);
        out.fill('*');
        YEX::writeStringValue(c.in, out);
        EXPECT_EQ(out.str(), c.out);
    }
    std::ostringstream out;
    YEX::writeStringValue("x\ty", out);
    // Printing 255 in decimal shows that writing the value left no hex mode behind.
    out << 255;
    EXPECT_EQ(out.str(), "\"x\\ty\"255");
}

TEST(LicenseVersion, ParsesPrintsAndRefuses) {
    // Missing parts become 0 and parts after the fourth are ignored. Each part is kept in 16 bits,
    // so 70000 wraps to 70000 - 65536 = 4464. Spaces and thousands separators are accepted, but an
    // empty part makes the text invalid, even at the end.
    struct Case {
        std::string text;
        bool ok;
        std::string printed;
    } cases[] = {
        {"1.2.3.4", true, "1.2.3.4"},
        {"2.1", true, "2.1.0.0"},
        {"7", true, "7.0.0.0"},
        {" 3 . 4 ", true, "3.4.0.0"},
        {"1.70000", true, "1.4464.0.0"},
        {"1,024.2", true, "1024.2.0.0"},
        {"65535.65535.65535.65535", true, "65535.65535.65535.65535"},
        {"1.2.3.4.5", true, "1.2.3.4"},
        {"1.x.3", false, ""},
        {"", false, ""},
        {"1..2", false, ""},
        {"1.2.", false, ""},
        {"a", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(YEX::LicenseVersion::isVersion(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(YEX::LicenseVersion(c.text).toString(), c.printed) << c.text;
        } else {
            try {
                YEX::LicenseVersion v(c.text);
                ADD_FAILURE() << "accepted " << c.text;
            } catch (const Poco::ApplicationException& e) {
                EXPECT_EQ(e.message(), "Invalid version string");
            }
        }
    }
    Poco::UInt16 parts[4];
    EXPECT_TRUE(YEX::LicenseVersion::parse("1.2.3.4", parts));
    EXPECT_EQ(parts[0], 1);
    EXPECT_EQ(parts[3], 4);
    // Takes the numbers through the array constructor and out again, which must keep both their
    // values and their order.
    Poco::UInt16 out[4];
    YEX::LicenseVersion(parts).toBinary(out);
    EXPECT_EQ(std::vector<Poco::UInt16>(out, out + 4), (std::vector<Poco::UInt16>{1, 2, 3, 4}));
}

TEST(LicenseVersion, Compares) {
    // Parts are compared as numbers from left to right, so 1.10 is above 1.9 although it sorts
    // below it as text. The first difference decides: 3 beats 2 whatever follows. Missing parts
    // count as 0, which makes 2.0 equal to 2.0.0.0.
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"1.10.0.0", "1.9.9.9", 1},
        {"1.9.9.9", "1.10", -1},
        {"2.0", "2.0.0.0", 0},
        {"0.0.0.1", "0.0.0.2", -1},
        {"3", "2.65535.65535.65535", 1},
    };
    for (const auto& c : cases) {
        Poco::UInt16 a[4], b[4];
        YEX::LicenseVersion::parse(c.a, a);
        YEX::LicenseVersion::parse(c.b, b);
        EXPECT_EQ(YEX::LicenseVersion::compareVersions(a, b), c.result) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions stay at 0.
        EXPECT_EQ(YEX::LicenseVersion::compareVersions(b, a), -c.result);
    }
    EXPECT_LT(YEX::LicenseVersion("1.9"), YEX::LicenseVersion("1.10"));
}

namespace {
// Gives the tests a way to set the base class's counters and to attach a sub-source.
class Work : public YEX::StatusSource {
public:
    void set(Poco::UInt64 done, Poco::UInt64 total) {
        _done = done;
        _total = total;
    }
    void delegateTo(YEX::StatusSource* sub) { setSubSource(sub); }
};
} // namespace

TEST(StatusSource, ProgressAndCancel) {
    Work w;
    EXPECT_EQ(w.progress(), 0u);
    w.set(50, 200);
    EXPECT_EQ(w.progress(), 25u);
    // A total of 0 gives 0 percent and must not lead to a division by zero.
    w.set(10, 0);
    EXPECT_EQ(w.progress(), 0u);
    w.set(3, 3);
    EXPECT_EQ(w.progress(), 100u);

    Work sub;
    sub.set(1, 4);
    // With a sub-source attached its progress replaces the object's own: 1 of 4 gives 25, although
    // the object itself stands at 3 of 3.
    w.delegateTo(&sub);
    EXPECT_EQ(w.progress(), 25u);
    // Cancelling the outer source must also reach the one it delegates to, since that is where the
    // work is being done.
    w.cancel();
    EXPECT_TRUE(w.isCancelled());
    EXPECT_TRUE(sub.isCancelled());
}

TEST(URI, PathAndRawQuery) {
    YEX::URI uri("http://host/some%20path/file.txt?a=b%20c&d=%26");
    // The path is decoded but the query is left as written. Decoding %26 would produce an
    // ampersand and change where the parameters divide.
    EXPECT_EQ(uri.getPathAndRawQuery(), "/some path/file.txt?a=b%20c&d=%26");
    EXPECT_EQ(YEX::URI("http://host/x").getPathAndRawQuery(), "/x");

    YEX::URI copy;
    // The copy must be independent, so changing its path leaves the original alone. Assigning a
    // string afterwards parses it and replaces all parts.
    copy = uri;
    copy.setPath("/other");
    EXPECT_EQ(uri.getPath(), "/some path/file.txt");
    copy = std::string("https://example.org/z?q=1");
    EXPECT_EQ(copy.getScheme(), "https");
    EXPECT_EQ(copy.getPathAndRawQuery(), "/z?q=1");
    EXPECT_THROW(YEX::URI("http://[bad"), Poco::SyntaxException);
}

TEST(URI, SetRawPathTakesPercentLiterally) {
    YEX::URI uri("http://host/");
    // The text is stored without decoding, so %25 stays three characters. To survive the round
    // trip, toString() has to write it as %2525 and must also encode the question mark and the
    // hash, which would otherwise end the path.
    uri.setRawPath("/100%25 sure/a?b#c");
    EXPECT_EQ(uri.getPath(), "/100%25 sure/a?b#c");
    EXPECT_EQ(YEX::URI(uri.toString()).getPath(), "/100%25 sure/a?b#c");
}
