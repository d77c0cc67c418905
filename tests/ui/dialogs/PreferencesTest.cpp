// The preferences editor on this desktop, which applies as the user goes:
// the pages it is built with, the General page's settings and its moves of
// the content folder over real folders (a rename keeps the inode; onto
// another file system the importer copies; a failed move keeps every
// file), and the Network page,
// whose changes reach the network settings at once and whose password goes
// only to the desktop's keyring (gnome-keyring on the test's private bus).
#include "ClippedControls.h"
#include "DialogFixture.h"

#include "ui/dialogs/VPPrefPanelAdvanced.h"
#include "ui/dialogs/VPPrefPanelGeneral.h"
#include "ui/export/ActionProgressHelper.h"
#include "ui/dialogs/VPPrefPanelNetwork.h"
#include "ui/dialogs/VPPreferencesPages.h"

#include "library/ContentManager.h"
#include "library/ContentSubscription.h"
#include "library/WebCache.h"
#include "library/database/Preferences.h"
#include "net/NetworkSettings.h"
#include "platform/desktop/SecretServiceCredentialStore.h"
#include "support/BackgroundProcess.h"
#include "support/TinyproxyServer.h"
#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"
#include "support/desktop/LogCapture.h"

#include <Poco/Mutex.h>
#include <Poco/TemporaryFile.h>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/fileconf.h>
#include <wx/filepicker.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;

namespace {

// Gives each case a settings file of its own, a proxy-free process and an editor wired to the test
// library. The editor has to be destroyed before the library, the settings object and the fixture
// go, because it writes settings as it closes and its callback uses the fixture.
class PreferencesTest : public DialogFixture {
protected:
    void SetUp() override {
        _configPath = _dir.file("QERA Player");
        // wxConfigBase::Set returns the settings object it replaces, and the caller owns that one,
        // so it is deleted here. Only the local file in the temporary folder is used, which is the
        // file that stored() reads back.
        delete wxConfigBase::Set(new wxFileConfig("QERA Player", wxEmptyString, wxString::FromUTF8(_configPath),
                                                  wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        noProxy();
    }
    // The process-wide settings without a proxy, before and after each case:
    // the later cases of this program talk to the service directly.
    static void noProxy() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        // The mutex is not recursive, so a caller must not already hold it. The lock covers all
        // the assignments, so another thread that takes the mutex sees the old settings or the new
        // ones, not a mixture.
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.useProxy = false;
        settings.proxyHost.clear();
        // The keyring case never touches the port and expects 8080 in the stored file, so the two
        // numbers have to change together.
        settings.proxyPort = 8080;
        settings.proxyLogin.clear();
        settings.proxyPassword.clear();
    }
    void TearDown() override {
        // The order matters: closing the editor stores settings, so the settings object must still
        // be installed. The proxy is reset last, after anything the closing editor may have
        // applied.
        _editor.reset();
        DialogFixture::TearDown();
        delete wxConfigBase::Set(nullptr);
        noProxy();
    }

    // Without a store the credentials stay null, so only the keyring case brings a keyring into
    // play. The callback captures this fixture, so an editor made from the context must not
    // outlive it.
    PreferencesContext context(std::shared_ptr<QeraPlatform::CredentialStore> store = nullptr) {
        PreferencesContext c;
        c.manager = &lib.manager;
        // Stands in for the window's part of a move: it notes the folder and then points the
        // engine at it. Cases can therefore check both how often and in what order the page
        // activated folders, and where the engine ended up.
        c.activate = [this](const wxString& folder) {
            activated.push_back(folder.utf8_string());
            lib.manager.setContentPath(folder.utf8_string());
        };
        c.credentials = std::move(store);
        return c;
    }

    // Shows a new editor and returns its book of pages.
    wxBookCtrlBase* show(const PreferencesContext& c, bool advanced) {
        _editor.reset(CreatePreferencesEditor(c, advanced));
        _editor->Show(nullptr);
        wxBookCtrlBase* book = nullptr;
        pumpUntil([&] {
            for (wxWindow* top : wxTopLevelWindows) {
                std::vector<wxBookCtrlBase*> books = findAll<wxBookCtrlBase>(top);
                if (!books.empty() && top->IsShownOnScreen()) {
                    book = books[0];
                }
            }
            return book != nullptr;
        });
        return book;
    }

    static std::vector<std::string> pageNames(wxBookCtrlBase* book) {
        std::vector<std::string> names;
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            names.push_back(book->GetPageText(i).utf8_string());
        }
        return names;
    }

