// The package reader against archives of independent writers (python's
// zipfile, Info-ZIP zip), read back by unzip -p.
#include "support/DiscCorpus.h"

#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// Returns the entry's raw bytes as unzip writes them to stdout; its messages go to /dev/null so
// that they cannot mix with the data. The name is passed as the archive stores it, with "/", and
// unzip matches upper and lower case exactly.
std::string unzipEntry(const std::string& archive, const std::string& name) {
    const CommandResult r = runShell("unzip -p " + shellQuote(archive) + " " + shellQuote(name) + " 2>/dev/null");
    return r.output;
}

// Entries given as name and size of seeded bytes, stored by python's
// zipfile. With a ZIP64 limit below the archive's size (the module's
// threshold, lowered), python writes ZIP64 blocks for every offset above it
// and the ZIP64 end records, as it does past 2 GiB.
void pythonStored(const TempDir& dir, const std::string& archive, const std::vector<std::pair<std::string, int>>& entries,
                  long zip64Limit = 0, const std::string& comment = "") {
    std::vector<std::string> args = {archive, std::to_string(zip64Limit), comment};
    for (const auto& e : entries) {
        args.push_back(e.first);
        args.push_back(std::to_string(e.second));
    }
    // The random generator is seeded with the entry's name, so the same name and size give the
    // same bytes on a later run. The comment is set inside the with block because zipfile writes
    // the end record when that block closes.
    const CommandResult r = runPython(dir.path(),
                                      "import random, sys, zipfile\n"
                                      "out, limit, comment = sys.argv[1], int(sys.argv[2]), sys.argv[3]\n"
                                      "if limit: zipfile.ZIP64_LIMIT = limit\n"
                                      "a = sys.argv[4:]\n"
                                      "with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:\n"
                                      "    for i in range(0, len(a), 2):\n"
                                      "        rnd = random.Random(a[i])\n"
                                      "        z.writestr(a[i], bytes(rnd.getrandbits(8) for _ in range(int(a[i + 1]))))\n"
                                      "    z.comment = comment.encode()\n",
                                      args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Reads one entry through a view of its own, so no position is carried over from an earlier read.
// The marker in angle brackets tells an entry that could not be opened from one that is empty.
std::string readEntry(CZIPFile& zip, const std::string& name) {
    CVirtualFileSystem view(&zip);
    if (!view.OpenFile(name.c_str())) {
        return "<missing>";
    }
    return readView(view, 1000);
}

std::string backslashed(std::string name) {
    for (char& c : name) {
        if (c == '/') {
            c = '\\';
        }
    }
    return name;
}

} // namespace

TEST(ContainerAccess, EveryCorpusEntryEqualsUnzip) {
    const std::vector<std::string> discs = corpusDiscs();
    ASSERT_GE(discs.size(), 8u);
    for (const std::string& disc : discs) {
        SCOPED_TRACE(disc);
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(corpusPackage(disc).c_str()));
        ASSERT_GT(zip.GetEntryCount(), 3);
        CNativeFile missing;
        for (int i = 0; i < zip.GetEntryCount(); ++i) {
            std::string name = zip.GetEntry(i)->name;
            // The reader's table holds names with "\" while unzip wants the stored "/", so the
            // name is kept in both forms: the first opens the view, the second goes to unzip.
            std::string stored = name;
            for (char& c : stored) {
                if (c == '\\') {
                    c = '/';
                }
            }
            CVirtualFileSystem view(&zip);
            ASSERT_TRUE(view.OpenFile(name.c_str())) << name;
            // A view over several parts joins their entries, so its bytes cannot equal one entry
            // of unzip; the next test compares such a set part by part.
            if (view.PartCount() == 1) {
                EXPECT_EQ(readView(view, 777), unzipEntry(corpusPackage(disc), stored)) << name;
            }
        }
    }
}

