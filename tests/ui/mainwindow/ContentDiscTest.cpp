// Content discs as fixture folders handed to the window: what their meta
// files ask for, a table of discs; dialogs answered by a hook. The redeem
// step of a disc's digital copy against the fake distribution service.
#include "MainWindowFixture.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"
#include "support/ServiceLibrary.h"
#include "ui/dialogs/DialogScript.h"
#include "ui/dialogs/VPRedeemCodeDialog.h"
#include "ui/layouts/VellMoviesFrames.h"
#include "ui/export/ExportDialogHook.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"

#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include <functional>

namespace {

// Writes small disc folders of packages and .vlli meta files and hands them to a running main
// window through setContentDiscPath(), then checks what was selected, asked, started or copied.
// The first fixture answers dialogs with a hook. The second, further down, shows the real redeem
// dialogs, drives them by a script of conditions and actions, and lets a fake service judge the
// code. Answers and scripts must be in place before the disc is handed over, because dialogs can
// open and finish inside that call. Several tests expect the window to close by itself and then
// only wait for it.
class ContentDiscTest : public MainWindowFixture {
protected:
    std::string disc = _dir.file("DISC");

    void SetUp() override {
        MainWindowFixture::SetUp();
        Poco::File(disc).createDirectories();
    }

    // The package holds one small file whose content is the package's own name, so no two packages
    // of a disc are alike.
    void tool(const std::string& name) {
        QeraTest::pythonZip(_dir.file("work"), disc + "/" + name, {{"tool.bin", name}}, false);
    }
    // The values go into the XML as they are, without escaping, and extra is taken as ready-made
    // elements. Version 1 is one the player accepts; a test that wants a meta file passed over
    // raises it.
    void meta(const std::string& name, const std::string& url, const std::string& action, int version = 1,
              const std::string& extra = std::string()) {
        QeraTest::writeFile(disc + "/" + name,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaVellDVD><VersionNeeded>" +
                                std::to_string(version) + "</VersionNeeded><Action>" + action + "</Action><VellUrl>" +
                                url + "</VellUrl>" + extra + "</MetaVellDVD>");
    }
};

} // namespace

TEST_F(ContentDiscTest, OnlyTheFirstActionOfADiscStartsAndItsTitlesAreSelectedInTurn) {
    tool("First.zip");
    tool("Second.zip");
    // "play" and "export" lead to the same folder dialog for a software title, so the expectations
    // hold whichever of the two meta files is listed first.
    meta("1.vlli", "First.zip", "play", 1, "<HideApplication>1</HideApplication>");
    meta("2.vlli", "Second.zip", "export", 1, "<HideApplication>1</HideApplication>");
    // Climbs out of the disc: passed over.
    QeraTest::pythonZip(_dir.file("work"), _dir.file("Outside.zip"), {{"x", "x"}}, false);
    // The package does exist beside the disc folder, so it is the path leading out of the disc
    // that rules it out and not a missing file.
    meta("3.vlli", "../Outside.zip", "export");
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    // Turns null when the window is destroyed, which lets the wait below notice that the
    // application ended without touching a dead pointer.
    wxWeakRef<VellMoviesContentList> alive(window);
    bool folderDialog = false;
    // Cancelling the dialog is enough to end the action; the callback notes whether it was the
    // folder dialog that was shown.
    hook.answer(wxID_CANCEL, [&](wxDialog* dialog) { folderDialog = dynamic_cast<wxDirDialog*>(dialog) != nullptr; });
    window->setContentDiscPath(wxString::FromUTF8(disc));
    EXPECT_TRUE(window->IsDiscMode());
    EXPECT_TRUE(window->IsHiddenApplication());
    // Both titles were selected in turn (the meta files come in the order
    // the folder lists them); the action of the first one alone starts: the
    // play of a software title, an export, which asks for a folder. The
    // hidden application ends with that action.
    ASSERT_NE(nullptr, window->GetItemList()->getSelectedItem());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return hook.shown.size() == 1 && !alive; }));
    EXPECT_TRUE(folderDialog);
    // A few more rounds of events, in which a wrongly started second action would bring up its
    // dialog.
    for (int i = 0; i < 5; ++i) {
        QeraTest::pumpEvents();
    }
    EXPECT_EQ(1u, hook.shown.size());
    EXPECT_EQ(0u, wxTopLevelWindows.GetCount());
}

