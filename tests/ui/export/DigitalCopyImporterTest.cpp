// The file importer over temporary folders: import, digital copy and move
// (also onto the tmpfs of /dev/shm, another file system), checked with
// stat, cmp and sha256sum; reads that fail midway and a cancel keep every
// source and leave no partial target.
#include "ExportDialogHook.h"

#include "support/LibraryFixture.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/export/DigitalCopyImporter.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace QeraTest;

namespace {

// Sorted, since a directory walk has no fixed order. Poco's iterator leaves out "." and ".." but
// gives every other entry, so comparing the result with an exact list also catches leftover
// temporary files. An empty folder gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        names.push_back(it.name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The cut drops the path that sha256sum prints after the sum, so the sums of a source and its copy
// can be compared. The trailing newline stays in the result, which does no harm as long as sums
// are only compared with each other.
std::string sha256(const std::string& path) {
    const CommandResult r = runShell("sha256sum " + shellQuote(path) + " | cut -d' ' -f1");
    return r.output;
}

// Access and modification times to the nanosecond.
std::string timesOf(const std::string& path) { return runShell("stat -c '%x|%y' " + shellQuote(path)).output; }

// A stream that gives the file's bytes up to a limit and then fails, as a
// disc that cannot be read further; or that marks the action cancelled
// when a source is opened, as a user's cancel at that moment.
class FaultyImporter : public DigitalCopyImporter {
public:
    using DigitalCopyImporter::DigitalCopyImporter;
    // Compared byte for byte with the UTF-8 form of the path the importer opens, so it has to be
    // the full path as put in the source list.
    std::string failingSource;
    // Number of bytes the failing source still gives. The stream then simply ends with no bad bit
    // set, so the importer has to tell this early end from a complete read.
    std::size_t failAfter = 0;
    std::string cancelAtSource;

protected:
    // Both ways out give a stream that this class does not keep. The faulty one is allocated with
    // new, so the caller has to delete it.
    std::istream* OpenSource(const wxString& path) override {
        if (path.utf8_string() == cancelAtSource) {
            // The flag is set before any byte of this source is read, and the stream returned is
            // still a good one. It is the importer that must notice the flag and stop.
            m_cancelled = true;
        }
        if (path.utf8_string() != failingSource) {
            return DigitalCopyImporter::OpenSource(path);
        }
        // A limit beyond the end of the file gives the whole file, as substr cuts the count to
        // what is there.
        return new std::istringstream(readFile(failingSource).substr(0, failAfter));
    }
};

// Members are built in the order they stand: sources needs lib, so it must come after it. The hook
// is registered for the whole life of the fixture, so a modal dialog gets an answer at once
// instead of blocking the test in its own event loop.
struct ImporterFixture : ::testing::Test {
    ActiveManager lib;
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "Library");
    ExportDialogHook hook;
    LogCapture log;
    bool finished = false;
    std::string sources = lib.dir.file("sources");

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs and
        // destroys the frame.
        ASSERT_TRUE(showAndWait(parent));
        Poco::File(sources).createDirectories();
        Poco::File(lib.contentPath).createDirectories();
    }
    // wxWidgets frees a top-level window through Destroy, which also clears its pending events; a
    // plain delete could leave events for a dead window.
    void TearDown() override { parent->Destroy(); }

    // The name may hold a subfolder, as in "import/Movie.vellmovie", which is made first. The
    // times are given last, because writing the bytes would set the modification time again.
    std::string source(const std::string& name, const std::string& bytes) {
        const std::string path = sources + "/" + name;
        Poco::File(Poco::Path(path).parent()).createDirectories();
        writeFile(path, bytes);
        giveTimes(path);
        return path;
    }

    // Times of their own. The access time lies before the modification
    // time, so that the next read of the file moves it (relative access
    // times): a copy must take the source's times from before its bytes
    // are read. Given again after a check has read the file.
    static void giveTimes(const std::string& path) {
        // Two touch calls, as one call gives the same -d date to both times. The nanosecond digits
        // make a copy that keeps only whole seconds or microseconds differ in timesOf.
        EXPECT_EQ(runShell("touch -a -d '2011-05-04 03:02:01.123456789' " + shellQuote(path) +
                           " && touch -m -d '2012-06-05 04:03:02.987654321' " + shellQuote(path))
                      .exitCode,
                  0);
    }

    // Starts the action and returns once its finished event has come. The caller must set finished
    // to false before a second run in the same test, or the wait ends at once. A failed ASSERT
    // leaves only this method, not the test that called it.
    void run(DigitalCopyImporter* importer) {
        importer->Bind(wxEVT_COMMAND_ACTION_FINISHED, [this](wxThreadEvent& event) {
            finished = true;
            // Handlers bound later are called first, so this one runs ahead of those the importer
            // bound before. Without Skip the event would end here and they would not see it.
            event.Skip();
        });
        ASSERT_TRUE(importer->StartAction());
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
        // The flag is set before the remaining handlers of the event have run. One more round of
        // the loop lets events they queue be handled before the test checks results.
        pumpEvents();
    }
};

