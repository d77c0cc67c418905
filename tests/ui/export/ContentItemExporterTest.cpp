// The folder exporter on real packages: its target dialogs, the export by
// the engine's helper on the worker, and the result it offers.
#include "ExportDialogHook.h"

#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/export/ContentItemExporterAudio.h"

#include "library/ContentManager.h"
#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace QeraTest;
using YEX::ContentItem;

namespace {

// Exports packages built on the spot and checks the boxes that open, the files written and, for
// the movie, what the library's database holds afterwards. A test gets its ContentItem from
// identified() or from a library that scans a folder, queues its answers in hook, and calls run(),
// which chooses the target, starts the worker and pumps events until the finished event. Answers
// are queued beforehand, in the order of the boxes, because the boxes are modal; hook.shown then
// tells what appeared. Exporters are made with new and not deleted by the tests, so their pointers
// are not used after the end.
struct ExporterFixture : ::testing::Test {
    TempDir dir;
    YEX::ContentManager manager;
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "Library");
    ExportDialogHook hook;
    LogCapture log;
    bool finished = false;

    // The window has to be visible first: the action hides it while it works, and the tests check
    // that it is shown again afterwards.
    void SetUp() override { ASSERT_TRUE(showAndWait(parent)); }
    void TearDown() override { parent->Destroy(); }

    // An item of the package as the library identifies it.
    std::unique_ptr<ContentItem> identified(const std::string& package, const std::string& title) {
        // The type starts as CT_UNKNOWN; refreshFileInformation finds it from the package, and the
        // tests assert the result before they export.
        std::unique_ptr<ContentItem> item(new ContentItem(&manager, fileURI(package), ContentItem::CT_UNKNOWN, false));
        item->refreshFileInformation();
        // Set after the refresh, so the test's title stands whatever the package itself says.
        item->setTitle(title);
        return item;
    }