TEST_F(ContentDiscTest, DiscsWithoutAnActionSelectOrShowTheDiscCategory) {
    // The first row has a usable title with an action that starts nothing here, so the title is
    // just selected. In the second, version 8 is beyond what the player takes, so no title is left
    // to select, but the disc's category is shown all the same.
    struct Case {
        std::string name;
        std::string action;
        int version;
        std::string category;
        bool selected;
    };
    const std::vector<Case> cases = {
        {"download only", "download", 1, "/disc", true},
        {"every meta file too new", "play", 8, "/disc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeraTest::ExportDialogHook hook;
        YEX::ContentManager manager;
        WindowsClosedAtEnd closeAtEnd;
        tool("Tool.zip");
        // Each row writes the same two file names again, so the disc folder holds just this row's
        // meta file.
        meta("1.vlli", "Tool.zip", c.action, c.version);
        VellMoviesContentList* window = open(manager, 0);
        const std::string before = window->GetItemList()->GetCategory();
        window->setContentDiscPath(wxString::FromUTF8(disc));
        EXPECT_EQ(c.category.empty() ? before : c.category, window->GetItemList()->GetCategory());
        // An action could start with a delay, so events are pumped before checking that no dialog
        // came and no action exists.
        for (int i = 0; i < 5; ++i) {
            QeraTest::pumpEvents();
        }
        EXPECT_TRUE(hook.shown.empty());
        EXPECT_EQ(nullptr, window->GetItemAction());
        EXPECT_EQ(c.selected, window->GetItemList()->getSelectedItem() != nullptr);
        window->Close(true);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    }
}

TEST_F(ContentDiscTest, EmptyDiscIsReportedAndClosesTheWindow) {
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    // The message box is modal and appears inside setContentDiscPath(), so its answer has to be
    // registered first.
    hook.answer(wxID_OK);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    // An ASSERT, because the lines below read the first entry and there would be none to read.
    ASSERT_EQ(1u, hook.shown.size());
    EXPECT_EQ("No media files found at disc path: " + disc, hook.shown[0].message);
    EXPECT_EQ("Error", hook.shown[0].caption);
    // The test does not call Close here: the window has to go by itself once the message is
    // acknowledged.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(ContentDiscTest, DeclinedRedeemOfADigitalCopyDropsItsFilesAndEndsTheApplication) {
    QeraTest::pythonZip(_dir.file("work"), disc + "/Copy.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")}});
    meta("1.vlli", "Copy.vellmobile", "DigitalCopy", 1, "<DigitalCopyCode>CODE-1</DigitalCopyCode>");
    QeraTest::ExportDialogHook hook; // every dialog cancelled
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    EXPECT_FALSE(hook.shown.empty());
    // Declining must also drop the list of files waiting to be copied, or they would still be
    // pending for an import.
    EXPECT_TRUE(window->GetDigitalCopyFiles().empty());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    // The copy may reach the content folder only after the code was redeemed, so no file of that
    // name may be there.
    EXPECT_FALSE(Poco::File(_contentPath + "/Copy.vellmobile").exists());
}

