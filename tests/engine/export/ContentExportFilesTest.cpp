// The files an export writes, checked with the independent tools: MP3
// chapters made by ffmpeg and read back by ffprobe and file, the playlist
// through iconv and od, software packages against unzip's listing and
// bytes, single files with cmp.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "export/ContentExportHelper.h"
#include "export/ContentExportHelperApp.h"
#include "export/ContentExportHelperAudio.h"
#include "export/ContentExportHelperBook.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"

#include <Poco/ActiveResult.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace QeraTest;
using YEX::ContentExportHelper;
using YEX::ContentItem;

namespace {

// The names in the folder and below it, relative, "/" separated, sorted.
std::set<std::string> treeOf(const std::string& folder, const std::string& prefix = "") {
    // Only files reach the set: a folder shows up through the files below it, so an empty folder
    // leaves no name behind.
    std::set<std::string> names;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        const std::string name = prefix + it.name();
        if (it->isDirectory()) {
            // The prefix grows with the depth: for data/sub/readme.txt the nested calls get
            // "data/" and then "data/sub/", which makes the names comparable with those in a zip
            // listing.
            const std::set<std::string> below = treeOf(it->path(), name + "/");
            names.insert(below.begin(), below.end());
        } else {
            names.insert(name);
        }
    }
    return names;
}

// Runs the export to its end; the message of its exception, "" when none.
std::string runExport(ContentExportHelper& helper, const std::string& folder) {
    Poco::ActiveResult<void> result = helper.exportContent(folder);
    // The export runs behind the ActiveResult, so its outcome can be asked for only after the
    // wait. The exception stays inside the result and is not thrown here, which lets the tests
    // compare its message as plain text.
    result.wait();
    if (result.failed()) {
        return result.exception()->message();
    }
    return std::string();
}

// The texts go into the XML unescaped, so callers must pass none with markup characters. An empty
// playLength leaves the whole element out, and the playlist then shows -1 as the length of that
// chapter.
std::string chapterXml(const std::string& source, const std::string& title, const std::string& playLength) {
    return "<Chapter><Source>" + source + "</Source><Title>" + title + "</Title>" +
           (playLength.empty() ? std::string() : "<PlayLength>" + playLength + "</PlayLength>") + "</Chapter>";
}

// An audio collection with three MP3 chapters made by ffmpeg: "Intro"
// (1 s), an untitled one (2 s) and one whose title windows-1252 cannot
// hold in full, without a play length.
struct AudioCollection {
    // Must stay the first member: package is initialised through dir.file(), and members are
    // initialised in the order of their declaration.
    TempDir dir;
    // item() hands the address of this manager to each ContentItem. The tests declare their items
    // after the fixture, so the items are destroyed before the manager is.
    YEX::ContentManager manager;
    std::string package = dir.file("album.vellaudio");
    // In chapter order, so clips[i] holds the bytes expected in the i-th exported MP3.
    std::vector<std::string> clips;
    // The literal is split after \x9C and \x9F because a hex escape takes in all hex digits that
    // follow it, and the letters b and e would count as such digits.
    const std::string foreignTitle = "\xC3\x9C" "ber Stra\xC3\x9F" "e \xE2\x98\x83"; // Über Straße ☃

    AudioCollection() {
        Entries entries = {{"VellAudio.xml", "<VellAudio version=\"1\"><Info><ChapterTitleEncoding>UTF-8"
                                             "</ChapterTitleEncoding></Info><Chapters>" +
                                                 chapterXml("a.mp3", "Intro", "1") + chapterXml("b.mp3", "", "2") +
                                                 chapterXml("c.mp3", foreignTitle, "") + "</Chapters></VellAudio>"}};
        const std::vector<std::string> sources = {"a.mp3", "b.mp3", "c.mp3"};
        // Tone and length differ for each clip: 440 Hz for 1 s, 880 Hz for 2 s, 1320 Hz for 3 s.
        // Swapped chapters would therefore fail both the byte comparison and the duration check.
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string clip = dir.file(sources[i]);
            const CommandResult r = runShell("ffmpeg -v error -y -f lavfi -i sine=frequency=" +
                                             std::to_string(440 * (i + 1)) + ":duration=" + std::to_string(i + 1) +
                                             " -c:a libmp3lame -b:a 64k " + shellQuote(clip));
            // EXPECT and not ASSERT, because the ASSERT macros return from the function on
            // failure, which googletest does not support in a constructor.
            EXPECT_EQ(r.exitCode, 0) << r.output;
            entries.push_back({sources[i], readFile(clip)});
            clips.push_back(clip);
        }
        // Chapters are read from stored entries only.
        pythonZip(dir.file("work"), package, entries, false);
    }

    // The title given here becomes part of the playlist's file name: "My Album" leads to "000 - My
    // Album.m3u".
    std::unique_ptr<ContentItem> item(const std::string& title) {
        std::unique_ptr<ContentItem> result(
            new ContentItem(&manager, fileURI(package), ContentItem::CT_AUDIO_COLLECTION, false));
        result->setTitle(title);
        return result;
    }
};

} // namespace

