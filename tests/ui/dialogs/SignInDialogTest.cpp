// The sign-in dialog against the fake distribution service in a real X
// server: what reaches the service and what is stored, refusals, the
// service-version check, the Caps Lock warning and the password reset.
#include "ClippedControls.h"
#include "DialogFixture.h"
#include "ShownText.h"

#include "ui/dialogs/VPSignInDialog.h"
#include "ui/dialogs/VPWebDialog.h"

#include "support/SavedNetworkSettings.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"
#include "support/desktop/WindowManager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/popupwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;

namespace {

class SignInDialogTest : public DialogFixture {};

// Clicks the button through the X server.
void clickWithPointer(wxButton* button) {
    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    sim.MouseClick();
}

// Whether the files under the folder hold the text anywhere (grep -r over
// every file, binary ones included).
bool folderHolds(const std::string& folder, const std::string& text) {
    return runShell("grep -rqaF -- " + shellQuote(text) + " " + shellQuote(folder)).exitCode == 0;
}

} // namespace

TEST_F(SignInDialogTest, AUTF8PasswordReachesTheServiceWholeAndIsStoredOnlyEnciphered) {
    // Outside ASCII, with blanks at both ends: nothing is trimmed.
    const std::string password = " Grüße, 密码 ✓ ";
    lib.service.withState([&](ServiceState& s) { s.accounts[ServiceLibrary::EMAIL] = password; });
    int result = 0;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        std::vector<wxTextCtrl*> fields = textFields(&dialog);
        ASSERT_EQ(2u, fields.size());
        script
            .then("the dialog shows with an empty e-mail field that has the focus",
                  shown<VPSignInDialog>(),
                  [&] {
                      EXPECT_EQ("", fields[0]->GetValue().utf8_string());
                      EXPECT_EQ(fields[0], wxWindow::FindFocus());
                      fields[0]->SetValue(ServiceLibrary::EMAIL);
                      fields[1]->SetValue(wxString::FromUTF8(password));
                      // The sign-in lasts until its state has been seen.
                      lib.service.holdAnswers("Login");
                      clickWithPointer(buttonWithId(&dialog, wxID_OK));
                  })
            .then("the sign-in runs with the fields and OK disabled",
                  [&] { return !fields[0]->IsEnabled(); },
                  [&] {
                      EXPECT_FALSE(fields[1]->IsEnabled());
                      EXPECT_FALSE(buttonWithId(&dialog, wxID_OK)->IsEnabled());
                      EXPECT_TRUE(buttonWithId(&dialog, wxID_CANCEL)->IsEnabled());
                      lib.service.releaseAnswers();
                  });
        script.start();
        result = dialog.ShowModal();
    }
    EXPECT_EQ(wxID_OK, result);
    EXPECT_TRUE(script.boxes.empty()) << script.boxes.front().message;
    const auto logins = lib.service.callsTo("Login");
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(password, logins.back().params.value("sPassword"));
    EXPECT_EQ(ServiceLibrary::EMAIL, lib.manager.doGetUserCredentials());
    // The update that the sign-in started holds the database until it ends.
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
    EXPECT_EQ(query(lib.database, "SELECT login, substr(auth, 1, 4) FROM Accounts"),
              std::string(ServiceLibrary::EMAIL) + "|VP1_");
    // Nowhere in the clear: not in the library's folders, not in the
    // session's home (settings, caches, logs).
    for (const std::string& part : {password, std::string("Grüße, 密码")}) {
        EXPECT_FALSE(folderHolds(lib.dir.path(), part)) << part;
        EXPECT_FALSE(folderHolds(wxGetHomeDir().utf8_string(), part)) << part;
    }

    // The next dialog starts from the stored login, the password field
    // focused.
    VPSignInDialog again(nullptr, lib.manager);
    DialogScript second;
    second.then("the dialog shows again", [&] { return shownAndReady(&again); },
                [&] {
                    EXPECT_EQ(ServiceLibrary::EMAIL, textFields(&again)[0]->GetValue().utf8_string());
                    EXPECT_EQ(textFields(&again)[1], wxWindow::FindFocus());
                    again.EndModal(wxID_CANCEL);
                });
    script.Stop();
    second.start();
    EXPECT_EQ(wxID_CANCEL, again.ShowModal());
}

