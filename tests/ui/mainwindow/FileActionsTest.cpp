// The window's file actions with their dialogs answered by a hook: Play of
// a software title exports it to a folder, Save As copies a package, files
// dropped on the window are imported, local file actions name the action.
#include "MainWindowFixture.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/export/ActionProgressHelper.h"
#include "ui/export/ExportDialogHook.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "ui/layouts/VellMoviesFrames.h"
#include "ui/mainwindow/ItemCommandTable.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

using D = YEX::ContentItemData;

namespace {

// Adds nothing to the fixture but its own suite name. The tests share an order: packages are
// written before open(), whose number matches the titles expected in the list, and each answer is
// queued before the dialog it is for can come up. Locals go in reverse order, so closeAtEnd is
// destroyed before manager, and manager while the hook still exists.
class FileActionsTest : public MainWindowFixture {};

// Walks the toolkit's list of top-level windows. The IsShown test matters because wxWidgets
// destroys such windows late: a dialog already hidden may still be listed, and it must not count
// as shown.
bool progressDialogShown() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (dynamic_cast<ExportProgDialog*>(window) != nullptr && window->IsShown()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Two dialogs are expected in this order: the folder choice, answered OK, and the export's result,
// answered No. The first callback sees the action still running, the second sees it gone.
TEST_F(FileActionsTest, PlayOfASoftwareTitleExportsItToAFolderAndEndsTheActionAtTheEnd) {
    // Kept in a variable so that the exported file can be compared with exactly what went into the
    // archive.
    const std::string data = QeraTest::randomBytes(300000, 5);
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Tool.zip", {{"Setup.PKG", "installer"}, {"data/a.bin", data}},
                        false);
    QeraTest::ExportDialogHook hook;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* item = window->GetItemList()->GetRowItem(0);
    window->GetItemList()->setSelectedItem(item, true);
    const std::string chosen = _dir.file("exports");
    Poco::File(chosen).createDirectories();
    bool sawProgress = false;
    // The callback gets the dialog in place of a user and fills it in. A failed ASSERT inside it
    // leaves only the lambda, not the test, so the checks after the wait still run.
    hook.answer(wxID_OK, [&](wxDialog* dialog) {
        auto* folders = dynamic_cast<wxDirDialog*>(dialog);
        ASSERT_NE(nullptr, folders);
        EXPECT_EQ("Select destination folder for this content", folders->GetMessage().utf8_string());
        // The qualified call skips the native class's override and stores the path in the base
        // part of the dialog, as there is no native chooser on screen to take it.
        folders->wxDirDialogBase::SetPath(wxString::FromUTF8(chosen));
        // The software title's Play became an Export.
        ASSERT_NE(nullptr, window->GetItemAction());
        EXPECT_EQ(D::ACCESS_EXPORT, window->GetItemAction()->getAccessType());
    });
    hook.answer(wxID_NO, [&](wxDialog*) {
        // Set when the second dialog arrives, so the check at the end proves that this callback
        // ran.
        sawProgress = true;
        // The result comes after the action has ended.
        EXPECT_EQ(nullptr, window->GetItemAction());
    });
    window->startItemAction(D::ACCESS_PLAY);
    // While the export runs the action blocks new ones; at its end it goes.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return hook.shown.size() == 2; }));

    // The result dialog being answered is not yet the end of the handling, so the test goes on
    // pumping events until no action is left and the window is on the screen.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemAction() == nullptr && window->IsShown(); }));
    EXPECT_TRUE(sawProgress);
    EXPECT_FALSE(progressDialogShown());
    EXPECT_FALSE(log.contains(wxLOG_Error, ""));
    // The export makes a folder named after the title inside the chosen one and keeps the
    // archive's paths below it, so data/a.bin lands in exports/<title>/data/a.bin. The title is
    // asked of the item, not assumed to be the file name.
    const std::string folder = chosen + "/" + item->getTitle() + "/";
    EXPECT_EQ("installer", QeraTest::readFile(folder + "Setup.PKG"));
    EXPECT_EQ(data, QeraTest::readFile(folder + "data/a.bin"));
    EXPECT_EQ("Start", hook.shown[1].yesLabel);
    // Close(true) cannot be vetoed, but wxWidgets deletes a top-level window only later from the
    // event loop. The pumping lets that happen before manager goes out of scope.
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// The Export command on a DVD-structured movie: the copy goes to the
// folder the user chooses, and the item list keeps the title.
TEST_F(FileActionsTest, ExportOfADvdMovieCopiesItToTheChosenFolderAndKeepsItListed) {
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Disc.velldvd",
                        {{"Version.xml", QeraTest::versionXml("MPEG2", "AC3")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Disc", "2001", "Ann Lee", "")}},
                        false);
    QeraTest::ExportDialogHook hook;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* item = window->GetItemList()->GetRowItem(0);
    // Makes sure that the package was recognised as a DVD; otherwise the rest would test the
    // export of another content type.
    ASSERT_EQ(YEX::ContentItem::CT_DVD, item->getContentType());
    window->GetItemList()->setSelectedItem(item, true);
    const std::string chosen = _dir.file("exports");
    Poco::File(chosen).createDirectories();
    hook.answer(wxID_OK, [&](wxDialog* dialog) {
        auto* folders = dynamic_cast<wxDirDialog*>(dialog);
        ASSERT_NE(nullptr, folders);
        folders->wxDirDialogBase::SetPath(wxString::FromUTF8(chosen));
    });
    // The second answer needs no callback: it only dismisses the message with the result, whose
    // text the wait below looks for.
    hook.answer(wxID_OK);
    command(window, ItemCommandTable::ID_EXPORT);
    // The export's end: its result shown, its action ended.
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        // The empty test must come first, since back() on an empty vector is undefined. Waiting
        // for the text as well as the ended action keeps the folder dialog from passing for the
        // result.
        return !hook.shown.empty() && hook.shown.back().message == "The movie has been copied to your hard drive." &&
               window->GetItemAction() == nullptr;
    }));
    // One more round of events, so that a third dialog arriving late would still be counted below.
    QeraTest::pumpEvents();
    EXPECT_EQ(2u, hook.shown.size());
    EXPECT_FALSE(log.contains(wxLOG_Error, ""));
    // cmp exits with 0 only when both files are the same byte for byte. The package is copied
    // whole, into a folder Disc of its own below the chosen one.
    EXPECT_EQ(0, QeraTest::runShell("cmp " + QeraTest::shellQuote(chosen + "/Disc/Disc.velldvd") + " " +
                                    QeraTest::shellQuote(_contentPath + "/Disc.velldvd"))
                     .exitCode);
    ASSERT_EQ(1u, window->GetItemList()->GetRowCount());
    // Compares pointers: the list must still hold the very same item object, not a new one made
    // for the same file.
    EXPECT_EQ(item, window->GetItemList()->GetRowItem(0));
    EXPECT_EQ(item, window->GetItemList()->getSelectedItem());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(FileActionsTest, DeclinedTargetDialogEndsTheExportAction) {
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Tool.zip", {{"tool.bin", "tool"}}, false);
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    window->GetItemList()->setSelectedItem(window->GetItemList()->GetRowItem(0), true);
    hook.answer(wxID_CANCEL);
    window->startItemAction(D::ACCESS_EXPORT);
    // Both conditions are needed: before the dialog has come up, a missing action could also mean
    // that the export has not started yet.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return hook.shown.size() == 1 && window->GetItemAction() == nullptr; }));
    EXPECT_TRUE(window->isNewActionAllowed(D::ACCESS_PLAY));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(FileActionsTest, SaveAsProposesThePackageNameAndCopiesItThere) {
    movie("Movie.velldvd", "Movie", "2001", "Ann Lee");
    QeraTest::ExportDialogHook hook;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* item = window->GetItemList()->GetRowItem(0);
    const std::string target = _dir.file("Saved Movie.velldvd");
    std::string proposed;
    std::string wildcard;
    hook.answer(wxID_OK, [&](wxDialog* dialog) {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        ASSERT_NE(nullptr, files);
        // As the dialog was made (the native chooser is not shown).
        proposed = files->wxFileDialogBase::GetFilename().utf8_string();
        wildcard = files->GetWildcard().utf8_string();
        EXPECT_EQ("Save As", files->GetMessage().utf8_string());
        EXPECT_TRUE(files->HasFlag(wxFD_OVERWRITE_PROMPT));
        // This path differs from the proposed name, so the comparison below shows that the copy
        // follows the user's choice and not the proposal.
        files->SetPath(wxString::FromUTF8(target));
    });
    hook.answer(wxID_OK);
    // No events are pumped between this call and the checks: both dialogs have been answered and
    // the copy is complete when it returns.
    window->SaveItemAs(item);
    EXPECT_EQ("Movie.velldvd", proposed);
    EXPECT_EQ("*.velldvd", wildcard);
    EXPECT_FALSE(log.contains(wxLOG_Error, ""));
    ASSERT_EQ(2u, hook.shown.size());
    EXPECT_EQ("Saved file to " + target, hook.shown[1].message);
    EXPECT_EQ(0, QeraTest::runShell("cmp " + QeraTest::shellQuote(target) + " " +
                                    QeraTest::shellQuote(_contentPath + "/Movie.velldvd"))
                     .exitCode);
    EXPECT_EQ(nullptr, window->GetItemAction());

    // Cancelled: nothing happens.
    hook.shown.clear();
    hook.answer(wxID_CANCEL);
    window->SaveItemAs(item);
    // Only the file dialog itself was shown: no message about a saved file follows a cancel.
    EXPECT_EQ(1u, hook.shown.size());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(FileActionsTest, DroppedFilesThatTheLibraryTakesAreImported) {
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    Poco::File(_dir.file("drop")).createDirectories();
    const std::string supported = _dir.file("drop/Film.vellmobile");
    QeraTest::pythonZip(_dir.file("work"), supported,
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Film", "2001", "Ann Lee", "")}});
    const std::string other = _dir.file("drop/notes.txt");
    QeraTest::writeFile(other, "notes");
    wxArrayString onlyOther;
    onlyOther.Add(wxString::FromUTF8(other));
    // A drop with nothing the library takes is refused as a whole and leaves nothing waiting for
    // import.
    EXPECT_FALSE(window->takeDroppedFiles(onlyOther));
    EXPECT_TRUE(window->GetImportList().empty());

    wxArrayString both = onlyOther;
    both.Add(wxString::FromUTF8(supported));
    // One usable file is enough for the drop to be accepted; the other is left out, so two dropped
    // paths give an import list of one.
    EXPECT_TRUE(window->takeDroppedFiles(both));
    ASSERT_EQ(1u, window->GetImportList().size());
    // Queued after the drop but still in time, because the closing message comes up only while
    // events are pumped.
    hook.answer(wxID_OK);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return hook.shown.size() == 1; }));
    EXPECT_EQ("Content imported to library", hook.shown[0].message);
    EXPECT_TRUE(window->GetImportList().empty());
    EXPECT_EQ(QeraTest::readFile(supported), QeraTest::readFile(_contentPath + "/Film.vellmobile"));
    EXPECT_FALSE(Poco::File(_contentPath + "/notes.txt").exists());
    // The new row is waited for separately, since the list may take up the file only after the
    // message has been answered.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemList()->GetRowCount() == 1; }));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// The words are matched without regard to case, and an unknown one falls back to Play: "Burn"
// gives ACCESS_BURN, while "copy" gives ACCESS_PLAY.
TEST_F(FileActionsTest, ActionWordsNameTheirAccessTypes) {
    const std::vector<std::pair<std::string, D::AccessType>> cases = {
        {"play", D::ACCESS_PLAY},     {"Play", D::ACCESS_PLAY},         {"PLAY", D::ACCESS_PLAY},
        {"export", D::ACCESS_EXPORT}, {"Burn", D::ACCESS_BURN},         {"DOWNLOAD", D::ACCESS_DOWNLOAD},
        {"copy", D::ACCESS_PLAY},     {"", D::ACCESS_PLAY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, VellMoviesContentList::stringToAction(wxString::FromUTF8(c.first))) << c.first;
    }
}

TEST_F(FileActionsTest, LocalFileActionStartsTheActionOfItsWordOnTheFilesItem) {
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Tool.zip", {{"tool.bin", "tool"}}, false);
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    hook.answer(wxID_CANCEL); // the export's target dialog
    // Nothing was selected by the test beforehand: the call itself finds the item of this path and
    // selects it, which the title check below confirms.
    window->localFileAction("EXPORT", wxString::FromUTF8(_contentPath + "/Tool.zip"));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return hook.shown.size() == 1; }));
    // Only the first four characters are compared, so the check holds whatever the title may carry
    // after "Tool".
    EXPECT_EQ("Tool", QeraTest::MainWindowFixture::selectedTitle(*window->GetItemList()).substr(0, 4));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetItemAction() == nullptr; }));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