TEST_F(ContentDiscTest, ADigitalCopyOnAPlayerStartedInPlaceInstallsNothingWithoutAVerifiedUpdate) {
    QeraTest::pythonZip(_dir.file("work"), disc + "/Copy.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")}});
    // Spelled in lower case here and as "DigitalCopy" in the test before: both are taken as the
    // same action.
    meta("1.vlli", "Copy.vellmobile", "digitalcopy", 1, "<DigitalCopyCode>CODE-1</DigitalCopyCode>");
    QeraTest::ExportDialogHook hook;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    // Must be set before the disc arrives, since handling the digital copy is what asks whether an
    // installation is needed.
    window->SetInstallRequired(true);
    hook.answer(wxID_OK);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    // The installation runs only through a software update that checks
    // what it installs; there is none here: one box says so, and neither
    // the update nor the redeem dialog starts.
    ASSERT_EQ(1u, hook.shown.size());
    EXPECT_EQ("Software Update", hook.shown[0].caption);
    EXPECT_EQ("The player cannot be installed from this disc: no software update that verifies the installation "
              "is available.",
              hook.shown[0].message);
    // The style also carries button flags, so only its icon bits are compared.
    EXPECT_EQ(wxICON_ERROR, hook.shown[0].style & wxICON_MASK);
    EXPECT_FALSE(log.contains(wxLOG_Info, "Software update requested"));
    // The disc stays open with its titles; nothing reached the content folder.
    EXPECT_TRUE(window->IsDiscMode());
    // Unlike after a declined redeem, the file stays on the window's list.
    EXPECT_EQ(1u, window->GetDigitalCopyFiles().size());
    EXPECT_FALSE(Poco::File(_contentPath + "/Copy.vellmobile").exists());
    for (int i = 0; i < 5; ++i) {
        QeraTest::pumpEvents();
    }
    EXPECT_EQ(1u, hook.shown.size());
    EXPECT_TRUE(window->IsShown());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

namespace {

// A disc whose digital copy is redeemed with the fake distribution service
// before its files reach the content folder: the account dialogs show for
// real and are driven by a script.
class DigitalCopyRedeemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Makes the standard paths resolve within the build tree, where the application has not
        // been installed. Both settings are global to the process, so doing this once for the
        // suite is enough.
        wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
        wxTheApp->SetAppName("QERA Player");
    }

    void SetUp() override {
        Poco::File(disc).createDirectories();
        Poco::File(lib.contentPath).createDirectories();
        // Set() returns the configuration that was active before and leaves it to the caller,
        // hence the delete. Settings thus go to a file in the test's own folder and not to those
        // of the user.
        delete wxConfigBase::Set(
            new wxFileConfig("QERA Player", "", lib.dir.file("settings.conf"), "", wxCONFIG_USE_LOCAL_FILE));
        // Over a block of the importer, so that the copy takes more than one.
        QeraTest::pythonZip(lib.dir.file("work"), disc + "/Copy.vellmobile",
                            {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                             {"movie.bin", QeraTest::randomBytes(3 * 1024 * 1024 + 17, 7)}},
                            false);
        QeraTest::writeFile(disc + "/1.vlli", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaVellDVD>"
                                              "<VersionNeeded>1</VersionNeeded><Action>DigitalCopy</Action>"
                                              "<VellUrl>Copy.vellmobile</VellUrl>"
                                              "<DigitalCopyCode>CODE-1</DigitalCopyCode></MetaVellDVD>");
    }

    // Takes the test's configuration out and deletes it while the folder of its file still exists:
    // a wxFileConfig writes pending changes when it is destroyed, and the members of the fixture
    // go only after TearDown.
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    // The window over the library, shown and ready, with the account signed in.
    VellMoviesContentList* openSignedIn() {
        auto* window = new VellMoviesContentList(nullptr, lib.manager);
        EXPECT_TRUE(QeraTest::showAndWait(window));
        EXPECT_TRUE(QeraTest::pumpUntil([&] {
            return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY && window->IsEnabled();
        }));
        lib.signIn();
        // The window has taken the sign-in's task ends before the disc comes.
        EXPECT_TRUE(QeraTest::pumpUntil([&] { return window->IsEnabled(); }));
        QeraTest::pumpEvents();
        // Forgets the requests made by signing in, so that what the service records from here on
        // comes from the disc.
        lib.service.clearCalls();
        return window;
    }

    std::vector<std::string> sentCodes() const {
        std::vector<std::string> codes;
        // Lists every code sent, in order, so that comparing with a single "CODE-1" also rules out
        // a second attempt.
        for (const auto& call : lib.service.callsTo("UnlockCode")) {
            codes.push_back(call.params.value("sCode"));
        }
        return codes;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : script.boxes) {
            texts.push_back(box.caption + ": " + box.message);
        }
        return texts;
    }

    // Takes the first text field in the dialog; at() throws when there is none instead of reading
    // past the end.
    static wxTextCtrl* codeField(wxWindow* dialog) { return QeraTest::findAll<wxTextCtrl>(dialog).at(0); }

    // The order of these members matters: disc is built from lib.dir, so lib has to be declared
    // and constructed first.
    QeraTest::ServiceLibrary lib{false};
    std::string disc = lib.dir.file("DISC");
    QeraTest::DialogScript script;
};