TEST(ContentExportFilesTest, AudioCollectionBecomesOneMp3PerChapterAndAWindows1252Playlist) {
    AudioCollection audio;
    std::unique_ptr<ContentItem> item = audio.item("My Album");
    std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->progress(), 0u);
    // The test creates neither "out" nor "My Album", so the export has to make the missing folders
    // itself.
    const std::string folder = audio.dir.file("out/My Album/");
    ASSERT_EQ(runExport(*helper, folder), "");
    EXPECT_EQ(helper->progress(), 100u);
    EXPECT_EQ(helper->getResultPath(), audio.dir.file("out/My Album/000 - My Album.m3u"));

    // Numbers start at 001, since 000 belongs to the playlist. The second chapter has an empty
    // title and is named after its position, "Chapter 2"; the third keeps its full UTF-8 title on
    // disk.
    const std::vector<std::string> files = {"001 - Intro.mp3", "002 - Chapter 2.mp3",
                                            "003 - " + audio.foreignTitle + ".mp3"};
    std::set<std::string> expected(files.begin(), files.end());
    expected.insert("000 - My Album.m3u");
    EXPECT_EQ(treeOf(folder), expected); // no temporary file left

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string path = folder + files[i];
        EXPECT_EQ(runShell("cmp " + shellQuote(path) + " " + shellQuote(audio.clips[i])).exitCode, 0);
        const CommandResult probe =
            runShell("ffprobe -v error -show_entries format=format_name,duration -of default=nw=1 " + shellQuote(path));
        EXPECT_NE(probe.output.find("format_name=mp3"), std::string::npos) << probe.output;
        // Compared only up to the decimal point, because MP3 audio comes in whole frames and a
        // clip rarely lasts exactly 1 or 2 seconds. The third file must show 3 seconds although
        // its chapter has no PlayLength.
        EXPECT_NE(probe.output.find("duration=" + std::to_string(i + 1) + "."), std::string::npos) << probe.output;
        EXPECT_NE(runShell("file -b " + shellQuote(path)).output.find("MPEG ADTS, layer III"), std::string::npos);
    }

    const std::string playlist = shellQuote(helper->getResultPath());
    const CommandResult text = runShell("iconv -f WINDOWS-1252 -t UTF-8 " + playlist);
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // The snowman has no windows-1252 byte and appears as "?", both in the title line and in the
    // file name line. Ü and ß do have one and survive the conversion back to UTF-8.
    const std::string shown = "\xC3\x9C" "ber Stra\xC3\x9F" "e ?";
    EXPECT_EQ(text.output, "#EXTM3U\r\n#EXTINF:1,Intro\r\n001 - Intro.mp3\r\n#EXTINF:2,Chapter 2\r\n"
                           "002 - Chapter 2.mp3\r\n#EXTINF:-1," + shown + "\r\n003 - " + shown + ".mp3\r\n");
    // Byte by byte: every line ends with CR LF, and Ü is the one byte 334.
    const std::string bytes = runShell("od -An -c -v " + playlist + " | tr -s ' \\n' ' '").output;
    // od pads its columns and starts a new row after 16 bytes. tr has turned padding and row
    // breaks into single spaces, so a search can run across the rows.
    EXPECT_NE(bytes.find("# E X T M 3 U \\r \\n # E X T I N F : 1 , I n t r o \\r \\n"), std::string::npos) << bytes;
    // Octal 334 is 0xDC, the windows-1252 code of Ü. Left in UTF-8, the letter would show as the
    // two bytes 303 234.
    EXPECT_NE(bytes.find(", 334 b e r"), std::string::npos) << bytes;
    const std::string raw = readFile(helper->getResultPath());
    // One header line and two lines for each of the three chapters make 1 + 3 * 2 = 7 line ends.
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 7);
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\r'), 7);
}