TEST_F(SignInDialogTest, ARefusedSignInKeepsTheDialogOpenWithTheServicesText) {
    int result = 0;
    size_t loginsBeforeEmpty = 0;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        std::vector<wxTextCtrl*> fields = textFields(&dialog);
        script
            .then("the dialog shows", shown<VPSignInDialog>(),
                  [&] {
                      fields[0]->SetValue(ServiceLibrary::EMAIL);
                      fields[1]->SetValue("not the password");
                      press(buttonWithId(&dialog, wxID_OK));
                  })
            .then("the refusal is shown", [&] { return !script.boxes.empty(); },
                  [&] {
                      EXPECT_EQ("Error", script.boxes[0].caption);
                      EXPECT_EQ("Invalid e-mail address or password", script.boxes[0].message);
                      EXPECT_TRUE(script.boxes[0].style & wxICON_ERROR);
                      // Back for another try: enabled, the e-mail focused.
                      EXPECT_TRUE(fields[0]->IsEnabled());
                      EXPECT_TRUE(fields[1]->IsEnabled());
                      EXPECT_TRUE(buttonWithId(&dialog, wxID_OK)->IsEnabled());
                      EXPECT_EQ(fields[0], wxWindow::FindFocus());
                      // An empty password starts nothing.
                      loginsBeforeEmpty = lib.service.callsTo("Login").size();
                      fields[1]->SetValue("");
                      press(buttonWithId(&dialog, wxID_OK));
                      ASSERT_EQ(2u, script.boxes.size());
                      EXPECT_EQ("Email and password required", script.boxes[1].message);
                      EXPECT_EQ(loginsBeforeEmpty, lib.service.callsTo("Login").size());
                      press(buttonWithId(&dialog, wxID_CANCEL));
                  });
        script.start();
        result = dialog.ShowModal();
    }
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_FALSE(lib.manager.hasUserCredentials());
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Accounts"), "0");
}

TEST_F(SignInDialogTest, TheCloseBoxCannotEndASignInThatRunsButCancelCan) {
    lib.service.holdAnswers("Login"); // the sign-in still waits when Cancel comes
    int result = 0;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        std::vector<wxTextCtrl*> fields = textFields(&dialog);
        script
            .then("the dialog shows", shown<VPSignInDialog>(),
                  [&] {
                      fields[0]->SetValue(ServiceLibrary::EMAIL);
                      fields[1]->SetValue(ServiceLibrary::PASSWORD);
                      press(buttonWithId(&dialog, wxID_OK));
                  })
            .then("the service has the sign-in", [&] { return !lib.service.callsTo("Login").empty(); },
                  [&] {
                      EXPECT_FALSE(dialog.Close());
                      EXPECT_TRUE(dialog.IsModal());
                      press(buttonWithId(&dialog, wxID_CANCEL));
                      lib.service.releaseAnswers();
                  });
        script.start();
        result = dialog.ShowModal();
    }
    lib.service.releaseAnswers(); // also when the script stalled
    EXPECT_EQ(wxID_CANCEL, result);
    // The engine's task runs on without the dialog.
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentAccountUpdateTask"));
}