// The files of a folder, without the library's thumbnail cache.
std::string filesIn(const std::string& folder) {
    // ls -A lists hidden files too, so a forgotten temporary file would be seen. Names come one
    // per line with a line break at the end; for an empty folder the output is empty. grep then
    // ends with an error code, which is why only the output is used.
    return QeraTest::runShell("ls -A " + QeraTest::shellQuote(folder) + " | grep -vx vp_thumbs.db").output;
}

// cut drops the path that sha256sum prints after the sum, so that the results for two different
// files can be compared.
std::string sha256(const std::string& path) {
    return QeraTest::runShell("sha256sum " + QeraTest::shellQuote(path) + " | cut -d' ' -f1").output;
}

} // namespace

TEST_F(DigitalCopyRedeemTest, AnAcceptedCodeImportsTheDigitalCopyIntoTheContentFolder) {
    // Teaches the service the code of the disc before anything asks for it; true marks it as
    // accepted.
    lib.service.withState([](QeraFake::ServiceState& s) { s.codes["CODE-1"] = {true, "Enjoy the film"}; });
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = openSignedIn();
    // Starting from an empty library, the single row expected at the end can only be the imported
    // copy.
    ASSERT_EQ(0u, window->GetItemList()->GetRowCount());
    QeraTest::LogCapture log;
    script
        .then("the redeem dialog shows with the disc's code",
              [&] {
                  auto* redeem = script.top<VPRedeemCodeDialog>();
                  return redeem != nullptr && redeem->IsShownOnScreen();
              },
              [&] {
                  auto* redeem = script.top<VPRedeemCodeDialog>();
                  EXPECT_EQ("CODE-1", codeField(redeem)->GetValue().utf8_string());
                  QeraTest::press(QeraTest::buttonWithId(redeem, wxID_OK));
              })
        .then("the result of the copy shows",
              [&] {
                  auto* result = script.top<DigtialCopyResultDialog>();
                  return result != nullptr && result->IsShownOnScreen();
              },
              [&] {
                  auto* result = script.top<DigtialCopyResultDialog>();
                  // Cleared before the dialog ends, so that the accepted result does not ask for a
                  // desktop shortcut.
                  result->m_desktopShortcutCheckBox->SetValue(false);
                  result->EndModal(wxID_OK);
              });
    // Started before the disc is handed over: the redeem dialog keeps setContentDiscPath() from
    // returning, so the script has to run from within the dialog's event loop.
    script.start();
    window->setContentDiscPath(wxString::FromUTF8(disc));
    EXPECT_FALSE(window->IsDiscMode());
    EXPECT_EQ(sentCodes(), std::vector<std::string>{"CODE-1"});
    // The result dialog may come after setContentDiscPath() has returned, because the copy runs
    // on; events are pumped until the last step is done. On a timeout the message names the step
    // that is stuck.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return script.finished(); })) << script.stalledAt();
    const std::string copy = lib.contentPath + "/Copy.vellmobile";
    ASSERT_TRUE(Poco::File(copy).exists());
    EXPECT_EQ(sha256(disc + "/Copy.vellmobile"), sha256(copy));
    // Compares the files byte by byte; cmp ends with 0 only when they are identical.
    EXPECT_EQ(0, QeraTest::runShell("cmp " + QeraTest::shellQuote(disc + "/Copy.vellmobile") + " " +
                                    QeraTest::shellQuote(copy))
                     .exitCode);
    // No temporary file is left beside it.
    EXPECT_EQ("Copy.vellmobile\n", filesIn(lib.contentPath));
    // The library takes the copy up with its next scan.
    ASSERT_TRUE(QeraTest::pumpUntil(
        [&] {
            return window->GetItemList()->GetRowCount() == 1 &&
                   window->GetItemList()->GetRowItem(0)->localFileName() == copy;
        }));
    // The message is evaluated only when the check fails, and then there is at least one box for
    // front() to return.
    EXPECT_TRUE(script.boxes.empty()) << boxTexts().front();
    // Nothing went wrong on the way: no error reached the log (which the
    // application would show in a window of its own).
    for (const auto& record : log.records) {
        // wxWidgets numbers its log levels from the most severe upwards, with fatal errors at 0
        // and errors at 1, so "greater" allows warnings and milder records but neither kind of
        // error.
        EXPECT_GT(record.level, wxLOG_Error) << record.text;
    }
    EXPECT_TRUE(window->GetDigitalCopyFiles().empty());
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
    // Deleted at once and not by way of Close(): the window must be gone before the library it
    // shows, a member of the fixture, is destroyed.
    delete window;
}