TEST(ContentExportFilesTest, ExtensionReplacesWhatFollowsTheLastDot) {
    struct Case {
        std::string name, extension, expected;
    };
    const std::vector<Case> cases = {
        {"000 - Vol. 2", "m3u", "000 - Vol.m3u"},
        {"001 - Part 1. Start", "mp3", "001 - Part 1.mp3"},
        {"002 - Chapter 2", "mp3", "002 - Chapter 2.mp3"},
        {"003 - old.mp3", "mp3", "003 - old.mp3"},
    };
    for (const Case& c : cases) {
        // With a dot in the name, everything from the last one on is replaced, even where it is
        // title text: "000 - Vol. 2" loses " 2" and becomes "000 - Vol.m3u". Without a dot the
        // extension is appended, and "003 - old.mp3" does not end up with it twice.
        EXPECT_EQ(YEX::ContentExportHelperAudio::withExtension(c.name, c.extension), c.expected);
    }
}

TEST(ContentExportFilesTest, CancelledAudioExportKeepsNoChapterFile) {
    AudioCollection audio;
    std::unique_ptr<ContentItem> item = audio.item("Cut: Short?");
    std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
    // Cancelled before the start, so the outcome does not depend on timing. The request has to
    // survive the start of the export.
    helper->cancel();
    const std::string folder = audio.dir.file("out/");
    // A cancelled export ends without an exception, so an empty message alone does not prove that
    // the files were written.
    ASSERT_EQ(runExport(*helper, folder), "");
    // The playlist keeps the lines of the chapter that was being copied.
    EXPECT_EQ(treeOf(folder), std::set<std::string>({"000 - Cut Short.m3u"}));
    // The title "Cut: Short?" loses its colon and question mark in the file name. The lines of a
    // chapter go into the playlist before its copy is complete, so the first chapter is listed
    // although its MP3 is gone, and the other two never appear.
    EXPECT_EQ(readFile(folder + "000 - Cut Short.m3u"), "#EXTM3U\r\n#EXTINF:1,Intro\r\n001 - Intro.mp3\r\n");
}

TEST(ContentExportFilesTest, AudioCollectionWithoutChaptersGivesAPlaylistOnly) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string package = dir.file("empty.vellaudio");
    pythonZip(dir.file("work"), package, {{"VellAudio.xml", audioXml("1")}}, false);
    ContentItem item(&manager, fileURI(package), ContentItem::CT_AUDIO_COLLECTION, false);
    item.setTitle("Nothing");
    std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(item));
    // The folder is given without a trailing slash here, unlike in the tests above; the export
    // must still put the playlist inside "out" and not beside it.
    ASSERT_EQ(runExport(*helper, dir.file("out")), "");
    EXPECT_EQ(readFile(dir.file("out/000 - Nothing.m3u")), "#EXTM3U\r\n");
}

namespace {

// package may be pointed at another file, but only before item() is called, because item() builds
// the URI from its value at that moment.
struct SoftwarePackage {
    TempDir dir;
    YEX::ContentManager manager;
    std::string package = dir.file("tool.zip");

    std::unique_ptr<ContentItem> item(ContentItem::ContentType type = ContentItem::CT_SOFTWARE) {
        return std::unique_ptr<ContentItem>(new ContentItem(&manager, fileURI(package), type, false));
    }
};

// What unzip lists of the archive: the names of its files (not folders).
std::set<std::string> unzipNames(const std::string& archive) {
    // -Z1 prints bare names, one to a line, without header or totals. A name is taken over when
    // its newline arrives.
    const CommandResult r = runShell("unzip -Z1 " + shellQuote(archive));
    std::set<std::string> names;
    std::string line;
    for (char c : r.output) {
        if (c == '\n') {
            // Folder entries end with a slash in the listing. They are dropped because treeOf
            // lists no folders either, and the two sets are compared with each other.
            if (!line.empty() && line.back() != '/') {
                names.insert(line);
            }
            line.clear();
        } else {
            line += c;
        }
    }
    return names;
}

} // namespace