TEST(ContainerAccess, SplitTitleReadsAsTheDiscsPackFile) {
    const std::string package = corpusPackage("chapters-ntsc");
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(package.c_str()));
    CVirtualFileSystem view(&zip);
    ASSERT_TRUE(view.OpenFile("av_ts\\vts_01_1.xvo"));
    ASSERT_EQ(view.PartCount(), 3);
    const std::string part1 = unzipEntry(package, "AV_TS/VTS_01_1.XVO");
    const std::string part2 = unzipEntry(package, "AV_TS/VTS_01_2.XVO");
    const std::string part3 = unzipEntry(package, "AV_TS/VTS_01_3.XVO");
    ASSERT_GT(part1.size(), 40u);
    EXPECT_EQ(view.FileLength(), static_cast<int64_t>(part1.size() + part2.size() + part3.size()));
    EXPECT_EQ(readView(view, 5000), readFile(corpusVideoTs("chapters-ntsc") + "/VTS_01_1.VOB"));

    // 100 bytes from 40 before the end of part 1: 40 of part 1, 60 of part 2.
    char buffer[100];
    view.Seek(static_cast<int64_t>(part1.size()) - 40);
    ASSERT_EQ(view.ReadBytes(buffer, 100), 100);
    EXPECT_EQ(std::string(buffer, 100), part1.substr(part1.size() - 40) + part2.substr(0, 60));
    EXPECT_EQ(view.CurrentFilePosition(), static_cast<int64_t>(part1.size()) + 60);
    int64_t remaining = 0;
    int64_t start = 0;
    // GetFile returns the index of the part under the current position, counted from 0, and fills
    // in where that part starts in the set and the bytes left in it. Here the position is 60 bytes
    // into part 2, hence index 1.
    EXPECT_EQ(view.GetFile(&remaining, &start), 1);
    EXPECT_EQ(start, static_cast<int64_t>(part1.size()));
    EXPECT_EQ(remaining, static_cast<int64_t>(part2.size()) - 60);

    // At the end: nothing more, the last part with nothing left.
    view.Seek(view.FileLength() - 10);
    EXPECT_EQ(view.ReadBytes(buffer, 100), 10);
    EXPECT_EQ(view.ReadBytes(buffer, 100), 0);
    EXPECT_EQ(view.GetFile(&remaining, &start), 2);
    EXPECT_EQ(remaining, 0);
}

TEST(ContainerAccess, PackSetEndsAtTheFirstMissingPart) {
    TempDir dir;
    const std::string archive = dir.file("set.zip");
    pythonStored(dir, archive, {{"AV_TS/VTS_01_1.XVO", 3000}, {"AV_TS/VTS_01_3.XVO", 2000}, {"AV_TS/VTS_01_0.XVO", 500}});
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(archive.c_str()));
    CVirtualFileSystem view(&zip);
    ASSERT_TRUE(view.OpenFile("AV_TS\\VTS_01_1.XVO"));
    EXPECT_EQ(view.PartCount(), 1);
    EXPECT_EQ(view.FileLength(), 3000);
    // A menu pack file is never a set.
    ASSERT_TRUE(view.OpenFile("AV_TS\\VTS_01_0.XVO"));
    EXPECT_EQ(view.PartCount(), 1);
    // The view still holds the menu file of 500 bytes from the open before; a failed open must
    // clear it, or its length and parts would pass for those of the missing name.
    EXPECT_FALSE(view.OpenFile("AV_TS\\VTS_01_2.XVO"));
    EXPECT_EQ(view.FileLength(), 0);
    EXPECT_EQ(view.PartCount(), 0);
}

TEST(ContainerAccess, VideoSetNames) {
    const struct {
        const char* name;
        bool set;
    } cases[] = {
        {"AV_TS\\VTS_01_1.XVO", true}, {"a_1.xVo", true},  {"_1.XVO", false},
        {"AV_TS\\VTS_01_2.XVO", false}, {"VTS_01_1.VOB", false}, {"AV_TS\\VTS_01_1.XVOX", false},
    };
    // The cases pin the rule: the name ends in _1.XVO in whatever mix of case, with at least one
    // character before it. The bare _1.XVO fails for its missing stem, _2 for its number, and XVOX
    // for the letter after the extension.
    for (const auto& c : cases) {
        EXPECT_EQ(CVirtualFileSystem::HasVideoSetExtension(c.name), c.set) << c.name;
    }
}