TEST(SignInVersionCheckTest, AnUnreachableServiceOffersRetryAndCancelEndsTheBusyDialog) {
    // A library whose first service client comes only now: the version
    // check is still open.
    ServiceLibrary lib(false);
    lib.service.setHttpFailure(503);
    DialogScript script;
    bool everEnabled = false;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        // Shown busy while the check runs; Cancel ends it before any field
        // could be used.
        script.answer(wxID_CANCEL, [&] { everEnabled = findAll<wxTextCtrl>(&dialog).at(0)->IsEnabled(); });
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    }
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("Error", script.boxes[0].caption);
    EXPECT_EQ("Retry", script.boxes[0].okLabel);
    EXPECT_NE(std::string::npos, script.boxes[0].message.find("Service Unavailable")) << script.boxes[0].message;
    EXPECT_FALSE(everEnabled);
    EXPECT_TRUE(lib.service.callsTo("Login").empty());

    // Retry once the service is back: the dialog becomes usable.
    script.answer(wxID_OK);
    script.answer(wxID_OK, [&] { lib.service.setHttpFailure(0); });
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        script.then("the dialog shows with its fields usable",
                    [&] { return dialog.IsShownOnScreen() && findAll<wxTextCtrl>(&dialog).at(0)->IsEnabled(); },
                    [&] {
                        EXPECT_EQ(findAll<wxTextCtrl>(&dialog).at(0), wxWindow::FindFocus());
                        dialog.EndModal(wxID_CANCEL);
                    });
        script.start();
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    }
    EXPECT_EQ(3u, script.boxes.size());
    EXPECT_EQ(2, script.shownDialogs());
}

// A service that accepts the connection and never answers: its time-out is
// a network error with Retry as well, not an unknown one without.
TEST(SignInVersionCheckTest, AServiceThatNeverAnswersOffersRetry) {
    SavedNetworkSettings savedSettings;
    {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.receiveTimeout = Poco::Timespan(0, 200000);
    }
    SilentServer silent;
    ServiceLibrary lib(false);
    lib.manager.setServiceURL(silent.url("/MobileHelper.asmx"));
    DialogScript script;
    script.answer(wxID_CANCEL);
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    }
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("Retry", script.boxes[0].okLabel);
    EXPECT_NE(std::string::npos, script.boxes[0].message.find("did not answer in time")) << script.boxes[0].message;
    EXPECT_EQ(1, script.shownDialogs());
    EXPECT_EQ(1u, silent.connections());
}

// While the check waits on a service that does not answer, the windows are
// painted again: the user-interface thread does not wait on the network.
TEST(SignInVersionCheckTest, TheWindowIsPaintedWhileTheCheckWaitsOnAHangingService) {
    FarTimeouts timeouts;
    SilentServer silent;
    ServiceLibrary lib(false);
    lib.manager.setServiceURL(silent.url("/MobileHelper.asmx"));
    std::atomic<int> paints{0};
    // Goes before the count that its paint handler writes.
    std::unique_ptr<wxFrame> owned(new wxFrame(nullptr, wxID_ANY, "Library"));
    wxFrame* frame = owned.get();
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(frame);
        ++paints;
    });
    ASSERT_TRUE(showAndWait(frame));
    std::atomic<bool> painted{false};
    // A thread that waited on the network would hold the script's timer too:
    // the guard then ends the service's connections, and the check with it.
    std::thread guard([&] {
        if (!waitUntil([&] { return painted.load(); })) {
            silent.release();
        }
    });
    int before = 0;
    DialogScript script;
    script
        .then("the check waits on the service", [&] { return silent.connections() >= 1; },
              [&] {
                  before = paints;
                  frame->Refresh();
              })
        .then("the window was painted", [&] { return paints > before; },
              [&] {
                  painted = true;
                  silent.release();
              });
    script.answer(wxID_CANCEL);
    script.start();
    {
        VPSignInDialog dialog(frame, lib.manager);
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    }
    guard.join();
    EXPECT_TRUE(painted) << script.stalledAt();
    // The service's end of the connection is a network error with Retry.
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("Retry", script.boxes[0].okLabel);
    EXPECT_EQ(1, script.shownDialogs());
}