    // Searches the whole book after each selection, so a control that appears only once its page
    // is selected is found too. The selection stays where the search ended, and the result is null
    // when no page holds a T.
    template <class T> T* page(wxBookCtrlBase* book) {
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            book->SetSelection(i);
            pumpEvents();
            std::vector<T*> found = findAll<T>(book);
            if (!found.empty()) {
                return found[0];
            }
        }
        return nullptr;
    }

    // Opens the file afresh, so it sees what is on disk and not changes the global settings object
    // still holds in memory; flush that object or close the editor first. "<absent>" tells a
    // missing key from one stored as empty text.
    std::string stored(const std::string& key) const {
        wxFileConfig file("QERA Player", wxEmptyString, wxString::FromUTF8(_configPath), wxEmptyString,
                          wxCONFIG_USE_LOCAL_FILE);
        wxString value;
        return file.Read(wxString::FromUTF8(key), &value) ? value.utf8_string() : std::string("<absent>");
    }

    // SetValue on a check box sends no event, so the event a user's click would cause is built and
    // processed by hand. Processing is synchronous: the page's handler has run by the time this
    // returns.
    static void click(wxCheckBox* box, bool value) {
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(value ? 1 : 0);
        box->ProcessWindowEvent(event);
    }

    TempDir _dir;
    std::string _configPath;
    std::unique_ptr<wxPreferencesEditor> _editor;
    // The folders passed to the activate callback, oldest first. Cases clear it between steps to
    // count only the activations of the next one.
    std::vector<std::string> activated;
};

// Identifies a file across a move: a rename within a file system keeps the number, a copy gets a
// new one. 0 means that stat failed, so a missing file does not compare equal to one that was
// there before.
ino_t inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST_F(PreferencesTest, AnAccountWithoutSubscriptionsGetsGeneralAndNetworkAndAdvancedOnlyWithShift) {
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    EXPECT_EQ((std::vector<std::string>{"General", "Network"}), pageNames(book));
    book = show(context(), true);
    ASSERT_NE(nullptr, book);
    EXPECT_EQ((std::vector<std::string>{"General", "Network", "Advanced"}), pageNames(book));
}

TEST_F(PreferencesTest, SubscriptionRowsShowDatesFromTheEnginesMicrosecondTimestamps) {
    YEX::ContentSubscription active;
    active.title = "Films";
    active.description = "All films";
    active.active = true;
    active.currency = "EUR";
    // 2021-03-04 12:00 UTC, as the engine keeps it: microseconds.
    const time_t seconds = 1614859200;
    // Poco::Timestamp counts microseconds, so 1614859200 becomes 1614859200000000. A row that took
    // this number for seconds would show a date far in the future.
    active.nextBillingDate = Poco::Timestamp::fromEpochTime(seconds);
    active.cancelationDate = Poco::Timestamp::fromEpochTime(seconds + 86400);
    // The expected texts come from the same toolkit call and time zone as the running desktop, so
    // the case does not depend on the locale's date format.
    const wxString billing = wxDateTime(seconds).FormatDate();
    const wxString cancel = wxDateTime(static_cast<time_t>(seconds + 86400)).FormatDate();

    YEX::ContentSubscription free = active;
    free.chargeForNextBillingDate = 0;
    YEX::ContentSubscription paid = active;
    paid.chargeForNextBillingDate = 12;
    // A copy of the paid one, so it still carries both dates and a charge of 12. Its row must
    // nevertheless show "Inactive" and two empty cells, which proves that the active flag decides
    // and not the absence of data.
    YEX::ContentSubscription ended = paid;
    ended.active = false;

    EXPECT_EQ((std::vector<wxString>{"Films", "All films", cancel, billing, ""}), SubscriptionRow(free));
    EXPECT_EQ((std::vector<wxString>{"Films", "All films", cancel, billing, "12.00 EUR"}), SubscriptionRow(paid));
    EXPECT_EQ((std::vector<wxString>{"Films", "All films", "Inactive", "", ""}), SubscriptionRow(ended));
    // The year of the date, not one near 1970 or far in the future.
    EXPECT_TRUE(billing.Contains("21")) << billing;
}