wxArrayString listOf(const std::vector<std::string>& paths) {
    wxArrayString list;
    for (const std::string& p : paths) {
        // The explicit conversion does not depend on the locale, which matters for the source name
        // with accented letters.
        list.Add(wxString::FromUTF8(p));
    }
    return list;
}

} // namespace

TEST_F(ImporterFixture, ImportAndMoveCopyEveryByteAndKeepTheTimes) {
    // Moves go to a folder of the same file system and to the tmpfs of
    // /dev/shm, where no rename can do it.
    Poco::TemporaryFile shm("/dev/shm");
    // TemporaryFile only picks a name; the folder has to be made here. Its destructor removes the
    // folder with all its content when the test ends.
    shm.createDirectories();
    struct Case {
        std::string name;
        DigitalCopyImporter::CopyType type;
        std::string destination; // "" for the content folder
        bool sourcesGo;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"import", DigitalCopyImporter::COPY_IMPORT, "", false, "Content imported to library"},
        {"move", DigitalCopyImporter::COPY_MOVE, lib.dir.file("new library"), true, "Content moved to folder"},
        {"move to tmpfs", DigitalCopyImporter::COPY_MOVE, shm.path(), true, "Content moved to folder"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State left by the case before: a true flag would end the wait early, and an old dialog
        // would break the count of exactly one below.
        finished = false;
        hook.shown.clear();
        // The size is 3145745 bytes, 17 more than three full mebibytes, so the end of the file
        // does not fall on a block boundary. The round serves as seed (1, 2, 3), so each case has
        // bytes of its own.
        const std::string big = randomBytes(3 * 1048576 + 17, static_cast<unsigned>(++round)); // several blocks
        // A large file, a name outside ASCII and an empty file. The file names must differ from
        // each other, since sums and times are kept by name without the folder.
        const std::vector<std::string> paths = {source(c.name + "/Movie.vellmovie", big),
                                                source(c.name + "/Sound \xC3\xA9t\xC3\xA9.vellaudio", "small"),
                                                source(c.name + "/empty.vellmovie", "")};
        std::map<std::string, std::string> sums;
        std::map<std::string, std::string> times;
        for (const std::string& p : paths) {
            sums[Poco::Path(p).getFileName()] = sha256(p);
            giveTimes(p); // the read has moved the access time
            // Has to follow giveTimes. stat does not read the content, so the recorded times are
            // still those the importer will find.
            times[Poco::Path(p).getFileName()] = timesOf(p);
        }
        const std::string destination = c.destination.empty() ? lib.contentPath : c.destination;
        Poco::File(destination).createDirectories();
        auto* importer = new DigitalCopyImporter(parent, listOf(paths), c.type, lib.manager);
        wxString activated;
        if (c.type == DigitalCopyImporter::COPY_MOVE) {
            importer->SetTargetPath(wxString::FromUTF8(destination));
            // The lambda writes to a local variable by reference, which holds because run returns
            // only after the action has finished. The callback must come on the main thread.
            importer->SetContentPathActivator([&](const wxString& path) {
                EXPECT_TRUE(wxThread::IsMain());
                activated = path;
            });
        }
        run(importer);
        EXPECT_FALSE(log.contains(wxLOG_Error, "")) << c.name;
        // Fatal, since the next line indexes the first entry.
        ASSERT_EQ(hook.shown.size(), 1u);
        EXPECT_EQ(hook.shown[0].message, c.message);

        std::vector<std::string> expected;
        // A map walks its keys in byte order, the same order namesIn sorts by: "Movie", then
        // "Sound", then "empty", as capitals come before small letters.
        for (const auto& entry : sums) {
            expected.push_back(entry.first);
        }
        EXPECT_EQ(namesIn(destination), expected); // no temporary file left
        for (const std::string& p : paths) {
            const std::string name = Poco::Path(p).getFileName();
            const std::string copy = destination + "/" + name;
            // timesOf gives "access|modification". The position of the bar is taken from the
            // source's string and used for the copy's too; this works because stat prints both
            // times with a fixed width.
            if (c.type == DigitalCopyImporter::COPY_IMPORT) {
                // The library's scan after an import reads the new files,
                // which moves their access times: the modification time
                // alone stays the source's.
                EXPECT_EQ(timesOf(copy).substr(times[name].find('|')),
                          times[name].substr(times[name].find('|')))
                    << name;
            } else {
                EXPECT_EQ(timesOf(copy), times[name]) << name; // before a read moves them
            }
            EXPECT_EQ(sha256(copy), sums[name]) << name;
            EXPECT_EQ(Poco::File(p).exists(), !c.sourcesGo) << name;
            // Only an import still has its source to compare with. For a move, the sum taken
            // before the run is the proof.
            if (!c.sourcesGo) {
                EXPECT_EQ(runShell("cmp " + shellQuote(copy) + " " + shellQuote(p)).exitCode, 0);
            }
        }
        if (c.type == DigitalCopyImporter::COPY_MOVE) {
            EXPECT_EQ(activated.utf8_string(), destination);
        }
    }
}