namespace {

// Ends every dialog that enters its modal loop once `gaveUp` is set.
class LateDialogEnder : public wxModalDialogHook {
public:
    explicit LateDialogEnder(std::atomic<bool>& gaveUp) : _gaveUp(gaveUp) { Register(); }
    ~LateDialogEnder() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (_gaveUp) {
            dialog->CallAfter([dialog] {
                if (dialog->IsModal()) {
                    dialog->EndModal(wxID_ABORT);
                }
            });
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::atomic<bool>& _gaveUp;
};

} // namespace

// While the service holds the version check, the dialog shows its busy
// state (fields and Sign In disabled, Cancel focused), the window behind it
// is painted, and Escape typed through the X server ends the dialog.
TEST(SignInVersionCheckTest, TheDialogShowsBusyAndEscapeEndsItWhileTheCheckWaits) {
    ServiceLibrary lib(false);
    WindowManager wm(lib.dir.path());
    ASSERT_TRUE(wm.ready()) << wm.log();
    lib.service.holdAnswers("CheckVersion");
    std::atomic<int> paints{0};
    std::unique_ptr<wxFrame> owned(new wxFrame(nullptr, wxID_ANY, "Library"));
    wxFrame* frame = owned.get();
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(frame);
        ++paints;
    });
    ASSERT_TRUE(showAndWait(frame));
    // A check that waited on this thread would hold the script's timer too:
    // the guard then lets the service answer, and a dialog shown after that
    // is ended at once, so that the test ends.
    std::atomic<bool> ended{false};
    std::atomic<bool> gaveUp{false};
    LateDialogEnder ender(gaveUp);
    std::thread guard([&] {
        if (!waitUntil([&] { return ended.load(); })) {
            gaveUp = true;
            lib.service.releaseAnswers();
        }
    });
    int before = 0;
    bool busy = false;
    int result = 0;
    {
        VPSignInDialog dialog(frame, lib.manager);
        std::vector<wxTextCtrl*> fields = findAll<wxTextCtrl>(&dialog);
        wxButton* cancel = buttonWithId(&dialog, wxID_CANCEL);
        DialogScript script;
        script
            .then("the dialog shows while the service holds the check",
                  [&] { return dialog.IsShownOnScreen() && !lib.service.callsTo("CheckVersion").empty(); },
                  [&] {
                      busy = !fields[0]->IsEnabled() && !fields[1]->IsEnabled() &&
                             !buttonWithId(&dialog, wxID_OK)->IsEnabled() && cancel->IsEnabled();
                      before = paints;
                      frame->Refresh();
                  })
            .then("the window behind was painted", [&] { return paints > before; }, [] {})
            .then("Cancel has the focus in the active dialog",
                  [&] { return dialog.IsActive() && wxWindow::FindFocus() == cancel; },
                  [&] { EXPECT_EQ(0, runShell("xdotool key Escape").exitCode); })
            // Without the key's effect the script stalls here.
            .then("Escape ended the dialog", [] { return false; }, [] {});
        script.start();
        result = dialog.ShowModal();
        ended = true;
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_EQ("", script.stalledAt());
    }
    // The dialog ended while the service still held the check.
    EXPECT_EQ(1u, lib.service.callsTo("CheckVersion").size());
    lib.service.releaseAnswers();
    guard.join();
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(lib.service.callsTo("Login").empty());
}