TEST(ContainerAccess, Zip64OffsetsFromPythonOpenAndSizedBlocksAreRefused) {
    TempDir dir;
    const std::vector<std::pair<std::string, int>> entries = {
        {"AV_TS/VIDEO_TS.IFO", 3000}, {"AV_TS/VTS_01_0.IFO", 3000}, {"av_ts/vts_01_1.xvo", 3000}, {"Version.xml", 100}};
    const std::string archive = dir.file("zip64.zip");
    // Entries of 3000 bytes stay below the limit of 4000 and keep plain sizes. The first three
    // take 30 + 18 + 3000 = 3048 bytes each, so the entries start at 0, 3048, 6096 and 9144, and
    // the last two get a ZIP64 offset: one archive covers both kinds.
    pythonStored(dir, archive, entries, 4000);
    const std::string raw = readFile(archive);
    // Guards the lowered limit: had python ignored it, the archive would be a plain ZIP and the
    // reads below would say nothing about ZIP64.
    ASSERT_NE(raw.find(std::string("PK\x06\x06", 4)), std::string::npos) << "python wrote no ZIP64 end record";
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(archive.c_str()));
    ASSERT_EQ(zip.GetEntryCount(), 4);
    for (const auto& e : entries) {
        EXPECT_EQ(readEntry(zip, backslashed(e.first)), unzipEntry(archive, e.first)) << e.first;
    }
    // Stored in small letters with "/", found in capitals with "\".
    EXPECT_EQ(readEntry(zip, "AV_TS\\VTS_01_1.XVO"), unzipEntry(archive, "av_ts/vts_01_1.xvo"));

    // Below the entries' sizes python puts the sizes into the block as well:
    // 24 bytes, which the reader refuses (it reads 32-bit sizes only).
    const std::string sized = dir.file("sized.zip");
    pythonStored(dir, sized, entries, 1000);
    EXPECT_FALSE(zip.OpenFile(sized.c_str()));
    EXPECT_EQ(zip.GetEntryCount(), 0);
}

TEST(ContainerAccess, InfoZipForcedZip64IsRefusedForItsSizeBlock) {
    // zip -fz keeps the uncompressed size in the ZIP64 block (0xFFFFFFFF in
    // the header): entries whose two 32-bit sizes differ are refused.
    TempDir dir;
    writeFile(dir.file("VIDEO_TS.IFO"), randomBytes(3000, 1));
    const std::string archive = dir.file("fz.zip");
    const CommandResult r =
        runShell("cd " + shellQuote(dir.path()) + " && zip -q -0 -fz " + shellQuote(archive) + " VIDEO_TS.IFO");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    CZIPFile zip;
    EXPECT_FALSE(zip.OpenFile(archive.c_str()));
    EXPECT_FALSE(zip.GetFileSpecs("VIDEO_TS.IFO", nullptr, nullptr));
}

TEST(ContainerAccess, InfoZipStoredArchiveFromAStream) {
    TempDir dir;
    runShell("mkdir -p " + shellQuote(dir.file("AV_TS")));
    writeFile(dir.file("AV_TS/VIDEO_TS.IFO"), randomBytes(5000, 2));
    writeFile(dir.file("Version.xml"), "<versioninfo/>");
    const std::string archive = dir.file("info.zip");
    const CommandResult r = runShell("cd " + shellQuote(dir.path()) + " && zip -q -0 -r " + shellQuote(archive) +
                                     " AV_TS/VIDEO_TS.IFO Version.xml");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The stream is declared before the reader, so it is destroyed after it: the reader gets a
    // pointer to it, and the entries are read after OpenFile has returned.
    std::istringstream stream(readFile(archive));
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(&stream));
    // Case does not matter in a lookup but the separator does: small letters find the entry stored
    // in capitals, and the exact stored spelling with "/" does not.
    EXPECT_EQ(readEntry(zip, "av_ts\\video_ts.ifo"), unzipEntry(archive, "AV_TS/VIDEO_TS.IFO"));
    EXPECT_EQ(readEntry(zip, "AV_TS/VIDEO_TS.IFO"), "<missing>") << "names are looked up with \"\\\"";
}

TEST(ContainerAccess, EndRecordSearch) {
    TempDir dir;
    CZIPFile zip;
    // 1000 bytes of comment: the record lies in the first window.
    const std::string commented = dir.file("comment.zip");
    pythonStored(dir, commented, {{"a", 2000}}, 0, std::string(1000, 'c'));
    EXPECT_TRUE(zip.OpenFile(commented.c_str()));

    // 9 MiB after the end record lie beyond the 8 MiB search.
    const std::string far = dir.file("far.zip");
    pythonStored(dir, far, {{"a", 2000}});
    // 9 << 20 is 9,437,184 zero bytes, more than the 8,388,608 searched, so the end record is out
    // of reach. Zeros cannot be taken for a record's signature, which begins with PK.
    writeFile(far, readFile(far) + std::string(9 << 20, '\0'));
    EXPECT_FALSE(zip.OpenFile(far.c_str()));
    EXPECT_EQ(zip.GetEntryCount(), 0);
    // 7 MiB still lie within it.
    const std::string near = dir.file("near.zip");
    pythonStored(dir, near, {{"a", 2000}});
    writeFile(near, readFile(near) + std::string(7 << 20, '\0'));
    EXPECT_TRUE(zip.OpenFile(near.c_str()));
}