// The fault strikes at the second of three sources: the first is already copied by then, and the
// third shows that files after the fault are left alone as well.
TEST_F(ImporterFixture, FailedReadOrCancelKeepsEverySourceAndLeavesNoPartialTarget) {
    struct Case {
        std::string name;
        DigitalCopyImporter::CopyType type;
        bool failRead; // else cancel
    };
    const std::vector<Case> cases = {
        {"move, read fails midway", DigitalCopyImporter::COPY_MOVE, true},
        {"import, read fails midway", DigitalCopyImporter::COPY_IMPORT, true},
        {"move, cancelled", DigitalCopyImporter::COPY_MOVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished = false;
        hook.shown.clear();
        // The first two cases log an error for b.vellmovie. Left in place, it would make the
        // cancelled case fail, which expects none.
        log.records.clear();
        const std::string destination = lib.dir.file(c.name);
        Poco::File(destination).createDirectories();
        // The second file must be longer than the failing limit of 1048676 bytes, or its read
        // would be complete and nothing would fail.
        const std::vector<std::string> paths = {source(c.name + "/a.vellmovie", randomBytes(1500000, 1)),
                                                source(c.name + "/b.vellmovie", randomBytes(2500000, 2)),
                                                source(c.name + "/c.vellmovie", "third")};
        std::vector<std::string> sums;
        for (const std::string& p : paths) {
            sums.push_back(sha256(p));
        }
        auto* importer = new FaultyImporter(parent, listOf(paths), c.type, lib.manager);
        importer->SetTargetPath(wxString::FromUTF8(destination));
        if (c.type == DigitalCopyImporter::COPY_IMPORT) {
            // An import goes to the manager's content folder. Without this line the files would
            // land elsewhere, and the check for an empty destination would pass without proving
            // anything.
            lib.manager.setContentPath(destination);
        }
        bool activated = false;
        importer->SetContentPathActivator([&](const wxString&) { activated = true; });
        if (c.failRead) {
            importer->failingSource = paths[1];
            importer->failAfter = 1048576 + 100; // into the second block
        } else {
            // The cancel comes when the second source is opened, so one finished copy is there to
            // be taken back.
            importer->cancelAtSource = paths[1];
        }
        run(importer);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(sha256(paths[i]), sums[i]) << paths[i];
        }
        EXPECT_EQ(namesIn(destination), std::vector<std::string>()); // the first copy went too
        EXPECT_FALSE(activated);
        EXPECT_TRUE(hook.shown.empty());
        // A failed read must log an error that names the file; a cancel must log none for it.
        EXPECT_EQ(log.contains(wxLOG_Error, "b.vellmovie"), c.failRead);
        EXPECT_TRUE(parent->IsShown());
    }
}