TEST_F(SignInDialogTest, CapsLockOnShowsTheWarningWhenThePasswordFieldGetsTheFocus) {
    // Through the X server: the toggle of the keyboard state.
    auto capsLockOn = [] { return wxGetKeyState(WXK_CAPITAL); };
    ASSERT_FALSE(capsLockOn());
    auto popups = [](wxWindow* dialog) {
        int count = 0;
        for (wxPopupWindow* popup : findAll<wxPopupWindow>(dialog)) {
            count += popup->IsShown() ? 1 : 0;
        }
        return count;
    };
    int withOff = -1;
    int withOn = -1;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        std::vector<wxTextCtrl*> fields = textFields(&dialog);
        script
            .then("the dialog shows", shown<VPSignInDialog>(),
                  [&] {
                      fields[1]->SetFocus();
                  })
            .then("the password field has the focus", [&] { return wxWindow::FindFocus() == fields[1]; },
                  [&] {
                      withOff = popups(&dialog);
                      fields[0]->SetFocus();
                      EXPECT_EQ(0, runShell("xdotool key Caps_Lock").exitCode);
                  })
            .then("Caps Lock is on", [&] { return capsLockOn() && wxWindow::FindFocus() == fields[0]; },
                  [&] { fields[1]->SetFocus(); })
            // The tip hides itself after its time-out, which may pass before
            // the act runs: it is counted in the same moment it is seen.
            .then("the warning shows",
                  [&] {
                      withOn = popups(&dialog);
                      return withOn > 0;
                  },
                  [&] {
                      EXPECT_EQ(0, runShell("xdotool key Caps_Lock").exitCode);
                      dialog.EndModal(wxID_CANCEL);
                  });
        script.start();
        dialog.ShowModal();
    }
    EXPECT_EQ(0, withOff);
    EXPECT_GE(withOn, 1);
    EXPECT_TRUE(waitUntil([&] { return !capsLockOn(); }));
}

TEST_F(SignInDialogTest, ForgotPasswordLeadsThroughBothResetDialogsAndSignsIn) {
    lib.service.withState([](ServiceState& s) {
        SoapNode request("dialog");
        request.add("sTitle", "Forgot your password?").add("sIconURL", "").add("sButtonText", "Send");
        request.add(SoapNode("clsFieldItem").add("ID", "mail").add("Type", "EMail").add("Name", "Email"));
        s.dialogs["RequestResetPassword"] = request;
        SoapNode reset("dialog");
        reset.add("sTitle", "Choose a new password").add("sIconURL", "").add("sButtonText", "Change");
        reset.add(SoapNode("clsFieldItem").add("ID", "code").add("Type", "Text").add("Name", "Code"));
        reset.add(SoapNode("clsFieldItem").add("ID", "pw").add("Type", "Password").add("Name", "New password"));
        s.dialogs["ExecuteResetPassword"] = reset;
        s.dialogMessages["RequestResetPassword"] = "We sent you an e-mail";
        s.dialogMessages["ExecuteResetPassword"] = "Your password was changed";
    });
    int result = 0;
    bool cancelledFirst = false;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        wxHyperlinkCtrl* link = findAll<wxHyperlinkCtrl>(&dialog).at(0);
        EXPECT_EQ("Forgot password?", link->GetLabel().utf8_string());
        auto clickLink = [link] {
            wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
            link->ProcessWindowEvent(event);
        };
        auto fieldsReady = [this] {
            VPWebDialog* web = script.top<VPWebDialog>();
            return web != nullptr && web->IsShownOnScreen() && !textFields(web).empty();
        };
        script
            .then("the sign-in dialog shows", shown<VPSignInDialog>(), clickLink)
            .then("the first reset dialog has its fields", fieldsReady,
                  [&] { script.top<VPWebDialog>()->EndModal(wxID_CANCEL); })
            .then("the first reset dialog was cancelled", shown<VPSignInDialog>(),
                  [&] {
                      cancelledFirst = dialog.IsModal();
                      clickLink();
                  })
            .then("the first reset dialog is back", fieldsReady,
                  [&] {
                      VPWebDialog* web = script.top<VPWebDialog>();
                      EXPECT_EQ("Forgot your password?", web->GetTitle().utf8_string());
                      textFields(web)[0]->SetValue(ServiceLibrary::EMAIL);
                      press(buttonWithId(web, wxID_OK));
                  })
            .then("the second reset dialog has its fields",
                  [&] {
                      return fieldsReady() &&
                             script.top<VPWebDialog>()->GetTitle() == "Choose a new password";
                  },
                  [&] {
                      VPWebDialog* web = script.top<VPWebDialog>();
                      textFields(web)[0]->SetValue("123456");
                      textFields(web)[1]->SetValue("new secret");
                      press(buttonWithId(web, wxID_OK));
                  });
        script.start();
        result = dialog.ShowModal();
    }
    EXPECT_TRUE(cancelledFirst);
    EXPECT_EQ(wxID_OK, result);
    std::vector<std::string> messages;
    for (const auto& box : script.boxes) {
        messages.push_back(box.caption + ": " + box.message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Information: We sent you an e-mail",
                                                  "Information: Your password was changed"}));
    // The engine signed in with the new password.
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentExecuteDialog"));
    EXPECT_EQ(ServiceLibrary::EMAIL, lib.manager.doGetUserCredentials());
    EXPECT_EQ("new secret", lib.service.callsTo("Login").back().params.value("sPassword"));
}