TEST_F(PreferencesTest, TheGeneralPageAppliesEachSwitchAtOnce) {
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    auto* general = page<VPPrefPanelGeneral>(book);
    ASSERT_NE(nullptr, general);
    std::vector<wxCheckBox*> boxes = findAll<wxCheckBox>(general);
    ASSERT_EQ(2u, boxes.size());
    // A missing preference shows usage data collected.
    EXPECT_TRUE(boxes[1]->GetValue());
    EXPECT_EQ(lib.manager.getRecommendationsEnabled(), boxes[0]->GetValue());
    // Takes the opposite of the current state, so the click is a real change whichever way the
    // preference starts.
    const bool recommendations = !boxes[0]->GetValue();
    click(boxes[0], recommendations);
    EXPECT_EQ(recommendations, lib.manager.getRecommendationsEnabled());
    // The page writes to the settings object in memory; without this flush, stored() would read
    // the file as it was before the click.
    ASSERT_TRUE(wxConfigBase::Get()->Flush());
    EXPECT_EQ(recommendations ? "1" : "0", stored("RecommendationsEnabled"));
    click(boxes[1], false);
    // The preference is the negative of the box: unchecked stores 1 (collection disabled), checked
    // stores 0.
    EXPECT_EQ(1, lib.manager.preferences()->readInt("DisableUsageData"));
    click(boxes[1], true);
    EXPECT_EQ(0, lib.manager.preferences()->readInt("DisableUsageData"));
}