TEST_F(ImporterFixture, FilesAlreadyThereAreKeptOrReplacedByTheCopyType) {
    struct Case {
        std::string name;
        DigitalCopyImporter::CopyType type;
        std::string existing;
        std::string after;
    };
    // An import keeps what is there whatever its size. A digital copy goes by size alone: "12345"
    // has five bytes like "fresh" and stays although the content differs, while "old" has three
    // and is replaced.
    const std::vector<Case> cases = {
        {"import keeps", DigitalCopyImporter::COPY_IMPORT, "other", "other"},
        {"digital copy keeps the same size", DigitalCopyImporter::COPY_DIGITAL_COPY, "12345", "12345"},
        {"digital copy replaces another size", DigitalCopyImporter::COPY_DIGITAL_COPY, "old", "fresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished = false;
        hook.shown.clear();
        const std::string path = source(c.name + "/film.vellmovie", "fresh");
        // The cases share the content folder, so the target is written anew each time over what
        // the last case left.
        writeFile(lib.contentPath + "/film.vellmovie", c.existing);
        auto* importer = new DigitalCopyImporter(parent, listOf({path}), c.type, lib.manager);
        // Each case shows one dialog and so uses up this one answer; none is carried over to the
        // next case.
        hook.answer(wxID_CANCEL); // the digital copy's result dialog
        run(importer);
        EXPECT_EQ(readFile(lib.contentPath + "/film.vellmovie"), c.after);
        EXPECT_EQ(readFile(path), "fresh");
        EXPECT_EQ(hook.shown.size(), 1u);
        if (c.type == DigitalCopyImporter::COPY_DIGITAL_COPY) {
            EXPECT_EQ(hook.shown[0].caption, "Digital Copy");
        }
    }
}

TEST_F(ImporterFixture, FailedOrCancelledDigitalCopyKeepsTheOldTargetOfAnotherSize) {
    struct Case {
        std::string name;
        bool failRead; // else cancel
    };
    const std::vector<Case> cases = {{"read fails midway", true}, {"cancelled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished = false;
        hook.shown.clear();
        // 4000 bytes against 2500000 in the source: with equal sizes the digital copy would keep
        // the target without reading anything, and the test would prove nothing.
        const std::string old = randomBytes(4000, 7);
        const std::string target = lib.contentPath + "/film.vellmovie";
        writeFile(target, old);
        const std::string path = source(c.name + "/film.vellmovie", randomBytes(2500000, 8));
        auto* importer = new FaultyImporter(parent, listOf({path}), DigitalCopyImporter::COPY_DIGITAL_COPY,
                                            lib.manager);
        if (c.failRead) {
            importer->failingSource = path;
            importer->failAfter = 1048576 + 100;
        } else {
            importer->cancelAtSource = path;
        }
        run(importer);
        EXPECT_EQ(readFile(target), old);
        // One name only: the old target is in place and no partly written file lies beside it.
        EXPECT_EQ(namesIn(lib.contentPath), std::vector<std::string>{"film.vellmovie"});
        EXPECT_TRUE(hook.shown.empty());
    }
}

TEST_F(ImporterFixture, ACopyThatReplacedAnOlderFileStaysWhenALaterFileFails) {
    // The older file of another size is gone once the first copy is renamed
    // over it: the clean-up after the second file fails must keep that
    // complete copy, or the title's file would be lost altogether.
    const std::string first = lib.contentPath + "/film.vellmovie";
    writeFile(first, randomBytes(4000, 9));
    const std::string firstBytes = randomBytes(300000, 10);
    const std::string firstSource = source("replace/film.vellmovie", firstBytes);
    const std::string secondSource = source("replace/extra.vellmovie", randomBytes(2500000, 11));
    // The order of the list matters: film.vellmovie has to be complete before extra.vellmovie is
    // opened and fails.
    auto* importer = new FaultyImporter(parent, listOf({firstSource, secondSource}),
                                        DigitalCopyImporter::COPY_DIGITAL_COPY, lib.manager);
    importer->failingSource = secondSource;
    importer->failAfter = 1048576 + 100;
    run(importer);
    EXPECT_EQ(readFile(first), firstBytes);
    // The failed second file leaves nothing, neither under its own name nor under a temporary one.
    EXPECT_EQ(namesIn(lib.contentPath), std::vector<std::string>{"film.vellmovie"});
}

TEST_F(ImporterFixture, MoveKeepsTheSecondOfTwoSourcesOfOneName) {
    const std::string destination = lib.dir.file("new");
    Poco::File(destination).createDirectories();
    const std::vector<std::string> paths = {source("one/film.vellmovie", "first"),
                                            source("two/film.vellmovie", "second")};
    auto* importer = new DigitalCopyImporter(parent, listOf(paths), DigitalCopyImporter::COPY_MOVE, lib.manager);
    importer->SetTargetPath(wxString::FromUTF8(destination));
    run(importer);
    EXPECT_EQ(readFile(destination + "/film.vellmovie"), "first");
    EXPECT_FALSE(Poco::File(paths[0]).exists());
    // The destination holds the bytes of the first source, so this file is the only one with
    // "second" in it. Removing it as moved would lose its content.
    EXPECT_EQ(readFile(paths[1]), "second");
}

TEST_F(ImporterFixture, ShortcutIsALinkInTheDesktopFolder) {
    const std::string desktop = runShell("xdg-user-dir DESKTOP").output;
    const wxString folder = DigitalCopyImporter::DesktopFolder();
    // The newline is added because xdg-user-dir ends its output with one; readlink below does the
    // same.
    EXPECT_EQ(folder.utf8_string() + "\n", desktop);
    Poco::File(folder.utf8_string()).createDirectories();
    const std::string target = source("film.vellmovie", "film");
    DigitalCopyImporter::CreateContentShortCut(wxString::FromUTF8(target), "My: Film?", false);
    // The link's name is the title without its colon and question mark, the space kept: "My:
    // Film?" becomes "My Film".
    const std::string link = folder.utf8_string() + "/My Film";
    EXPECT_EQ(runShell("readlink " + shellQuote(link)).output, target + "\n");
    // A second one of the name fails quietly and keeps the first.
    DigitalCopyImporter::CreateContentShortCut(wxString::FromUTF8(sources), "My: Film?", false);
    // The second call pointed at the sources folder instead of the film, so a replaced link would
    // show here as another target.
    EXPECT_EQ(runShell("readlink " + shellQuote(link)).output, target + "\n");
}

TEST_F(ImporterFixture, AMoveOfOnlyEmptyFilesMovesThemAndSwitchesToTheNewFolder) {
    const std::string destination = lib.dir.file("new");
    Poco::File(destination).createDirectories();
    // The total is zero bytes, so whether the move is complete cannot be told from the amount
    // copied. It must still remove the sources, switch the folder and show its message.
    const std::vector<std::string> paths = {source("empty/one.vellmovie", ""), source("empty/two.vellaudio", "")};
    auto* importer = new DigitalCopyImporter(parent, listOf(paths), DigitalCopyImporter::COPY_MOVE, lib.manager);
    importer->SetTargetPath(wxString::FromUTF8(destination));
    wxString activated;
    importer->SetContentPathActivator([&](const wxString& path) { activated = path; });
    run(importer);
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"one.vellmovie", "two.vellaudio"}));
    for (const std::string& p : paths) {
        EXPECT_FALSE(Poco::File(p).exists()) << p;
    }
    EXPECT_EQ(activated.utf8_string(), destination);
    ASSERT_EQ(hook.shown.size(), 1u);
    EXPECT_EQ(hook.shown[0].message, "Content moved to folder");
}