    // Starts the exporter on its target and waits for its end (the
    // finished handler of a caller, which skips the event on).
    void run(ContentItemExporterAudio* exporter) {
        // With a path given by SetTargetPath this opens no box and returns true; otherwise it
        // takes the first queued answer. A failed ASSERT leaves run() only, and the calling test
        // goes on.
        ASSERT_TRUE(exporter->ShowTargetDialog());
        // Bound before the worker starts, so that its end cannot be missed.
        exporter->Bind(wxEVT_COMMAND_ACTION_FINISHED, [this](wxThreadEvent& event) {
            finished = true;
            // Without the skip the exporter's own handling of its end would not run: no result
            // box, and the window would stay hidden.
            event.Skip();
        });
        ASSERT_TRUE(exporter->StartExport());
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
        // The flag is set before the event is passed on, so what the exporter does at its end is
        // given time to happen before the test looks.
        pumpEvents();
    }
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    // A directory listing has no guaranteed order; sorted, two snapshots of a folder can be
    // compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ExporterFixture, SoftwareArchiveOffersToStartItsInstallerOrToOpenTheFolder) {
    struct Case {
        std::string name;
        Entries entries;
        std::string question;
        std::string button;
    };
    // The two archives differ in Setup.PKG at the top level: with it the box offers Start, without
    // it Open.
    const std::vector<Case> cases = {
        {"with installer", {{"Setup.PKG", "installer"}, {"bin/tool", "tool"}},
         "Do you wish to start the application now?", "Start"},
        {"without installer", {{"bin/tool", "tool"}, {"readme.txt", "read"}},
         "Do you wish to view the content now?", "Open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hook.shown.clear();
        // Left true by the first case, the flag would end the wait in run() at once, before the
        // second export was done.
        finished = false;
        const std::string package = dir.file(c.name + ".zip");
        pythonZip(dir.file("work"), package, c.entries, false);
        std::unique_ptr<ContentItem> item = identified(package, "Tool: \"Pro\"");
        ASSERT_EQ(item->getContentType(), ContentItem::CT_SOFTWARE);
        auto* exporter = new ContentItemExporterAudio(item.get(), parent);
        const std::string target = dir.file(c.name + "/Tool Pro/");
        exporter->SetTargetPath(wxString::FromUTF8(target));
        // Declining keeps the test from starting an installer or opening a folder on the desktop.
        hook.answer(wxID_NO);
        run(exporter);
        EXPECT_FALSE(log.contains(wxLOG_Error, ""));
        ASSERT_EQ(hook.shown.size(), 1u);
        // The target ends in a slash, but the message shows the folder without it: ".../Tool Pro/"
        // is expected as ".../Tool Pro".
        const std::string folder = target.substr(0, target.size() - 1);
        EXPECT_EQ(hook.shown[0].caption, "Information");
        EXPECT_EQ(hook.shown[0].message,
                  "Your exported content is now available in:\n" + folder +
                      "\n\n" + c.question);
        EXPECT_EQ(hook.shown[0].yesLabel, c.button);
        EXPECT_NE(hook.shown[0].noLabel, "");
        for (const auto& entry : c.entries) {
            // Each entry keeps its relative path, so bin/tool is expected in a bin folder below
            // the target, with its content unchanged.
            EXPECT_EQ(readFile(target + entry.first), entry.second);
        }
    }
}

TEST_F(ExporterFixture, AudioCollectionGoesToASubfolderOfTheChosenFolderNamedAfterTheTitle) {
    const std::string clip = dir.file("a.mp3");
    // A real one-second MP3, which is later compared byte for byte with the exported track.
    ASSERT_EQ(runShell("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a libmp3lame " + shellQuote(clip)).exitCode, 0);
    const std::string package = dir.file("album.vellaudio");
    pythonZip(dir.file("work"), package,
              {{"VellAudio.xml", "<VellAudio version=\"1\"><Chapters><Chapter><Source>a.mp3</Source><Title>Intro"
                                 "</Title><PlayLength>1</PlayLength></Chapter></Chapters></VellAudio>"},
               {"a.mp3", readFile(clip)}},
              false);
    std::unique_ptr<ContentItem> item = identified(package, "Best of: #1?");
    ASSERT_EQ(item->getContentType(), ContentItem::CT_AUDIO_COLLECTION);
    auto* exporter = new ContentItemExporterAudio(item.get(), parent);
    const std::string chosen = dir.file("Music");
    Poco::File(chosen).createDirectories();
    std::string prompt;
    hook.answer(wxID_OK, [&](wxDialog* dialog) {
        auto* folders = dynamic_cast<wxDirDialog*>(dialog);
        ASSERT_NE(folders, nullptr);
        prompt = folders->GetMessage().utf8_string();
        // The qualified call sets the path kept in the base class without going through the native
        // chooser's own override.
        folders->wxDirDialogBase::SetPath(wxString::FromUTF8(chosen));
    });
    hook.answer(wxID_NO);
    run(exporter);
    EXPECT_EQ(prompt, "Select export folder for the MP3 files");
    // The colon, the hash and the question mark drop out of the title: "Best of: #1?" becomes
    // "Best of 1", for the folder and for the playlist alike.
    const std::string folder = chosen + "/Best of 1/";
    EXPECT_EQ(runShell("cmp " + shellQuote(folder + "001 - Intro.mp3") + " " + shellQuote(clip)).exitCode, 0);
    // The playlist follows from the chapter: PlayLength 1 and the title Intro give
    // "#EXTINF:1,Intro", and the first chapter is 001. Lines end in CR LF, and the number 000
    // sorts the playlist ahead of the tracks.
    EXPECT_EQ(readFile(folder + "000 - Best of 1.m3u"), "#EXTM3U\r\n#EXTINF:1,Intro\r\n001 - Intro.mp3\r\n");
    // Two boxes: the folder dialog at index 0 and the result at index 1.
    ASSERT_EQ(hook.shown.size(), 2u);
    EXPECT_EQ(hook.shown[1].yesLabel, "Play");
    EXPECT_EQ(hook.shown[1].message, "Your exported content is now available in:\n" + chosen +
                                         "/Best of 1\n\nDo you wish to play it now in your media playback software?");
}

TEST_F(ExporterFixture, DeclinedTargetDialogDiscardsTheExporter) {
    const std::string package = dir.file("tool.zip");
    pythonZip(dir.file("work"), package, {{"bin/tool", "tool"}}, false);
    std::unique_ptr<ContentItem> item = identified(package, "Tool");
    auto* exporter = new ContentItemExporterAudio(item.get(), parent);
    // Starts as false, so the test also fails when the look at the dialog does not run at all.
    bool askedForAFolder = false;
    hook.answer(wxID_CANCEL, [&](wxDialog* dialog) { askedForAFolder = dynamic_cast<wxDirDialog*>(dialog) != nullptr; });
    // After false the exporter counts as gone: the test does not start, delete or touch it again.
    EXPECT_FALSE(exporter->ShowTargetDialog());
    ASSERT_EQ(hook.shown.size(), 1u);
    EXPECT_TRUE(askedForAFolder);
    EXPECT_TRUE(parent->IsShown());
}

TEST_F(ExporterFixture, BookIsSavedAsTheChosenFile) {
    const std::string package = dir.file("book.epub");
    epubBook(dir.file("work"), package);
    // The literal is split because a hex escape takes in all hex digits that follow: the f and e
    // of "fer" would otherwise become part of \xBC.
    std::unique_ptr<ContentItem> item = identified(package, "Der Pr\xC3\xBC" "fer");
    ASSERT_EQ(item->getContentType(), ContentItem::CT_EPUB);
    auto* exporter = new ContentItemExporterAudio(item.get(), parent);
    std::string proposed;
    std::string wildcard;
    // This first pass looks at the proposed name and filter and then cancels, so nothing is
    // exported.
    hook.answer(wxID_CANCEL, [&](wxDialog* dialog) {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        proposed = files->GetFilename().utf8_string();
        wildcard = files->GetWildcard().utf8_string();
        EXPECT_TRUE(files->HasFlag(wxFD_OVERWRITE_PROMPT));
    });
    EXPECT_FALSE(exporter->ShowTargetDialog());
    EXPECT_EQ(proposed, "Der Pr\xC3\xBC" "fer.epub");
    EXPECT_EQ(wildcard, "*.epub");

    // The declined exporter cannot be used again, so the second pass makes a new one for the same
    // item.
    exporter = new ContentItemExporterAudio(item.get(), parent);
    // The name differs from the title on purpose of the check: a given target is used as it is,
    // and the book arrives there as an unchanged copy of the package.
    const std::string target = dir.file("Documents/book copy.epub");
    exporter->SetTargetPath(wxString::FromUTF8(target));
    hook.answer(wxID_NO);
    run(exporter);
    EXPECT_EQ(runShell("cmp " + shellQuote(target) + " " + shellQuote(package)).exitCode, 0);
    // The last box is the result; the cancelled file dialog is in the list before it.
    EXPECT_EQ(hook.shown.back().yesLabel, "Play");
}

TEST_F(ExporterFixture, FailedExportShowsItsMessageAndNoResult) {
    const std::string package = dir.file("tool.zip");
    // A deflated entry cannot be unpacked.
    pythonZip(dir.file("work"), package, {{"Setup.PKG", std::string(5000, 'x')}}, true);
    std::unique_ptr<ContentItem> item = identified(package, "Tool");
    auto* exporter = new ContentItemExporterAudio(item.get(), parent);
    // With the target set and no answer queued, no box is expected, so one that did open would
    // show up in hook.shown.
    exporter->SetTargetPath(wxString::FromUTF8(dir.file("out/Tool/")));
    run(exporter);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Unsupported compression method"));
    EXPECT_TRUE(hook.shown.empty());
    EXPECT_TRUE(parent->IsShown());
}

// A DVD-structured movie found in a scanned folder outside the content
// folder (as the user's Downloads folder is), exported to a folder that
// the user chooses: the copy goes there only, and the library, also after
// a restart, holds the one title with its row id and resume record.
TEST_F(ExporterFixture, DvdMovieIsCopiedToTheChosenFolderAndStaysInTheLibraryAsItWas) {
    const std::string status = dir.file("library/.DownloadStatus");
    const std::string content = dir.file("library/Downloads");
    const std::string scanned = dir.file("Movies");
    Poco::File(content).createDirectories();
    Poco::File(scanned).createDirectories();
    const std::string package = scanned + "/Disc.velldvd";
    pythonZip(dir.file("work"), package,
              {{"Version.xml", versionXml("MPEG2", "AC3")},
               {"INFO/content.xml", contentXml("utf-8", "Disc: One", "2001", "Ann Lee", "")},
               {"VIDEO_TS/VTS_01_1.VOB", randomBytes(200000, 7)}},
              false);
    // Used for both starts, so the restarted library opens the same database and folders. The
    // paths are set before activate(), and the recorder exists by then to see the start-up finish.
    const auto startLibrary = [&](YEX::ContentManager& library) {
        library.setStatusPath(status);
        library.setContentPath(content);
        library.addExternalContentPath(scanned);
        ManagerRecorder recorder(library);
        library.activate();
        ASSERT_TRUE(recorder.waitForStartUp());
    };
    const std::string database = status + "/content.db";
    // hex() makes the resume data printable, and the order by id is fixed, so the whole table can
    // be compared as one string.
    const std::string rows = "SELECT id, ContentId, LocalFileName, Type, StorageStatus, ResumePosition, ResumeChapter, "
                             "hex(ResumeData) FROM Items ORDER BY id";
    const std::string chosen = dir.file("Exports");
    Poco::File(chosen).createDirectories();

    std::string before;
    Poco::UInt32 id = 0;
    {
        // The block ends this library before the second one opens the same database.
        YEX::ContentManager library;
        startLibrary(library);
        ContentItem* item = library.findItem(package);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->getContentType(), ContentItem::CT_DVD);
        id = item->getId();
        ASSERT_NE(id, 0u);
        YEX::Bookmark resume(754, 3);
        resume.setData("navigation state");
        item->setResumeBookmark(resume);
        before = query(database, rows);
        // Makes sure that position 754 and chapter 3 are already in the database; otherwise the
        // later comparisons with this snapshot would prove nothing about the resume record.
        ASSERT_NE(before.find("|754|3|"), std::string::npos) << before;
        const std::vector<std::string> contentBefore = namesIn(content);

        std::string prompt;
        hook.answer(wxID_OK, [&](wxDialog* dialog) {
            auto* folders = dynamic_cast<wxDirDialog*>(dialog);
            ASSERT_NE(folders, nullptr);
            prompt = folders->GetMessage().utf8_string();
            folders->wxDirDialogBase::SetPath(wxString::FromUTF8(chosen));
        });
        // The second answer is for the closing message, which is a plain notice here and not a
        // question.
        hook.answer(wxID_OK);
        run(new ContentItemExporterAudio(item, parent));
        EXPECT_FALSE(log.contains(wxLOG_Error, ""));
        EXPECT_EQ(prompt, "Select destination folder for this content");
        // The subfolder comes from the title in content.xml, "Disc: One" without its colon, while
        // the file keeps the package's own name.
        EXPECT_EQ(runShell("cmp " + shellQuote(chosen + "/Disc One/Disc.velldvd") + " " + shellQuote(package)).exitCode, 0);
        // The content folder lists the same names as before, so the copy did not also land in the
        // library's own storage.
        EXPECT_EQ(namesIn(content), contentBefore);

        // The storage check that drops vanished and invalidated titles.
        library.clean();
        // The same pointer, so the item was neither dropped nor replaced by a new object.
        EXPECT_EQ(library.findItem(package), item);
        EXPECT_EQ(query(database, rows), before);
        ASSERT_EQ(hook.shown.size(), 2u);
        EXPECT_EQ(hook.shown[1].message, "The movie has been copied to your hard drive.");
    }

    YEX::ContentManager restarted;
    startLibrary(restarted);
    // Compared before the item is looked up: the start-up scan has neither added a row for the
    // exported copy nor rewritten the existing one.
    EXPECT_EQ(query(database, rows), before);
    ContentItem* item = restarted.findItem(package);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getId(), id);
    const YEX::Bookmark resume = item->getResumeBookmark();
    EXPECT_EQ(resume.getPosition(), 754);
    EXPECT_EQ(resume.getChapter(), 3);
    EXPECT_EQ(resume.getDataString(), "navigation state");
}