TEST_F(PreferencesTest, TheContentFolderMovesIntoAnEmptyFolderByRenameOrThroughTheImporterAcrossFileSystems) {
    const std::string old = lib.contentPath;
    // The dot file is there because a move that lists only visible files would leave it behind
    // unnoticed.
    ASSERT_EQ(0, runShell("mkdir -p '" + old + "' && printf a > '" + old + "/a.mp4' && printf b > '" + old +
                          "/.hidden'").exitCode);
    // Taken from inside the folder, so the output holds bare file names. The same text from
    // another folder then means the same names with the same bytes.
    const std::string sums = runShell("cd '" + old + "' && sha256sum a.mp4 .hidden").output;
    const ino_t before = inode(old + "/a.mp4");
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    auto* general = page<VPPrefPanelGeneral>(book);
    ASSERT_NE(nullptr, general);

    // The same folder: accepted, nothing happens.
    EXPECT_TRUE(general->UpdateContentPath(wxString::FromUTF8(old)));
    EXPECT_TRUE(general->UpdateContentPath(wxString::FromUTF8(old + "/")));
    EXPECT_TRUE(activated.empty());

    // A folder with only a hidden entry is not empty.
    const std::string taken = _dir.file("taken");
    ASSERT_EQ(0, runShell("mkdir '" + taken + "' && touch '" + taken + "/.x'").exitCode);
    {
        wxLogNull quiet;
        EXPECT_FALSE(general->UpdateContentPath(wxString::FromUTF8(taken)));
    }

    // Another file system (the tmpfs of /dev/shm), where no rename can move
    // a file: a move that cannot start, and one that fails in the importer
    // (a sparse file larger than the tmpfs can hold), keep every file where
    // it was and the engine on the old folder.
    ASSERT_NE(0u, inode("/dev/shm"));
    // Poco only picks a unique name here and creates nothing, so each move starts with a
    // destination that does not exist. The object removes whatever is at that path when it goes
    // out of scope.
    Poco::TemporaryFile shm("/dev/shm");
    const std::string elsewhere = shm.path();
    struct Failure {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
        // The expected result of UpdateContentPath: false when the move could not begin, true when
        // it began, even if it fails afterwards. The outcome of a begun move is known only once
        // IsMoving turns false.
        bool started;
    };
    const std::string big = old + "/big.bin";
    const Failure failures[] = {
        {"the move cannot start", [] { ActionProgressHelper::SimulateThreadFailureForTesting(true); },
         [] { ActionProgressHelper::SimulateThreadFailureForTesting(false); }, false},
        {"the tmpfs is too small", [&] { ASSERT_EQ(0, runShell("truncate -s 15T '" + big + "'").exitCode); },
         [&] { ::unlink(big.c_str()); }, true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        activated.clear();
        script.boxes.clear();
        f.arrange();
        {
            wxLogNull quiet;
            EXPECT_EQ(f.started, general->UpdateContentPath(wxString::FromUTF8(elsewhere)));
            EXPECT_TRUE(pumpUntil([&] { return !general->IsMoving(); }));
        }
        // Undone before the checks, so the second round can start its thread and the large file is
        // gone before the successful moves below.
        f.undo();
        EXPECT_EQ(sums, runShell("cd '" + old + "' && sha256sum a.mp4 .hidden").output);
        EXPECT_EQ(before, inode(old + "/a.mp4"));
        // Exactly one activation, with the old folder, in both rounds: after a failure the page
        // points the engine back to where the files still are. Choosing the same folder, by
        // contrast, activated nothing.
        EXPECT_EQ(std::vector<std::string>{old}, activated);
        EXPECT_EQ(old, lib.manager.getContentPath());
        EXPECT_EQ(old, general->GetCurrentContentPath().utf8_string());
        EXPECT_EQ("", runShell("ls -A '" + elsewhere + "'").output);
        // Clears the destination so that the next round, and the successful copy at the end, again
        // start from a path that does not exist.
        runShell("rm -rf '" + elsewhere + "'");
    }

    // A new folder: created, the files renamed into it (same inode, same
    // bytes), and the engine pointed at it.
    const std::string fresh = _dir.file("fresh");
    activated.clear();
    // Renames finish within the call, so the results are checked straight away without pumping
    // events, unlike the copies to the tmpfs.
    EXPECT_TRUE(general->UpdateContentPath(wxString::FromUTF8(fresh)));
    EXPECT_EQ(before, inode(fresh + "/a.mp4"));
    EXPECT_EQ(sums, runShell("cd '" + fresh + "' && sha256sum a.mp4 .hidden").output);
    EXPECT_EQ(std::vector<std::string>{fresh}, activated);
    EXPECT_EQ(fresh, lib.manager.getContentPath());
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(fresh + "/access.txt")));

    // Onto the tmpfs: the importer copies every file (new inodes, the same
    // bytes), deletes the sources once all have arrived, and then the
    // engine follows.
    activated.clear();
    script.boxes.clear();
    EXPECT_TRUE(general->UpdateContentPath(wxString::FromUTF8(elsewhere)));
    // The call returns while the copy is still under way. The page reaches its final state only as
    // events are pumped, so the checks on folders and files have to follow the wait.
    EXPECT_TRUE(general->IsMoving());
    ASSERT_TRUE(pumpUntil([&] { return !general->IsMoving(); }));
    EXPECT_EQ(std::vector<std::string>{elsewhere}, activated);
    EXPECT_EQ(elsewhere, lib.manager.getContentPath());
    EXPECT_EQ(elsewhere, general->GetCurrentContentPath().utf8_string());
    EXPECT_EQ(sums, runShell("cd '" + elsewhere + "' && sha256sum a.mp4 .hidden").output);
    EXPECT_EQ("", runShell("ls -A '" + fresh + "'").output);
    // Exactly one message for the whole move; the boxes were cleared just before it, so those from
    // the failed rounds do not count.
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("Content moved to folder", script.boxes[0].message);
}