TEST_F(DigitalCopyRedeemTest, ARefusedCodeImportsNothingAndTheDeclinedDialogEndsTheApplication) {
    // Both rows end with the redeem dialog cancelled; they differ in how the service turns the
    // code down and so in the box that appears. The text "Unknown code" of the negative answer
    // does not appear in it, while the text of the fault does.
    struct Case {
        std::string name;
        std::function<void(QeraFake::FakeDistributionService&)> service;
        std::string box; // what the dialog shows for the service's answer
    };
    const std::vector<Case> cases = {
        // A negative answer asks for another account; its text is not shown.
        {"a negative answer",
         [](QeraFake::FakeDistributionService& service) {
             service.withState([](QeraFake::ServiceState& s) { s.codes["CODE-1"] = {false, "Unknown code"}; });
         },
         "Information: An account is required to use this code\n\nDo you wish to create a new account or sign in "
         "to an existing one?"},
        {"a fault of the service",
         [](QeraFake::FakeDistributionService& service) {
             service.failAction("UnlockCode", "This code has been used already");
         },
         "Error: This code has been used already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.service(lib.service);
        // The script belongs to the fixture and serves both rows, so the boxes of the first must
        // not count for the second.
        script.boxes.clear();
        script.answer(wxID_CANCEL); // the account question, when it comes
        WindowsClosedAtEnd closeAtEnd;
        VellMoviesContentList* window = openSignedIn();
        bool closed = false;
        // Destroy events of child windows travel up to the parent as well, so only the event of
        // the window itself sets the flag, and it then stays set. Skip() lets the other handlers
        // of the event have it too.
        window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
            closed = closed || event.GetEventObject() == window;
            event.Skip();
        });
        script
            .then("the redeem dialog shows",
                  [&] {
                      auto* redeem = script.top<VPRedeemCodeDialog>();
                      return redeem != nullptr && redeem->IsShownOnScreen();
                  },
                  [&] { QeraTest::press(QeraTest::buttonWithId(script.top<VPRedeemCodeDialog>(), wxID_OK)); })
            .then("the answer is shown and the dialog is usable again",
                  [&] {
                      auto* redeem = script.top<VPRedeemCodeDialog>();
                      // Waits for the code field as well as for the box: it is enabled again only
                      // when the dialog has finished with the answer, and Cancel should not be
                      // pressed before.
                      return !script.boxes.empty() && redeem != nullptr && codeField(redeem)->IsEnabled();
                  },
                  [&] { QeraTest::press(QeraTest::buttonWithId(script.top<VPRedeemCodeDialog>(), wxID_CANCEL)); });
        script.start();
        window->setContentDiscPath(wxString::FromUTF8(disc));
        // Checked without pumping: both steps, sending the code and cancelling, happen inside the
        // dialog that setContentDiscPath() waits for.
        EXPECT_TRUE(script.finished()) << script.stalledAt();
        EXPECT_EQ(sentCodes(), std::vector<std::string>{"CODE-1"});
        // The whole list is compared, so a second box would fail the check as much as a wrong
        // text.
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
        // The declined dialog ends the application, so the window is expected to be destroyed
        // without a Close from here. This also has to happen before the round ends, because the
        // handler above refers to a local variable.
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return closed; }));
        EXPECT_EQ("", filesIn(lib.contentPath));
        // Whatever the library does next, no copy follows.
        EXPECT_TRUE(lib.update().empty());
        QeraTest::pumpEvents();
        EXPECT_EQ("", filesIn(lib.contentPath));
        lib.service.failAction("UnlockCode", "");
    }
}