TEST(ContentExportFilesTest, SoftwareArchiveIsUnpackedAsUnzipSeesItAndItsInstallerFound) {
    SoftwarePackage sw;
    const std::string big = randomBytes(200000, 7); // more than three blocks
    // Info-ZIP, storing every entry (-0), with folder entries.
    const std::string stage = stageEntries(sw.dir.file("work"), {{"Setup.PKG", "installer"},
                                                                 {"data/big.bin", big},
                                                                 {"data/sub/readme.txt", "read me"},
                                                                 {"empty", ""}});
    // The cd makes the stored names relative to the stage. -0 matters because the export refuses
    // deflated entries with "Unsupported compression method"; -r adds the folder entries.
    ASSERT_EQ(runShell("cd " + shellQuote(stage) + " && zip -q -0 -r -X " + shellQuote(sw.package) + " .").exitCode, 0);
    std::unique_ptr<ContentItem> item = sw.item();
    std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
    const std::string folder = sw.dir.file("out/Tool/");
    ASSERT_EQ(runExport(*helper, folder), "");
    // For software the result path is the unpacked installer and not the folder it went to.
    EXPECT_EQ(helper->getResultPath(), folder + "Setup.PKG");
    EXPECT_EQ(helper->progress(), 100u);

    const std::set<std::string> names = unzipNames(sw.package);
    // Fixes the number of files first: if the listing failed and came back empty, the comparison
    // of the two sets below would prove little.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(treeOf(folder), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // unzip -p writes nothing but the bytes of the entry, so this also covers the empty file
        // and the random, binary content of big.bin.
        EXPECT_EQ(readFile(folder + name), runShell("unzip -p " + shellQuote(sw.package) + " " + shellQuote(name)).output);
    }
}

TEST(ContentExportFilesTest, SoftwareArchiveWithoutInstallerLeavesTheResultEmpty) {
    SoftwarePackage sw;
    pythonZip(sw.dir.file("work"), sw.package, {{"tool.bin", "bytes"}, {"setup.exe", "not a package"}}, false);
    std::unique_ptr<ContentItem> item = sw.item();
    std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
    ASSERT_EQ(runExport(*helper, sw.dir.file("out")), "");
    // Everything is unpacked and no error is raised, but "setup.exe" does not count as an
    // installer. Callers must be ready for an empty path after a successful export.
    EXPECT_EQ(helper->getResultPath(), "");
    EXPECT_EQ(treeOf(sw.dir.file("out")), std::set<std::string>({"setup.exe", "tool.bin"}));
}

TEST(ContentExportFilesTest, DeflatedEntryFailsAfterTheStoredOnesBeforeIt) {
    SoftwarePackage sw;
    // Stored first entry, then a deflated one (python writes each entry
    // with its own method).
    const CommandResult r = runPython(sw.dir.path(),
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('first.txt', 'stored', zipfile.ZIP_STORED)\n"
                                      "    z.writestr('Setup.PKG', 'x' * 5000, zipfile.ZIP_DEFLATED)\n",
                                      {sw.package});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::unique_ptr<ContentItem> item = sw.item();
    std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
    const std::string folder = sw.dir.file("out/");
    EXPECT_EQ(runExport(*helper, folder), "Unsupported compression method");
    // Entries are handled one after the other, and the compression method of the second stops the
    // export only when its turn comes. What was unpacked before stays in the folder.
    EXPECT_EQ(readFile(folder + "first.txt"), runShell("unzip -p " + shellQuote(sw.package) + " first.txt").output);
    EXPECT_EQ(helper->getResultPath(), "");
}