TEST_F(PreferencesTest, AContentFolderOfEmptyFilesMovesAcrossFileSystemsAndThePageLeavesItsMovingState) {
    const std::string old = lib.contentPath;
    // Both files have zero length, so the copy has no bytes to report in total. A move that
    // recognised its end only by bytes copied would have nothing to go by and could stay in its
    // moving state.
    ASSERT_EQ(0, runShell("mkdir -p '" + old + "' && : > '" + old + "/a.mp4' && : > '" + old + "/b.vellmovie'").exitCode);
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    auto* general = page<VPPrefPanelGeneral>(book);
    ASSERT_NE(nullptr, general);
    Poco::TemporaryFile shm("/dev/shm");
    const std::string elsewhere = shm.path();
    EXPECT_TRUE(general->UpdateContentPath(wxString::FromUTF8(elsewhere)));
    ASSERT_TRUE(pumpUntil([&] { return !general->IsMoving(); }));
    EXPECT_EQ(std::vector<std::string>{elsewhere}, activated);
    EXPECT_EQ(elsewhere, lib.manager.getContentPath());
    EXPECT_EQ("a.mp4\nb.vellmovie\n", runShell("ls -A '" + elsewhere + "'").output);
    EXPECT_EQ("", runShell("ls -A '" + old + "'").output);
}

TEST_F(PreferencesTest, ATypedContentFolderMovesOnlyOnceConfirmed) {
    const std::string old = lib.contentPath;
    ASSERT_EQ(0, runShell("mkdir -p '" + old + "' && printf a > '" + old + "/a.mp4'").exitCode);
    const ino_t before = inode(old + "/a.mp4");
    const std::string entered = _dir.file("entered"), left = _dir.file("left"), chosen = _dir.file("chosen");
    ASSERT_EQ(0, runShell("mkdir '" + entered + "' '" + left + "' '" + chosen + "'").exitCode);
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    auto* general = page<VPPrefPanelGeneral>(book);
    ASSERT_NE(nullptr, general);
    auto* picker = findAll<wxDirPickerCtrl>(general).at(0);
    wxTextCtrl* text = picker->GetTextCtrl();
    ASSERT_NE(nullptr, text);
    // This box serves only as another place for the focus to go when the text field has to lose
    // it.
    wxCheckBox* elsewhere = findAll<wxCheckBox>(general).at(0);
    LogCapture log;
    wxUIActionSimulator keyboard;

    // Typed key by key: each existing parent on the way names a folder, and
    // nothing moves until Enter.
    text->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return text->HasFocus(); }));
    // ChangeValue, unlike SetValue, sends no change event, so emptying the field does not look
    // like input from the user.
    text->ChangeValue("");
    // The simulator sends real key strokes to whichever window has the focus, which is why the
    // focus was waited for first. They arrive asynchronously, so the full text is waited for as
    // well.
    keyboard.Text(entered.c_str());
    ASSERT_TRUE(pumpUntil([&] { return text->GetValue().utf8_string() == entered; }));
    EXPECT_TRUE(activated.empty());
    // The streamed part is evaluated only when the expectation fails, so at(0) is not reached
    // while the list is empty.
    EXPECT_TRUE(log.records.empty()) << log.records.at(0).text;
    EXPECT_EQ(before, inode(old + "/a.mp4"));
    keyboard.Char(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return !activated.empty(); }));
    EXPECT_EQ(std::vector<std::string>{entered}, activated);
    EXPECT_EQ(before, inode(entered + "/a.mp4"));

    // Leaving the field confirms it too.
    text->ChangeValue("");
    keyboard.Text(left.c_str());
    ASSERT_TRUE(pumpUntil([&] { return text->GetValue().utf8_string() == left; }));
    // Still the one activation from Enter: typing the second path has moved nothing yet.
    EXPECT_EQ(1u, activated.size());
    elsewhere->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return activated.size() == 2; }));
    EXPECT_EQ(left, activated.back());

    // The chooser's result moves at once.
    wxFileDirPickerEvent choice(wxEVT_DIRPICKER_CHANGED, picker, picker->GetId(), wxString::FromUTF8(chosen));
    // The handler runs inside ProcessEvent, so the move by rename is complete on the next line and
    // no events need pumping.
    picker->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ((std::vector<std::string>{entered, left, chosen}), activated);
    EXPECT_EQ(before, inode(chosen + "/a.mp4"));
    EXPECT_TRUE(log.records.empty());
}