TEST(ContainerAccess, SmallestArchive) {
    TempDir dir;
    CZIPFile zip;
    // One stored entry named "a" takes 30 + 1 + 46 + 1 + 22 bytes besides its data.
    const std::string exact = dir.file("exact.zip");
    pythonStored(dir, exact, {{"a", 1024 - 100}});
    // Checks the arithmetic first, so that the two opens really stand on either side of the limit:
    // 924 + 100 = 1024 bytes is accepted, 923 + 100 = 1023 is refused.
    ASSERT_EQ(readFile(exact).size(), 1024u);
    EXPECT_TRUE(zip.OpenFile(exact.c_str()));
    const std::string shorter = dir.file("short.zip");
    pythonStored(dir, shorter, {{"a", 1023 - 100}});
    ASSERT_EQ(readFile(shorter).size(), 1023u);
    EXPECT_FALSE(zip.OpenFile(shorter.c_str()));
}

TEST(ContainerAccess, DamagedArchivesAreRefused) {
    TempDir dir;
    CZIPFile zip;
    // A deflated entry among stored ones.
    const std::string deflated = dir.file("deflated.zip");
    const CommandResult r = runPython(dir.path(),
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('a', b'x' * 3000, zipfile.ZIP_STORED)\n"
                                      "    z.writestr('b', b'y' * 3000, zipfile.ZIP_DEFLATED)\n",
                                      {deflated});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(zip.OpenFile(deflated.c_str()));

    // A ZIP64 entry count that the archive cannot hold: refused before the
    // entry table is sized from it.
    const std::string archive = dir.file("count.zip");
    pythonStored(dir, archive, {{"a", 3000}, {"b", 3000}}, 2000);
    std::string bytes = readFile(archive);
    const size_t end64 = bytes.find(std::string("PK\x06\x06", 4));
    ASSERT_NE(end64, std::string::npos);
    // Offsets 24 and 32 of the ZIP64 end record hold the entry count of this disk and the total,
    // low byte first. Both become 0x7FFFFFF0, so that they still agree. The explicit length 8
    // keeps the zero bytes in the string.
    for (size_t at : {end64 + 24, end64 + 32}) {
        bytes.replace(at, 8, std::string("\xF0\xFF\xFF\x7F\0\0\0\0", 8));
    }
    writeFile(archive, bytes);
    EXPECT_FALSE(zip.OpenFile(archive.c_str()));

    // Cut short inside the central directory.
    const std::string cut = dir.file("cut.zip");
    pythonStored(dir, cut, {{"a", 3000}, {"b", 3000}});
    std::string whole = readFile(cut);
    const size_t central = whole.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    // A directory header has 46 bytes and 20 of them are kept. The last 22 bytes, the end record,
    // are put back unchanged, so the reader finds it and follows it into a directory that is no
    // longer whole.
    writeFile(cut, whole.substr(0, central + 20) + whole.substr(whole.size() - 22));
    EXPECT_FALSE(zip.OpenFile(cut.c_str()));

    // A directory entry whose data would reach beyond the archive.
    const std::string beyond = dir.file("beyond.zip");
    pythonStored(dir, beyond, {{"a", 3000}});
    whole = readFile(beyond);
    const size_t header = whole.find(std::string("PK\x01\x02", 4));
    // Offset 20 of the directory header holds the two sizes, four bytes each. Both become
    // 0x00100000, 1 MiB, equal as for a stored entry, in an archive of 3100 bytes.
    whole.replace(header + 20, 8, std::string("\x00\x00\x10\x00\x00\x00\x10\x00", 8));
    writeFile(beyond, whole);
    // The archive opens, since its directory is well formed; the reach of an entry's data is
    // checked when the entry is looked up.
    ASSERT_TRUE(zip.OpenFile(beyond.c_str()));
    EXPECT_FALSE(zip.GetFileSpecs("a", nullptr, nullptr));
    EXPECT_FALSE(zip.OpenFile(dir.file("none.zip").c_str()));
}