TEST(ContentExportFilesTest, FailedOrCancelledEntryKeepsTheFileAlreadyThereAndGivesNoResult) {
    struct Case {
        std::string name;
        bool cancel; // else the deflated entry fails
    };
    // Both cases use the same archive. In the first, first.txt is written and Setup.PKG then fails
    // as deflated; in the second, the export stops before first.txt is written.
    const std::vector<Case> cases = {{"entry fails", false}, {"cancelled", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwarePackage sw;
        const CommandResult r = runPython(sw.dir.path(),
                                          "import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('first.txt', 'stored', zipfile.ZIP_STORED)\n"
                                          "    z.writestr('Setup.PKG', 'x' * 5000, zipfile.ZIP_DEFLATED)\n",
                                          {sw.package});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::unique_ptr<ContentItem> item = sw.item();
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
        const std::string folder = sw.dir.file("out/");
        Poco::File(folder).createDirectories();
        // Has the name of the entry that will not be completed. It must survive, so an entry may
        // not be written straight over an existing file.
        writeFile(folder + "Setup.PKG", "older installer");
        if (c.cancel) {
            helper->cancel();
        }
        EXPECT_EQ(runExport(*helper, folder), c.cancel ? "" : "Unsupported compression method");
        EXPECT_EQ(readFile(folder + "Setup.PKG"), "older installer");
        const std::set<std::string> expected =
            c.cancel ? std::set<std::string>({"Setup.PKG"}) : std::set<std::string>({"Setup.PKG", "first.txt"});
        EXPECT_EQ(treeOf(folder), expected); // no temporary file left
        EXPECT_EQ(helper->getResultPath(), "");
    }
}

TEST(ContentExportFilesTest, EntryNamesLeavingTheFolderAreRefusedBeforeAnythingIsWritten) {
    // Covers climbing out directly, climbing out after first going down, and absolute paths, with
    // the backslash treated as a separator like the slash.
    const std::vector<std::string> names = {"../evil.txt", "a/../../evil.txt", "/tmp/evil.txt", "..\\evil.txt",
                                            "\\evil.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SoftwarePackage sw;
        // The name is set on the finished ZipInfo, so it goes into the archive as given. good.txt
        // comes first on purpose: an export that checked each name only on reaching it would
        // already have written that file.
        const CommandResult r = runPython(sw.dir.path(),
                                          "import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('good.txt', 'fine')\n"
                                          "    zi = zipfile.ZipInfo('x')\n"
                                          "    zi.filename = sys.argv[2]\n"
                                          "    z.writestr(zi, 'bad')\n",
                                          {sw.package, name});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::unique_ptr<ContentItem> item = sw.item();
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
        // Two levels deep, so that "../evil.txt" and "a/../../evil.txt" would both land at
        // out/evil.txt, still inside the temporary folder, where the check below looks for them.
        const std::string folder = sw.dir.file("out/in/");
        // Position 0 means that the message starts with this text; whatever follows it is left
        // open. A message without the text gives npos and fails.
        EXPECT_EQ(runExport(*helper, folder).find("Invalid entry name in package"), 0u);
        // Not even the target folder may exist, which shows that the names of all entries are
        // checked before the first step on disk.
        EXPECT_FALSE(Poco::File(sw.dir.file("out/in")).exists());
        EXPECT_FALSE(Poco::File(sw.dir.file("out/evil.txt")).exists());
        EXPECT_FALSE(Poco::File("/tmp/evil.txt").exists());
    }
}

TEST(ContentExportFilesTest, EntryThroughALinkOutOfTheFolderIsRefused) {
    // A link already in the target folder: to a folder outside (entries
    // below it, a new subfolder among them) and to a file outside.
    struct Case {
        std::string entry;
        bool linkToFolder;
    };
    // None of these names contains ".." or a leading slash, so the text of the name alone does not
    // give them away. Only the link found in the target folder makes them lead outside.
    const std::vector<Case> cases = {{"link/evil.txt", true}, {"link/new/evil.txt", true}, {"link/new/", true},
                                     {"link", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SoftwarePackage sw;
        const CommandResult r = runPython(sw.dir.path(),
                                          "import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr(sys.argv[2], '' if sys.argv[2].endswith('/') else 'bad')\n",
                                          {sw.package, c.entry});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string folder = sw.dir.file("out/");
        Poco::File(folder).createDirectories();
        Poco::File(sw.dir.file("elsewhere")).createDirectories();
        writeFile(sw.dir.file("elsewhere/file.txt"), "kept");
        const std::string target = sw.dir.file(c.linkToFolder ? "elsewhere" : "elsewhere/file.txt");
        ASSERT_EQ(runShell("ln -s " + shellQuote(target) + " " + shellQuote(folder + "link")).exitCode, 0);
        std::unique_ptr<ContentItem> item = sw.item();
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*item));
        EXPECT_EQ(runExport(*helper, folder).find("Invalid entry name in package"), 0u);
        EXPECT_EQ(treeOf(sw.dir.file("elsewhere")), std::set<std::string>({"file.txt"}));
        // Matters most for the entry "link", which points at this very file: writing through the
        // link would replace "kept" with "bad".
        EXPECT_EQ(readFile(sw.dir.file("elsewhere/file.txt")), "kept");
    }
}