TEST_F(PreferencesTest, NetworkChangesApplyAtOnceAndThePasswordGoesOnlyToTheKeyring) {
    BackgroundProcess keyring;
    // The keyring is started before the store is created. It is also declared before the store, so
    // this function's reference to the store is released before the keyring process object is
    // destroyed.
    startKeyring(keyring, _dir.path());
    // The store outlives the editor, as the window's does: its requests
    // finish after the page has gone.
    auto store = std::make_shared<QeraPlatform::SecretServiceCredentialStore>();
    wxBookCtrlBase* book = show(context(store), false);
    ASSERT_NE(nullptr, book);
    auto* network = page<VPPrefPanelNetwork>(book);
    ASSERT_NE(nullptr, network);
    std::vector<wxTextCtrl*> fields = findAll<wxTextCtrl>(network);
    ASSERT_EQ(3u, fields.size()); // host, login, password
    wxSpinCtrl* port = findAll<wxSpinCtrl>(network).at(0);
    wxCheckBox* use = findAll<wxCheckBox>(network).at(0);
    EXPECT_FALSE(fields[0]->IsEnabled());
    EXPECT_FALSE(port->IsEnabled());

    click(use, true);
    EXPECT_TRUE(fields[0]->IsEnabled() && fields[1]->IsEnabled() && fields[2]->IsEnabled() && port->IsEnabled());
    fields[0]->SetValue("127.0.0.1"); // sends its change event, as typing does
    fields[1]->SetValue("bob");
    const std::string secret = "s3cret pass";
    fields[2]->SetValue(wxString::FromUTF8(secret));
    {
        // The block bounds the lock. The mutex has to be free again before the editor closes,
        // since code that takes it there would otherwise wait for this very thread.
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        EXPECT_TRUE(settings.useProxy);
        EXPECT_EQ("127.0.0.1", settings.proxyHost);
        EXPECT_EQ("bob", settings.proxyLogin);
        EXPECT_EQ(secret, settings.proxyPassword);
    }

    // Closing the editor stores the rest.
    _editor.reset();
    pumpUntil([] { return wxTopLevelWindows.empty(); });
    EXPECT_EQ("1", stored("UseProxy"));
    EXPECT_EQ("127.0.0.1", stored("ProxyHost"));
    EXPECT_EQ("8080", stored("ProxyPort"));
    EXPECT_EQ("bob", stored("ProxyLogin"));
    CommandResult lookup;
    // Saving to the keyring may finish after the editor has closed, so the lookup is repeated
    // until the password appears or the wait runs out. The last output is kept for the failure
    // message.
    EXPECT_TRUE(waitUntil([&] {
        lookup = runShell("secret-tool lookup service 'QERA Player proxy' account bob");
        return lookup.output == secret;
    })) << lookup.output;
    const std::string home = std::getenv("HOME");
    const CommandResult grep =
        runShell("grep -rlF " + shellQuote(secret) + " " + shellQuote(home) + " " + shellQuote(_dir.path()));
    // grep exits with 0 for a match, 1 for none and 2 for an error. Requiring exactly 1 means that
    // a search which could not read something does not pass as a clean result. The search includes
    // the folder the keyring was given.
    EXPECT_EQ(1, grep.exitCode) << "found in: " << grep.output;
}