namespace {

// The child of the test below: a move or an import into the folder it is
// given, with close or fsync failing below it (FileFaults, LD_PRELOAD).
const char* const FAULT_CHILD_TYPE = "QERA_IMPORT_FAULT_CHILD";
const char* const FAULT_CHILD_DESTINATION = "QERA_IMPORT_FAULT_DESTINATION";

// Written as a class with its own TestBody instead of TEST_F, which would register it in every
// run. SetUp, TearDown and run come from the fixture as usual.
class ImportFaultChild : public ImporterFixture {
public:
    void TestBody() override {
        // getenv cannot give null here, as the test is registered only when both variables are
        // set. A std::string made from null would be undefined behaviour.
        const std::string destination = std::getenv(FAULT_CHILD_DESTINATION);
        // Any value other than "move" means an import.
        const bool move = std::string(std::getenv(FAULT_CHILD_TYPE)) == "move";
        const std::vector<std::string> paths = {source("fault/a.vellmovie", randomBytes(1500000, 3)),
                                                source("fault/b.vellmovie", "second")};
        std::vector<std::string> sums;
        for (const std::string& p : paths) {
            sums.push_back(sha256(p));
        }
        auto* importer = new DigitalCopyImporter(
            parent, listOf(paths), move ? DigitalCopyImporter::COPY_MOVE : DigitalCopyImporter::COPY_IMPORT,
            lib.manager);
        if (move) {
            importer->SetTargetPath(wxString::FromUTF8(destination));
        } else {
            lib.manager.setContentPath(destination);
        }
        bool activated = false;
        importer->SetContentPathActivator([&](const wxString&) { activated = true; });
        run(importer);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(sha256(paths[i]), sums[i]) << paths[i];
        }
        EXPECT_EQ(namesIn(destination), std::vector<std::string>()); // no copy, no temporary file
        EXPECT_FALSE(activated);
        EXPECT_TRUE(hook.shown.empty()); // no "Content moved to folder"
        // The fault hits the first copy already, so the error must name a.vellmovie.
        EXPECT_TRUE(log.contains(wxLOG_Error, "a.vellmovie"));
        EXPECT_TRUE(log.contains(wxLOG_Error, "I/O error"));
        EXPECT_TRUE(parent->IsShown());
    }
};