TEST(ContentExportFilesTest, SingleFileIsCopiedUnderItsOwnName) {
    struct Case {
        std::string name;
        std::string bytes;
        bool cancel;
    };
    const std::vector<Case> cases = {
        {"Tool.exe", randomBytes(150000, 3), false},
        {"Empty.exe", "", false},
        {"Cancelled.exe", randomBytes(1000, 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwarePackage sw;
        // Set before item() is called, since the copy takes its name from the package path.
        sw.package = sw.dir.file(c.name);
        writeFile(sw.package, c.bytes);
        std::unique_ptr<ContentItem> item = sw.item(ContentItem::CT_EXECUTABLE);
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::create(*item));
        const std::string folder = sw.dir.file("out/");
        if (c.cancel) {
            // The cancelled case starts with an older file of the same name. The folder must
            // therefore hold exactly one name in all three cases, and only the bytes tell whether
            // the copy took place.
            Poco::File(folder).createDirectories();
            writeFile(folder + c.name, "older");
            helper->cancel();
        }
        ASSERT_EQ(runExport(*helper, folder), "");
        EXPECT_EQ(treeOf(folder), std::set<std::string>({c.name})); // no temporary file left
        if (c.cancel) {
            EXPECT_EQ(readFile(folder + c.name), "older");
            EXPECT_EQ(helper->getResultPath(), "");
        } else {
            EXPECT_EQ(helper->getResultPath(), folder + c.name);
            EXPECT_EQ(runShell("cmp " + shellQuote(folder + c.name) + " " + shellQuote(sw.package)).exitCode, 0);
        }
    }
}

namespace {

// Collects the callbacks of an asynchronous export as text, in the order of their arrival. The
// mutex guards both the list and the end flag, because the callbacks may come from another thread
// than the one waiting in waitForEnd.
class RecordingDelegate : public YEX::ContentExportHelperDelegate {
public:
    void onExportProgress(int percent) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.push_back("progress:" + std::to_string(percent));
    }
    void onExportFinished(const std::string& errorText) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.push_back("finished:" + errorText);
        _finished = true;
        // Notified with the lock still held: waitForEnd cannot return, and the test cannot destroy
        // the delegate, before this call is through.
        _changed.notify_all();
    }
    std::vector<std::string> waitForEnd() {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate covers an export that finished before the wait began, as well as spurious
        // wake-ups. There is no time limit, so an export that never reports its end blocks the
        // test here.
        _changed.wait(lock, [this] { return _finished; });
        return _events;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _events;
    bool _finished = false;
};

} // namespace

TEST(ContentExportFilesTest, AsyncExportTellsItsDelegateTheEndAndTheError) {
    SoftwarePackage sw;
    sw.package = sw.dir.file("Tool.exe");
    writeFile(sw.package, "tool");
    std::unique_ptr<ContentItem> item = sw.item(ContentItem::CT_EXECUTABLE);
    {
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::create(*item));
        RecordingDelegate delegate;
        // The delegate has to be set before the start, or the first events could be missed.
        helper->setDelegate(&delegate);
        helper->exportContentAsync(sw.dir.file("out"));
        const std::vector<std::string> events = delegate.waitForEnd();
        // An ASSERT, because the next line computes size() - 2, which would wrap around with fewer
        // than two events.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2], "progress:100");
        EXPECT_EQ(events.back(), "finished:");
    }
    {
        // A folder that cannot be made: the message reaches the delegate.
        writeFile(sw.dir.file("blocker"), "a file");
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::create(*item));
        RecordingDelegate delegate;
        helper->setDelegate(&delegate);
        // "blocker" is a plain file, so no folder can be created below it and the export has to
        // fail.
        helper->exportContentAsync(sw.dir.file("blocker/out"));
        const std::vector<std::string> events = delegate.waitForEnd();
        EXPECT_EQ(events.back().find("finished:"), 0u);
        // Only requires that some error text follows the prefix; its wording is left open.
        EXPECT_GT(events.back().size(), std::string("finished:").size());
    }
}

TEST(ContentExportFilesTest, BookIsCopiedToTheChosenFile) {
    SoftwarePackage sw;
    sw.package = sw.dir.file("book.epub");
    epubBook(sw.dir.file("work"), sw.package);
    std::unique_ptr<ContentItem> item = sw.item(ContentItem::CT_EPUB);
    YEX::ContentExportHelperBook helper(*item);
    // For a book the argument is the full path of the target file, name included, and not a
    // folder. "Documents" does not exist yet and must be created by the export.
    const std::string target = sw.dir.file("Documents/Der Pruefer.epub");
    ASSERT_EQ(runExport(helper, target), "");
    EXPECT_EQ(helper.getResultPath(), target);
    EXPECT_EQ(runShell("cmp " + shellQuote(target) + " " + shellQuote(sw.package)).exitCode, 0);
    EXPECT_EQ(treeOf(sw.dir.file("Documents")), std::set<std::string>({"Der Pruefer.epub"}));
    EXPECT_EQ(runShell("unzip -tq " + shellQuote(target)).exitCode, 0);
}