// Each page shows its controls whole at the editor's size: the port field's
// buttons were cut (GTK warned of a size below zero).
TEST_F(PreferencesTest, EveryPageShowsItsControlsWhole) {
    wxBookCtrlBase* book = show(context(), true);
    ASSERT_NE(nullptr, book);
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        SCOPED_TRACE(book->GetPageText(i).utf8_string());
        book->SetSelection(i);
        wxWindow* shownPage = book->GetPage(i);
        // Controls are measured only once their page is on screen, because the layout may not have
        // its final size before that.
        ASSERT_TRUE(pumpUntil([&] { return shownPage->IsShownOnScreen(); }));
        // Comparing with an empty list, and not just testing for emptiness, makes a failure print
        // the entries for the clipped controls.
        EXPECT_EQ(std::vector<std::string>(), clippedControls(shownPage));
    }
}

// The page's values reach the engine's next request: tinyproxy, which asks
// for Basic authentication, passes the sign-in request on to the service
// with the login and password typed, and stops passing requests on once the
// password is changed.
TEST_F(PreferencesTest, TheEnginesNextRequestGoesThroughTheProxyOfThePage) {
    if (!TinyproxyServer::available()) {
        GTEST_SKIP() << "no tinyproxy";
    }
    TinyproxyServer proxy(_dir.path(), "bob", "goodpass");
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    auto* network = page<VPPrefPanelNetwork>(book);
    ASSERT_NE(nullptr, network);
    std::vector<wxTextCtrl*> fields = findAll<wxTextCtrl>(network);
    ASSERT_EQ(3u, fields.size());
    wxSpinCtrl* port = findAll<wxSpinCtrl>(network).at(0);
    click(findAll<wxCheckBox>(network).at(0), true);
    fields[0]->SetValue("127.0.0.1");
    port->SetValue(proxy.port());
    // Setting a spin control's value from code sends no wxEVT_SPINCTRL, so the event is made by
    // hand with the port as its position. Without it the page would not hear of the new port.
    wxSpinEvent spun(wxEVT_SPINCTRL, port->GetId());
    spun.SetEventObject(port);
    spun.SetPosition(proxy.port());
    port->ProcessWindowEvent(spun);
    fields[1]->SetValue("bob");
    fields[2]->SetValue("goodpass");

    // Reads the log anew on every call and counts the occurrences so far. Counts taken at two
    // moments can therefore be compared to see what happened in between.
    auto count = [&](const std::string& what) {
        const std::string log = proxy.log();
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // Clears the recorder first, so the events of an earlier sign-in cannot end the wait. It waits
    // for success or failure alike, because the second call is expected to be refused by the
    // proxy.
    auto signIn = [&] {
        lib.recorder.clear();
        lib.manager.login(ServiceLibrary::EMAIL, ServiceLibrary::PASSWORD);
        EXPECT_TRUE(waitUntil([&] { return !lib.recorder.events("finished:ContentAccountUpdateTask").empty() ||
                                           !lib.recorder.events("failed:ContentAccountUpdateTask").empty(); }));
    };
    signIn();
    EXPECT_EQ(lib.recorder.events("failed:"), std::vector<std::string>()) << proxy.log();
    // The accepted sign-in updates the library through the proxy too.
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask")) << proxy.log();
    // The counts below serve as a baseline, so the library update has to be over first. A
    // connection still being opened for it would later look like one let through with the wrong
    // password.
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
    const int requests = count("Request (file descriptor");
    const int passedOn = count("Established connection");
    EXPECT_GE(requests, 1) << proxy.log();
    EXPECT_GE(passedOn, 1) << proxy.log();

    fields[2]->SetValue("badpass");
    signIn();
    // More requests have reached the proxy, yet the number of established connections is
    // unchanged: the engine still uses the proxy with the new password, and the proxy turns it
    // away.
    EXPECT_GT(count("Request (file descriptor"), requests) << proxy.log();
    EXPECT_EQ(passedOn, count("Established connection")) << proxy.log();
}

TEST_F(PreferencesTest, TheSubscriptionsPageListsTheAccountsSubscriptionsFromTheService) {
    lib.service.withState([](ServiceState& s) {
        // The first record carries every value the page shows; the second has no dates, charge or
        // currency. The service gives the charge in hundredths, so "1200" has to appear as "12.00
        // EUR".
        s.lists["stSubscription"] = {
            SoapNode("stSubscription")
                .add("ID", "7").add("Title", "Films").add("Description", "All films")
                .add("NextBillingDate", "2021-03-04T12:00:00").add("ChargeForNextBillingDate", "1200")
                .add("Currency", "EUR").add("CancelationDate", "2021-03-05T12:00:00").add("Status", "active")
                .add("Active", "true"),
            SoapNode("stSubscription")
                .add("ID", "8").add("Title", "Series").add("Description", "Old plan").add("Active", "false")};
    });
    // The sign-in has to come before the editor is shown: the Subscriptions page exists only for
    // an account that has subscriptions, as the first case shows with its two pages.
    lib.signIn();
    ASSERT_EQ(2u, lib.manager.getSubscriptions().size());
    wxBookCtrlBase* book = show(context(), false);
    ASSERT_NE(nullptr, book);
    EXPECT_EQ((std::vector<std::string>{"General", "Network", "Subscriptions"}), pageNames(book));
    auto* list = page<wxDataViewListCtrl>(book);
    ASSERT_NE(nullptr, list);
    std::vector<std::string> cells;
    // Flattens the table row by row, so two rows of five columns give ten texts: the first five
    // belong to "Films", the rest to "Series".
    for (int row = 0; row < list->GetItemCount(); ++row) {
        for (unsigned column = 0; column < list->GetColumnCount(); ++column) {
            cells.push_back(list->GetTextValue(static_cast<unsigned>(row), column).utf8_string());
        }
    }
    // The dates of the service's records as the toolkit writes those days.
    const wxString billing = wxDateTime(static_cast<time_t>(1614859200)).FormatDate();
    const wxString cancel = wxDateTime(static_cast<time_t>(1614859200 + 86400)).FormatDate();
    EXPECT_EQ(cells, (std::vector<std::string>{"Films", "All films", cancel.utf8_string(), billing.utf8_string(),
                                               "12.00 EUR", "Series", "Old plan", "Inactive", "", ""}));
}

TEST_F(PreferencesTest, ResetImageCacheEmptiesTheWebCache) {
    const std::string picture = _dir.file("cover.png");
    writeFile(picture, "not really a picture");
    YEX::WebCache* cache = lib.manager.webCache();
    const std::string url = cache->localFileURL(picture);
    // Requesting the file through the cache is what creates its entry; without it there would be
    // nothing for the button to clear.
    ASSERT_FALSE(cache->requestData(url).empty());
    ASSERT_FALSE(cache->getCacheEntry(url).empty());
    // Counts the rows through a separate sqlite3 process, independently of the cache's own view.
    // The timeout makes it wait for a lock held by the program instead of failing at once.
    const std::string count =
        "sqlite3 -cmd '.timeout " + std::to_string(HANG_GUARD_MS) + "' " + shellQuote(cache->databasePath()) + " 'SELECT COUNT(*) FROM Entries'";
    EXPECT_EQ("1\n", runShell(count).output);
    wxBookCtrlBase* book = show(context(), true);
    ASSERT_NE(nullptr, book);
    auto* advanced = page<VPPrefPanelAdvanced>(book);
    ASSERT_NE(nullptr, advanced);
    std::vector<wxButton*> buttons = findAll<wxButton>(advanced);
    ASSERT_EQ(1u, buttons.size());
    press(buttons[0]);
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("The web cache has been cleared.", script.boxes[0].message);
    // Checked both through the cache and in its database, so neither a stale entry in memory nor
    // rows left in the file would go unnoticed.
    EXPECT_TRUE(cache->getCacheEntry(url).empty());
    EXPECT_EQ("0\n", runShell(count).output);
}
