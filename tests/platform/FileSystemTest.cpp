// The file layer: positioned reads and writes checked with dd and stat,
// the volume limits against getconf, canonical paths against realpath(1).
#include "platform/FileSystem.h"

#include "support/TestSupport.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using QeraTest::runShell;
using QeraTest::shellQuote;
using QeraTest::TempDir;

namespace {

// getconf's answer for the path; -1 when it has none ("undefined").
long getconf(const std::string& variable, const std::string& path) {
    auto r = runShell("getconf " + variable + " " + shellQuote(path) + " 2>/dev/null");
    int value = -1;
    // getconf can exit with 0 and print the word "undefined", so a good exit code isn't enough:
    // the text must also parse as a number. Either failure becomes -1, the same value the volume
    // functions are expected to return for a limit that doesn't exist.
    if (r.exitCode != 0 || !Poco::NumberParser::tryParse(Poco::trim(r.output), value))
        return -1;
    return value;
}

} // namespace

TEST(PlatformFile, WritesAndReadsAtOffsetsBeyond4GiB) {
    TempDir dir;
    const std::string path = dir.file("sparse.bin");
    // 5 << 30 is 5368709120, so far is 5368709127, above the 32-bit limit of 4294967296. An offset
    // cut to 32 bits would land at 1073741831 instead. The cast comes before the shift because a
    // plain int would overflow.
    const std::uint64_t far = (std::uint64_t(5) << 30) + 7;
    {
        // READ_WRITE creates the file here. The inner scope closes it again before dd and stat
        // look at it.
        QeraPlatform::File file(path, QeraPlatform::File::READ_WRITE);
        // The far end is written first, which leaves a hole below it. The later write at offset 3
        // must land inside the file and leave its size at far + 4.
        file.writeAt(far, "tail", 4);
        file.writeAt(3, "head", 4);
        file.syncData();
        EXPECT_EQ(file.size(), far + 4);
    }
    // dd reads the same bytes where they were put.
    auto r = runShell("dd if=" + shellQuote(path) + " bs=1 skip=" + std::to_string(far) + " count=4 status=none");
    // With bs=1 dd counts skip and count in bytes, so the output is just the four bytes that start
    // at far.
    EXPECT_EQ(r.output, "tail");
    // %s is the length of the file, hole included, and not the space its blocks take on disk.
    r = runShell("stat -c %s " + shellQuote(path));
    EXPECT_EQ(Poco::trim(r.output), std::to_string(far + 4));

    QeraPlatform::File file(path, QeraPlatform::File::READ_ONLY);
    char buffer[8] = {};
    EXPECT_EQ(file.readAt(3, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "head");
    // Only the last two bytes of "tail" lie past far + 2, so a request for 8 returns 2 and doesn't
    // fail.
    EXPECT_EQ(file.readAt(far + 2, buffer, 8), 2u); // cut at the end
    // An offset equal to the size is the end of the file, reported as 0 bytes and not as an
    // exception.
    EXPECT_EQ(file.readAt(far + 4, buffer, 8), 0u);
}

TEST(PlatformFile, ModesCreateTruncateOrRequireTheFile) {
    TempDir dir;
    const std::string path = dir.file("f");
    // Neither WRITE_ONLY nor READ_ONLY may create the file. The order helps: had WRITE_ONLY made
    // it, the READ_ONLY line would find a file and fail to throw.
    EXPECT_THROW(QeraPlatform::File(path, QeraPlatform::File::WRITE_ONLY), Poco::FileNotFoundException);
    EXPECT_THROW(QeraPlatform::File(path, QeraPlatform::File::READ_ONLY), Poco::FileNotFoundException);
    QeraTest::writeFile(path, "0123456789");
    // The temporary File is destroyed at the end of the statement, so it is closed before readFile
    // opens the same path.
    QeraPlatform::File(path, QeraPlatform::File::READ_WRITE).writeAt(0, "ab", 2);
    EXPECT_EQ(QeraTest::readFile(path), "ab23456789"); // not truncated
    QeraPlatform::File(path, QeraPlatform::File::WRITE_TRUNCATE).writeAt(0, "xy", 2);
    EXPECT_EQ(QeraTest::readFile(path), "xy");

    // A failure names the path.
    try {
        // READ_WRITE makes a missing file but not a missing folder, so this open must throw.
        QeraPlatform::File(dir.file("missing/f"), QeraPlatform::File::READ_WRITE);
        FAIL() << "a file in a missing folder opened";
    } catch (const Poco::FileException& e) {
        EXPECT_NE(e.message().find(dir.file("missing/f")), std::string::npos) << e.displayText();
    }
}

TEST(PlatformFile, ReadOnlyFileRefusesWrites) {
    TempDir dir;
    QeraTest::writeFile(dir.file("f"), "abc");
    QeraPlatform::File file(dir.file("f"), QeraPlatform::File::READ_ONLY);
    EXPECT_THROW(file.writeAt(0, "x", 1), Poco::FileException);
    EXPECT_EQ(QeraTest::readFile(dir.file("f")), "abc");
}

// Private files and folders, with the modes stat(1) reads, under a umask
// that would let everybody read.
TEST(PlatformFile, PrivateFilesAndFoldersBelongToTheOwnerAlone) {
    TempDir dir;
    // The umask belongs to the whole process, so the old value is kept and put back. With 0
    // nothing is masked out, and the 600 below can only come from the mode CREATE_PRIVATE asks
    // for.
    const mode_t before = ::umask(0);
    const std::string path = dir.file("key");
    {
        QeraPlatform::File file(path, QeraPlatform::File::CREATE_PRIVATE);
        file.writeAt(0, "secret", 6);
    }
    ::umask(before);
    auto mode = [](const std::string& p) { return Poco::trim(runShell("stat -c %a " + shellQuote(p)).output); };
    EXPECT_EQ(mode(path), "600");
    EXPECT_EQ(QeraTest::readFile(path), "secret");
    // Never opened over an existing path, which keeps what it holds.
    EXPECT_THROW(QeraPlatform::File(path, QeraPlatform::File::CREATE_PRIVATE), Poco::FileExistsException);
    EXPECT_EQ(QeraTest::readFile(path), "secret");

    // The mode is set outright, not just narrowed: 755 on a file loses its execute bits and
    // becomes 600, while 500 on a folder gains the write bit and becomes 700. Masking 500 with 700
    // would leave it at 500.
    const struct {
        const char* name;
        bool folder;
        const char* mode;
        const char* expected;
    } cases[] = {{"open-file", false, "666", "600"}, {"exec-file", false, "755", "600"},
                 {"open-folder", true, "777", "700"}, {"closed-folder", true, "500", "700"}};
    for (const auto& c : cases) {
        const std::string p = dir.file(c.name);
        // chmod runs after the entry is made, so the starting mode doesn't depend on the umask in
        // force.
        ASSERT_EQ(runShell(std::string(c.folder ? "mkdir " : "touch ") + shellQuote(p) + " && chmod " + c.mode +
                           " " + shellQuote(p)).exitCode, 0);
        QeraPlatform::restrictToOwner(p);
        EXPECT_EQ(mode(p), c.expected) << c.name;
    }
    EXPECT_THROW(QeraPlatform::restrictToOwner(dir.file("missing")), Poco::FileNotFoundException);
}

TEST(PlatformFileSystem, PathQuestions) {
    TempDir dir;
    QeraTest::writeFile(dir.file("f"), "12345");
    EXPECT_TRUE(QeraPlatform::exists(dir.file("f")));
    EXPECT_TRUE(QeraPlatform::exists(dir.path())); // folders too
    EXPECT_FALSE(QeraPlatform::exists(dir.file("g")));
    EXPECT_EQ(QeraPlatform::fileSize(dir.file("f")), 5);
    // -1 marks a missing file, a value no real size can have, so it can't be mistaken for an empty
    // one.
    EXPECT_EQ(QeraPlatform::fileSize(dir.file("g")), -1);
    EXPECT_TRUE(QeraPlatform::removeFile(dir.file("f")));
    // Removing a file that is already gone is answered with false and not with an exception.
    EXPECT_FALSE(QeraPlatform::removeFile(dir.file("f")));
    EXPECT_FALSE(QeraPlatform::exists(dir.file("f")));
}

TEST(PlatformFileSystem, VolumeLimitsAgreeWithGetconf) {
    TempDir dir;
    // The temporary folder, procfs and shared memory are usually different file systems, so their
    // limits may differ. A path this machine lacks is skipped.
    for (const std::string& path : {dir.path(), std::string("/proc"), std::string("/dev/shm")}) {
        if (!Poco::File(path).exists())
            continue;
        // Where getconf has no number both sides must be -1, so an undefined limit is checked as
        // well as a defined one.
        EXPECT_EQ(QeraPlatform::maxNameLength(path), getconf("NAME_MAX", path)) << path;
        EXPECT_EQ(QeraPlatform::fileSizeBits(path), getconf("FILESIZEBITS", path)) << path;
    }
    EXPECT_EQ(QeraPlatform::maxNameLength(dir.file("not-made-yet")), -1);
    EXPECT_EQ(QeraPlatform::fileSizeBits(dir.file("not-made-yet")), -1);
    // The space is unsigned and has no -1 to give, so a missing path yields 0.
    EXPECT_EQ(QeraPlatform::availableSpace(dir.file("not-made-yet")), 0u);
    EXPECT_GT(QeraPlatform::availableSpace(dir.path()), 0u);
}

TEST(PlatformFileSystem, CanonicalPathAgreesWithRealpath) {
    TempDir dir;
    Poco::File(dir.file("a/b")).createDirectories();
    ASSERT_EQ(runShell("ln -s " + shellQuote(dir.file("a/b")) + " " + shellQuote(dir.file("link"))).exitCode, 0);
    // The last path tells real resolution from text editing: link points to a/b, so link/.. is the
    // folder a. Striking out "link/.." as text would give the temporary folder instead.
    for (const std::string& path : {dir.file("link"), dir.file("a/./b/../b"), dir.file("link/..")}) {
        // -e makes realpath insist that every part of the path exists, which matches the empty
        // result expected below for a missing path.
        auto r = runShell("realpath -e " + shellQuote(path));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(QeraPlatform::canonicalPath(path), Poco::trim(r.output)) << path;
    }
    EXPECT_EQ(QeraPlatform::canonicalPath(dir.file("nothing/here")), "");
}