namespace {

// The child of the test below: an export and a Save As of one file into the
// folder it is given, with close failing below it (FileFaults, LD_PRELOAD).
const char* const CLOSE_FAULT_FOLDER = "QERA_EXPORT_CLOSE_FAULT_FOLDER";

class CloseFaultChild : public ::testing::Test {
public:
    void TestBody() override {
        // getenv cannot give null here, because the test is registered only when the variable is
        // set.
        const std::string folder = std::getenv(CLOSE_FAULT_FOLDER);
        SoftwarePackage sw;
        sw.package = sw.dir.file("Tool.exe");
        // The source lies in a temporary folder of its own, outside the one with the failing
        // close, so the fault hits the copies and not the preparation.
        writeFile(sw.package, randomBytes(150000, 3));
        std::unique_ptr<ContentItem> item = sw.item(ContentItem::CT_EXECUTABLE);
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::create(*item));
        EXPECT_NE(runExport(*helper, folder), "");
        EXPECT_EQ(helper->getResultPath(), "");
        // savePackageTo takes a file path and throws directly to the caller, whereas exportContent
        // keeps its exception in the result.
        EXPECT_THROW(ContentExportHelper::savePackageTo(*item, folder + "Saved.exe"), Poco::IOException);
        EXPECT_EQ(treeOf(folder), std::set<std::string>()); // no copy, no temporary file
    }
};

// The variable exists for the sake of its initialiser, which runs before main and so registers the
// test before googletest starts running any.
const bool closeFaultChildRegistered = [] {
    if (!std::getenv(CLOSE_FAULT_FOLDER)) {
        return false;
    }
    ::testing::RegisterTest("ExportCloseFaultChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new CloseFaultChild; });
    return true;
}();

} // namespace