// A worker that cannot start: the action deleted itself (a second delete
// by the window would be caught by the address sanitizer), the window logs
// why and takes new actions.
TEST_F(FileActionsTest, ActionsThatCannotStartAreReportedAndFreedOnce) {
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Tool.zip", {{"tool.bin", "tool"}}, false);
    QeraTest::ExportDialogHook hook;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    window->GetItemList()->setSelectedItem(window->GetItemList()->GetRowItem(0), true);
    // The switch is static and would outlast this test. Until it is turned off again the outcomes
    // are kept in bools instead of asserted, so that no failed wait can leave the test with the
    // switch still on.
    ActionProgressHelper::SimulateThreadFailureForTesting(true);

    const std::string chosen = _dir.file("exports");
    Poco::File(chosen).createDirectories();
    hook.answer(wxID_OK, [&](wxDialog* dialog) {
        static_cast<wxDirDialog*>(dialog)->wxDirDialogBase::SetPath(wxString::FromUTF8(chosen));
    });
    window->startItemAction(D::ACCESS_EXPORT);
    const bool exportRefused =
        QeraTest::pumpUntil([&] { return log.contains(wxLOG_Error, "Could not start export"); });
    const bool actionEnded = QeraTest::pumpUntil([&] { return window->GetItemAction() == nullptr; });

    Poco::File(_dir.file("drop")).createDirectories();
    const std::string dropped = _dir.file("drop/Other.zip");
    QeraTest::pythonZip(_dir.file("work"), dropped, {{"x", "x"}}, false);
    wxArrayString files;
    files.Add(wxString::FromUTF8(dropped));
    // The drop is accepted although its import cannot start: the answer tells only that the
    // library takes the file, and the failure is logged afterwards.
    EXPECT_TRUE(window->takeDroppedFiles(files));
    const bool importRefused = QeraTest::pumpUntil([&] { return log.contains(wxLOG_Error, "Could not start import"); });
    ActionProgressHelper::SimulateThreadFailureForTesting(false);
    EXPECT_TRUE(exportRefused);
    EXPECT_TRUE(actionEnded);
    EXPECT_TRUE(importRefused);
    // The refused import must also clear its entry, just as a finished one does.
    EXPECT_TRUE(window->GetImportList().empty());
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->isNewActionAllowed(D::ACCESS_PLAY));
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