TEST_F(SignInDialogTest, OneStoredShopBrandsTheDialogAndSeveralLeaveItPlain) {
    const std::string icon = std::string(QERA_BUILD_DIR) + "/share/QERA Player/appicon.png";
    struct Case {
        std::string rows;
        std::string heading;
        bool logo;
    };
    const std::vector<Case> cases = {
        {"(7, 'Northwind Films', readfile('" + icon + "'))",
         "Sign in to your Northwind Films account with your email and password", true},
        {"(7, 'Northwind Films', NULL)", "Sign in to your Northwind Films account with your email and password",
         false},
        {"(7, 'Northwind Films', readfile('" + icon + "')), (8, 'Second Shop', NULL)",
         "Sign in with your email and password", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        ASSERT_EQ("", query(lib.database, "DELETE FROM Shops; INSERT INTO Shops (id, Title, Icon) VALUES " + c.rows + ";"));
        VPSignInDialog dialog(nullptr, lib.manager);
        std::vector<std::string> texts;
        for (wxStaticText* text : findAll<wxStaticText>(&dialog)) {
            texts.push_back(text->GetLabel().utf8_string());
        }
        // Wrapping breaks the line but keeps the words.
        std::string heading = texts.at(0);
        std::replace(heading.begin(), heading.end(), '\n', ' ');
        EXPECT_EQ(c.heading, heading);
        wxStaticBitmap* logo = findAll<wxStaticBitmap>(&dialog).at(0);
        EXPECT_EQ(c.logo, logo->IsShown());
        if (c.logo) {
            EXPECT_EQ(32, std::max(logo->GetBitmap().GetWidth(), logo->GetBitmap().GetHeight()));
        }
    }
}

// The first window a process shows is fitted before the window manager's
// frame is known; the taller heading and logo of a shop's branding must
// still leave every field whole. The case runs again in a program of its
// own, where the dialog is the first window.
TEST_F(SignInDialogTest, EveryControlShowsWholeInTheFirstWindowOfTheProgram) {
    if (getenv("QERA_FIRST_WINDOW_CASE") == nullptr) {
        // The manager's frame is what the client area lost.
        WindowManager wm(lib.dir.path());
        ASSERT_TRUE(wm.ready()) << wm.log();
        const std::string self = std::string("/proc/") + std::to_string(getpid()) + "/exe";
        // Without CTest's shard of this program, which would filter out
        // the one case the child is to run.
        const CommandResult r = runShell("env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE "
                                         "QERA_FIRST_WINDOW_CASE=1 " + shellQuote(self) +
                                         " --gtest_filter=SignInDialogTest.EveryControlShowsWholeInTheFirstWindowOfTheProgram 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
        return;
    }
    const std::string icon = std::string(QERA_BUILD_DIR) + "/share/QERA Player/appicon.png";
    ASSERT_EQ("", query(lib.database, "DELETE FROM Shops; INSERT INTO Shops (id, Title, Icon) VALUES "
                                      "(7, 'Northwind Films', readfile('" + icon + "'));"));
    VPSignInDialog dialog(nullptr, lib.manager);
    std::vector<std::string> clipped{"not looked at"};
    script.then("shown and usable", shown<VPSignInDialog>(), [&] {
        clipped = clippedControls(&dialog);
        dialog.EndModal(wxID_CANCEL);
    });
    script.start();
    dialog.ShowModal();
    EXPECT_EQ(std::vector<std::string>(), clipped);
}

// The shop's name stands in the heading as the service wrote it: an "&" in
// it is no mnemonic (the toolkit dropped it).
TEST_F(SignInDialogTest, AnAmpersandInTheShopsNameIsShownInTheHeading) {
    ASSERT_EQ("", query(lib.database, "DELETE FROM Shops; INSERT INTO Shops (id, Title) VALUES (7, 'Films & Books');"));
    VPSignInDialog dialog(nullptr, lib.manager);
    wxStaticText* heading = findAll<wxStaticText>(&dialog).at(0);
    // Wrapping breaks the line but keeps the words.
    std::string label = heading->GetLabelText().utf8_string();
    std::string shown = shownText(heading);
    std::replace(label.begin(), label.end(), '\n', ' ');
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    EXPECT_EQ("Sign in to your Films & Books account with your email and password", label);
    EXPECT_EQ("Sign in to your Films & Books account with your email and password", shown);
}

TEST_F(SignInDialogTest, TheOutcomeShownIsThatOfTheTaskThatEndedEvenWhenTheNextHasStarted) {
    VPSignInDialog dialog(nullptr, lib.manager);
    ASSERT_TRUE(showAndWait(&dialog));
    textFields(&dialog)[0]->SetValue(ServiceLibrary::EMAIL);
    textFields(&dialog)[1]->SetValue("not the password");
    lib.recorder.clear();
    press(buttonWithId(&dialog, wxID_OK));
    // The refused sign-in ends while the window's thread handles nothing;
    // another sign-in of the same task name starts before it does and
    // resets what the engine's follower holds.
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentAccountUpdateTask"));
    // The second sign-in waits for the service until the dialog has shown
    // the first one's outcome.
    lib.service.holdAnswers("Login");
    lib.manager.login(ServiceLibrary::EMAIL, ServiceLibrary::PASSWORD);
    const bool started =
        waitUntil([&] { return lib.recorder.events("started:ContentAccountUpdateTask").size() == 2; });
    const bool shown = started && pumpUntil([&] { return !script.boxes.empty(); });
    lib.service.releaseAnswers();
    ASSERT_TRUE(started);
    ASSERT_TRUE(shown);
    EXPECT_EQ("Error", script.boxes[0].caption);
    EXPECT_EQ("Invalid e-mail address or password", script.boxes[0].message);
    // The second sign-in ends in the dialog too, as a success.
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    dialog.Hide();
}

TEST_F(SignInDialogTest, EnterInThePasswordFieldSignsIn) {
    int result = 0;
    {
        VPSignInDialog dialog(nullptr, lib.manager);
        std::vector<wxTextCtrl*> fields = textFields(&dialog);
        script
            .then("the dialog shows", shown<VPSignInDialog>(),
                  [&] {
                      fields[0]->SetValue(ServiceLibrary::EMAIL);
                      fields[1]->SetValue(ServiceLibrary::PASSWORD);
                      fields[1]->SetFocus();
                  })
            .then("the password field has the focus", [&] { return wxWindow::FindFocus() == fields[1]; },
                  // Through the X server, as the user's key.
                  [&] { EXPECT_EQ(0, runShell("xdotool key Return").exitCode); })
            // Without its effect the script stalls here and ends the dialog.
            .then("Enter ended the dialog", [] { return false; }, [] {});
        script.start();
        result = dialog.ShowModal();
    }
    EXPECT_EQ(wxID_OK, result);
    EXPECT_EQ(1u, lib.service.callsTo("Login").size());
    EXPECT_EQ(ServiceLibrary::EMAIL, lib.manager.doGetUserCredentials());
}