TEST(ContentExportFilesTest, AFailedCloseFailsTheExportAndTheSaveAsAndLeavesNoFile) {
    // Network and FUSE file systems report a failed write only at the
    // close: the child's close of every file in the folder fails with EIO.
    char self[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept free for it. It returns
    // -1 on failure, which the check on n catches before n is used as an index.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    TempDir dir;
    const std::string folder = dir.file("out/");
    Poco::File(folder).createDirectories();
    const std::string faults = dir.file("faults");
    // The variables are set for the child alone. The shard settings are removed because a sharded
    // run would pass them on, and the child's only test could then fall to another shard and be
    // skipped.
    const CommandResult child = runShell(
        "unset GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS; " + std::string(CLOSE_FAULT_FOLDER) + "=" + shellQuote(folder) +
        " QERA_FAIL_CLOSE=" + shellQuote(folder) + " QERA_FAULT_LOG=" + shellQuote(faults) +
        " LD_PRELOAD=" + shellQuote(QERA_FILE_FAULTS) + " " + shellQuote(self) +
        " --gtest_filter='ExportCloseFaultChild.*'");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The exit code is not enough: googletest also exits with 0 when the filter matches no test,
    // for instance if the registration did not happen.
    EXPECT_NE(child.output.find("[       OK ] ExportCloseFaultChild.Run"), std::string::npos) << child.output;
    ASSERT_TRUE(Poco::File(faults).exists());
    // rfind with position 0 tests for a prefix. The log must begin with a close below the folder,
    // which shows that the fault really took effect.
    EXPECT_EQ(readFile(faults).rfind("close " + folder, 0), 0u) << readFile(faults);
}

namespace {

// The child of the test below: a Save As of a package of a few copy blocks
// and an audio export, each checked byte for byte, with copy_file_range
// answered by strace as the case asks.
const char* const KERNEL_COPY_CHILD = "QERA_EXPORT_KERNEL_COPY_CHILD";

class KernelCopyChild : public ::testing::Test {
public:
    void TestBody() override {
        SoftwarePackage sw;
        sw.package = sw.dir.file("Film.vellmobile");
        // 20 MiB and 12345 bytes are 20983865 bytes: two full blocks of 8388608 and a rest of
        // 4206649, so both full and partial copies occur.
        writeFile(sw.package, randomBytes(20 * 1024 * 1024 + 12345, 7));
        std::unique_ptr<ContentItem> item = sw.item(ContentItem::CT_MOVIE);
        const std::string saved = sw.dir.file("saved/Film.vellmobile");
        Poco::File(sw.dir.file("saved")).createDirectories();
        ContentExportHelper::savePackageTo(*item, saved);
        EXPECT_EQ(runShell("cmp " + shellQuote(saved) + " " + shellQuote(sw.package)).exitCode, 0);
        EXPECT_EQ(treeOf(sw.dir.file("saved")), std::set<std::string>({"Film.vellmobile"}));

        // The chapters lie inside the package, so these copies start at an offset and must stop
        // before the end of the source, unlike the whole-file copy above.
        AudioCollection audio;
        std::unique_ptr<ContentItem> album = audio.item("Album");
        std::unique_ptr<ContentExportHelper> helper(ContentExportHelper::prepareExport(*album));
        const std::string folder = audio.dir.file("out/");
        ASSERT_EQ(runExport(*helper, folder), "");
        const std::vector<std::string> files = {"001 - Intro.mp3", "002 - Chapter 2.mp3",
                                                "003 - " + audio.foreignTitle + ".mp3"};
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(runShell("cmp " + shellQuote(folder + files[i]) + " " + shellQuote(audio.clips[i])).exitCode, 0)
                << files[i];
        }
        // Three chapters and the playlist make four files.
        EXPECT_EQ(treeOf(folder).size(), files.size() + 1); // no temporary file left
    }
};

// The variable is a mere switch: its presence registers the test, and its value is not read.
const bool kernelCopyChildRegistered = [] {
    if (!std::getenv(KERNEL_COPY_CHILD)) {
        return false;
    }
    ::testing::RegisterTest("ExportKernelCopyChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new KernelCopyChild; });
    return true;
}();

} // namespace

TEST(ContentExportFilesTest, CopiesAreExactWhetherTheKernelCopiesOrCannot) {
    // The kernel copies a package read as a plain file; where it cannot
    // (another file system, a kernel without the call, a file system that
    // copies nothing) the bytes go through memory. strace answers the call
    // below the child.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    struct Case {
        std::string name;
        std::string strace;
        // Proves that the call was made and answered as the case asks. Without it a child that
        // never tried the kernel copy would pass every round.
        std::string seen; // in strace's log
    };
    // The case without a fault must stay first, because the check after the loop reads the log of
    // round 1. In the last case the call reports 0 bytes, as at the end of a file, and the child
    // must still end up with complete copies.
    const std::vector<Case> cases = {
        {"the kernel copies", "-e trace=copy_file_range", "copy_file_range("},
        {"another file system", "-e inject=copy_file_range:error=EXDEV", "EXDEV (Invalid cross-device link) (INJECTED)"},
        {"no such call", "-e inject=copy_file_range:error=ENOSYS", "ENOSYS (Function not implemented) (INJECTED)"},
        {"a kind of file it cannot copy", "-e inject=copy_file_range:error=EINVAL", "EINVAL (Invalid argument) (INJECTED)"},
        {"nothing copied", "-e inject=copy_file_range:retval=0", "= 0 (INJECTED)"},
    };
    TempDir dir;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted up before use, so the first log is strace-1.
        const std::string log = dir.file("strace-" + std::to_string(++round));
        // LeakSanitizer cannot run under ptrace.
        const CommandResult child = runShell("unset GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS; "
                                             "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " +
                                             std::string(KERNEL_COPY_CHILD) + "=1 strace -f -qq -o " +
                                             shellQuote(log) + " " + c.strace + " " + shellQuote(self) +
                                             " --gtest_filter='ExportKernelCopyChild.*'");
        // strace passes on the exit code of the program it runs, so a failed check in the child
        // shows up here.
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("[       OK ] ExportKernelCopyChild.Run"), std::string::npos) << child.output;
        const std::string calls = readFile(log);
        EXPECT_NE(calls.find(c.seen), std::string::npos) << calls.substr(0, 2000);
    }
    // Without a fault the kernel did copy: some call copied bytes.
    const std::string plain = readFile(dir.file("strace-1"));
    // A return value of 8388608 is one full block of 8 MiB. Finding the call in the log is not
    // enough, since it could have failed and left the copying to the path through memory.
    EXPECT_NE(plain.find("= 8388608"), std::string::npos) << plain.substr(0, 2000);
}