// Initialised before main, since gtest needs its tests registered before RUN_ALL_TESTS. In a
// normal run the variables are missing and the child does not appear among the tests. The factory
// returns ImporterFixture*, because gtest takes the fixture class from that type.
const bool faultChildRegistered = [] {
    if (!std::getenv(FAULT_CHILD_TYPE) || !std::getenv(FAULT_CHILD_DESTINATION)) {
        return false;
    }
    ::testing::RegisterTest("ImportFaultChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ImporterFixture* { return new ImportFaultChild; });
    return true;
}();

} // namespace

// A preloaded library takes effect only when a program starts, so the test runs its own executable
// again with the filter set to the child. The child makes the checks on files and dialogs; this
// side checks that it ran, passed and met the fault.
TEST(DigitalCopyImporterFaults, AFailedCloseOrSyncOfACopyKeepsEverySourceAndShowsTheError) {
    // Network and FUSE file systems report a failed write only at the sync
    // or the close. The importer runs in a child with those calls failing
    // with EIO on the destination's files (or on the folder itself, after
    // the rename).
    char self[4096];
    // readlink adds no terminating zero. One byte is held back, so n is at most 4095 and self[n]
    // stays inside the array.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // On failure n is -1, which would index before the array.
    ASSERT_GT(n, 0);
    self[n] = '\0';
    struct Case {
        std::string name;
        std::string type;
        std::string variable;
        // Chooses the path handed to the fault variable: the folder as it is, or with a slash at
        // the end for the files in it.
        bool folderItself;
        std::string call;
    };
    const std::vector<Case> cases = {
        {"move, close fails", "move", "QERA_FAIL_CLOSE", false, "close"},
        {"move, fsync of the copy fails", "move", "QERA_FAIL_FSYNC", false, "fsync"},
        {"move, fsync of the folder fails", "move", "QERA_FAIL_FSYNC", true, "fsync"},
        {"import, close fails", "import", "QERA_FAIL_CLOSE", false, "close"},
    };
    TempDir dir;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number goes up here and the next line uses it again, so destination-1 belongs to
        // faults-1. A new folder for each case keeps the child's check for an empty destination
        // meaningful.
        const std::string destination = dir.file("destination-" + std::to_string(++round));
        // Log of the faults that struck. It must begin with the call and the folder, as "close"
        // followed by the path of destination-1; rfind with position 0 tries the very start only.
        const std::string faults = dir.file("faults-" + std::to_string(round));
        Poco::File(destination).createDirectories();
        // The shard variables are unset because a child that inherits them could find its only
        // test assigned to another shard and run nothing. The assignments stand before the
        // program, so the preload applies to the child and not to the shell.
        const CommandResult child = runShell(
            "unset GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS; " + std::string(FAULT_CHILD_TYPE) + "=" + c.type + " " +
            FAULT_CHILD_DESTINATION + "=" + shellQuote(destination) + " " + c.variable + "=" +
            shellQuote(c.folderItself ? destination : destination + "/") + " QERA_FAULT_LOG=" + shellQuote(faults) +
            " LD_PRELOAD=" + shellQuote(QERA_FILE_FAULTS) + " " + shellQuote(self) +
            " --gtest_filter='ImportFaultChild.*'");
        EXPECT_EQ(child.exitCode, 0) << child.output;
        // The exit code alone is not enough: gtest also returns 0 when the filter matches no test,
        // as when the child was not registered.
        EXPECT_NE(child.output.find("[       OK ] ImportFaultChild.Run"), std::string::npos) << child.output;
        // The fault did happen, on the call the case names.
        EXPECT_EQ(readFile(faults).rfind(c.call + " " + destination, 0), 0u) << readFile(faults);
    }
}
