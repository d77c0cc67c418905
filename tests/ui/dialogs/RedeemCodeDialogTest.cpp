// The redeem code dialog against the fake distribution service in a real X
// server: accepted, refused and failed codes, and the way through a new
// account or a sign-in back to redeeming the same code.
#include "DialogFixture.h"

#include "ui/dialogs/VPRedeemCodeDialog.h"
#include "ui/dialogs/VPSignInDialog.h"
#include "ui/dialogs/VPWebDialog.h"

#include <wx/hyperlink.h>
#include <wx/statbmp.h>

using namespace QeraTest;
using QeraFake::ReceivedCall;
using QeraFake::ServiceState;
using QeraFake::SoapAnswer;
using QeraFake::SoapNode;

namespace {

// Drives the dialog from outside and compares what the user saw with what reached the service.
// Apart from the picture test, each test first prepares the service's answers, then queues box
// answers and steps in the script, and starts it before ShowModal, which blocks while the steps
// run inside its modal loop. A step acts once its condition holds, so an outcome that arrives
// later is waited for in the next step's condition. After ShowModal returns, the recorded calls
// and boxes are compared as whole lists, which checks count, order and content at once.
class RedeemCodeDialogTest : public DialogFixture {
protected:
    // Relies on the code field being the first text field of the dialog; at() throws if there is
    // none, so a changed layout fails the test instead of reading past the end.
    wxTextCtrl* codeField(wxWindow* dialog) { return textFields(dialog).at(0); }

    // "code|PID" of every UnlockCode the service received ("-" without PID).
    std::vector<std::string> unlocks() const {
        // A PID that is sent but empty gives "X|", an absent one "X|-", so the two cases stay
        // distinct in the comparison.
        std::vector<std::string> sent;
        for (const auto& call : lib.service.callsTo("UnlockCode")) {
            sent.push_back(call.params.value("sCode") + "|" +
                           (call.params.has("PID") ? call.params.value("PID") : std::string("-")));
        }
        return sent;
    }

    // Joins caption and message, as in "Error: The code can not be empty."; styles and button
    // labels are left out and have to be checked on script.boxes itself.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : script.boxes) {
            texts.push_back(box.caption + ": " + box.message);
        }
        return texts;
    }

    // The service redeems codes only for a signed-in session; a caller
    // without one gets the negative answer.
    void codesNeedAnAccount() {
        lib.service.setRequireSignIn(false);
        // The handler looks at the account alone and not at the code, so the tests using it need
        // no entry in the service's codes. The refusal is a regular "false" answer and not a
        // fault: this is what leads to the account question, while a fault only shows its text.
        lib.service.setHandler("UnlockCode", [](const ReceivedCall& call, ServiceState&) {
            if (call.account.empty()) {
                return SoapAnswer::text("false").output("sMessage", "Please sign in first");
            }
            return SoapAnswer::text("true").output("sMessage", "Enjoy the film");
        });
    }
};

} // namespace

TEST_F(RedeemCodeDialogTest, AnAcceptedCodeSendsTheCodeAndProjectIdAndEndsWithTheSuccessBox) {
    lib.signIn();
    lib.service.withState([](ServiceState& s) { s.codes["GOOD-1"] = {true, "Enjoy the film"}; });
    // Both modes run against the same library and service, so whatever a pass leaves behind has to
    // be cleared. Without clearCalls the second pass would find "GOOD-1|4711" twice.
    for (const bool digitalCopy : {false, true}) {
        SCOPED_TRACE(digitalCopy ? "digital copy" : "plain");
        lib.service.clearCalls();
        script.boxes.clear();
        VPRedeemCodeDialog dialog(nullptr, lib.manager);
        dialog.SetCode("GOOD-1");
        dialog.SetProjectID("4711");
        dialog.SetDigitalCopy(digitalCopy);
        script.then("the dialog shows", [&] { return shownAndReady(&dialog); },
                    [&] {
                        EXPECT_EQ("GOOD-1", codeField(&dialog)->GetValue().utf8_string());
                        // Signed in: no sign-in link, whatever the mode.
                        EXPECT_TRUE(findAll<wxHyperlinkCtrl>(&dialog).empty());
                        press(buttonWithId(&dialog, wxID_OK));
                        // Checked in the same step as the press: the field is locked by the time
                        // the press returns, which keeps the code from being edited while it is
                        // redeemed.
                        EXPECT_FALSE(codeField(&dialog)->IsEnabled());
                    });
        script.start();
        EXPECT_EQ(wxID_OK, dialog.ShowModal());
        EXPECT_EQ(unlocks(), std::vector<std::string>{"GOOD-1|4711"});
        EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
        // Digital copy mode ends without a box, so there the result wxID_OK is the only sign of
        // success.
        EXPECT_EQ(boxTexts(), digitalCopy ? std::vector<std::string>{}
                                          : std::vector<std::string>{
                                                "Information: The code was successfully redeemed"});
        // The accepted code brings the library up to date.
        EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
        // The end of the task alone is not enough: the next pass should start with a library that
        // is ready again.
        EXPECT_TRUE(waitUntil([&] { return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
        // Otherwise the finished event of the first pass could satisfy the wait in the second one.
        lib.recorder.clear();
    }
}

TEST_F(RedeemCodeDialogTest, AnEmptyCodeOrAFaultKeepsTheDialogOpenWithTheText) {
    lib.signIn();
    lib.service.failAction("UnlockCode", "Codes cannot be redeemed now");
    VPRedeemCodeDialog dialog(nullptr, lib.manager);
    // The second step waits for two boxes because the first press has already added the one about
    // the empty code; the second box is the fault.
    script
        .then("the dialog shows", [&] { return shownAndReady(&dialog); },
              [&] {
                  // An empty code starts nothing; blanks count as a code.
                  press(buttonWithId(&dialog, wxID_OK));
                  EXPECT_TRUE(lib.service.callsTo("UnlockCode").empty());
                  codeField(&dialog)->SetValue(" X-1 ");
                  press(buttonWithId(&dialog, wxID_OK));
              })
        .then("the fault is shown", [&] { return script.boxes.size() == 2; },
              [&] {
                  EXPECT_TRUE(dialog.IsModal());
                  EXPECT_TRUE(codeField(&dialog)->IsEnabled());
                  EXPECT_TRUE(buttonWithId(&dialog, wxID_OK)->IsEnabled());
                  // The focus is back in the code field, so the user can correct the code at once.
                  EXPECT_EQ(codeField(&dialog), wxWindow::FindFocus());
                  // A fault does not end the dialog, so the step has to cancel it for ShowModal to
                  // return.
                  press(buttonWithId(&dialog, wxID_CANCEL));
              });
    script.start();
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Error: The code can not be empty.",
                                                   "Error: Codes cannot be redeemed now"}));
    // Without a project id none is sent.
    EXPECT_EQ(unlocks(), std::vector<std::string>{" X-1 |-"});
}

TEST_F(RedeemCodeDialogTest, ARefusedCodeAsksForAnAccountAndAfterASignInRedeemsTheSameCodeAgain) {
    codesNeedAnAccount();
    // The first question is cancelled, the second answered with Sign In.
    script.answer(wxID_CANCEL);
    // No stands for the Sign In button and Yes for Create Account, as the labels checked below
    // show. The answers are used in the order they are queued.
    script.answer(wxID_NO);
    VPRedeemCodeDialog dialog(nullptr, lib.manager);
    dialog.SetCode("GIFT-42");
    // The second step asks for the enabled field as well as for the box, since the recorded
    // question alone does not show that the dialog is ready for another press.
    script
        .then("the dialog shows", [&] { return shownAndReady(&dialog); },
              [&] { press(buttonWithId(&dialog, wxID_OK)); })
        .then("the question was cancelled", [&] { return script.boxes.size() == 1 && codeField(&dialog)->IsEnabled(); },
              [&] {
                  EXPECT_TRUE(dialog.IsModal());
                  EXPECT_EQ("GIFT-42", codeField(&dialog)->GetValue().utf8_string());
                  press(buttonWithId(&dialog, wxID_OK));
              })
        .then("the sign-in dialog shows", shown<VPSignInDialog>(),
              [&] {
                  VPSignInDialog* signIn = script.top<VPSignInDialog>();
                  textFields(signIn)[0]->SetValue(ServiceLibrary::EMAIL);
                  textFields(signIn)[1]->SetValue(ServiceLibrary::PASSWORD);
                  // No further press on the redeem dialog follows: once the sign-in succeeds, it
                  // sends the kept code again by itself.
                  press(buttonWithId(signIn, wxID_OK));
              });
    script.start();
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    // Stops the test before boxes[0] is read from a list that may be empty.
    ASSERT_GE(script.boxes.size(), 2u);
    const DialogScript::Box& question = script.boxes[0];
    EXPECT_EQ("Information", question.caption);
    EXPECT_EQ("An account is required to use this code\n\nDo you wish to create a new account or sign in to an "
              "existing one?",
              question.message);
    EXPECT_EQ("Create Account", question.yesLabel);
    EXPECT_EQ("Sign In", question.noLabel);
    EXPECT_TRUE(question.style & wxICON_WARNING);
    EXPECT_TRUE(question.style & wxCANCEL);
    EXPECT_EQ(boxTexts().back(), "Information: The code was successfully redeemed");
    // The first two calls come from the two presses without an account, the third from the repeat
    // after the sign-in, which is the one that carries the account.
    EXPECT_EQ(unlocks(), (std::vector<std::string>{"GIFT-42|-", "GIFT-42|-", "GIFT-42|-"}));
    const auto calls = lib.service.callsTo("UnlockCode");
    EXPECT_EQ("", calls[1].account);
    EXPECT_EQ(ServiceLibrary::EMAIL, calls[2].account);
}

TEST_F(RedeemCodeDialogTest, ARefusedCodeLeadsToANewAccountAndIsRedeemedForIt) {
    codesNeedAnAccount();
    lib.service.withState([](ServiceState& s) {
        // The service describes the registration form, and the dialog builds its fields from it.
        // Their order here decides the indexes used below: 0 is the e-mail, 1 the password.
        SoapNode reg("dialog");
        reg.add("sTitle", "Create an account").add("sIconURL", "").add("sButtonText", "Register");
        reg.add(SoapNode("clsFieldItem").add("ID", "mail").add("Type", "EMail").add("Name", "Email"));
        reg.add(SoapNode("clsFieldItem").add("ID", "pw").add("Type", "Password").add("Name", "Password"));
        s.dialogs["Register"] = reg;
    });
    script.answer(wxID_YES);
    VPRedeemCodeDialog dialog(nullptr, lib.manager);
    dialog.SetCode("GIFT-43");
    dialog.SetProjectID("99");
    script
        .then("the dialog shows", [&] { return shownAndReady(&dialog); },
              [&] { press(buttonWithId(&dialog, wxID_OK)); })
        .then("the registration has its fields",
              [&] {
                  // The condition is also tried while another dialog is on top, hence the null
                  // check. An enabled OK button tells that the form has arrived and its fields can
                  // be filled.
                  VPWebDialog* web = script.top<VPWebDialog>();
                  return web != nullptr && buttonWithId(web, wxID_OK)->IsEnabled();
              },
              [&] {
                  VPWebDialog* web = script.top<VPWebDialog>();
                  textFields(web)[0]->SetValue("new@example.org");
                  textFields(web)[1]->SetValue("fresh pw");
                  press(buttonWithId(web, wxID_OK));
              });
    script.start();
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    // The project id has to survive the detour through the registration: both the refused call and
    // the repeated one carry 99.
    EXPECT_EQ(unlocks(), (std::vector<std::string>{"GIFT-43|99", "GIFT-43|99"}));
    const auto calls = lib.service.callsTo("UnlockCode");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("new@example.org", calls[1].account);
    EXPECT_EQ(boxTexts().back(), "Information: The code was successfully redeemed");
}

TEST_F(RedeemCodeDialogTest, InDigitalCopyModeWithoutALoginTheSignInLinkEndsWithRetry) {
    VPRedeemCodeDialog dialog(nullptr, lib.manager);
    dialog.SetDigitalCopy(true);
    script
        .then("the dialog shows", [&] { return shownAndReady(&dialog); },
              [&] {
                  auto links = findAll<wxHyperlinkCtrl>(&dialog);
                  // A failed ASSERT leaves only this step's function, not the whole test; it keeps
                  // links[0] from being read when there is no link.
                  ASSERT_EQ(1u, links.size());
                  EXPECT_EQ("Sign in to existing account", links[0]->GetLabel().utf8_string());
                  EXPECT_LT(links[0]->GetScreenPosition().x, buttonWithId(&dialog, wxID_OK)->GetScreenPosition().x);
                  // The event is handed straight to the link's handlers, which needs no pointer
                  // and cannot start a browser as a real click on an unhandled link would.
                  wxHyperlinkEvent event(links[0], links[0]->GetId(), links[0]->GetURL());
                  links[0]->ProcessWindowEvent(event);
              })
        .then("the sign-in dialog shows", shown<VPSignInDialog>(),
              [&] {
                  VPSignInDialog* signIn = script.top<VPSignInDialog>();
                  textFields(signIn)[0]->SetValue(ServiceLibrary::EMAIL);
                  textFields(signIn)[1]->SetValue(ServiceLibrary::PASSWORD);
                  press(buttonWithId(signIn, wxID_OK));
              });
    script.start();
    // Retry tells the caller that the user has signed in but no code was redeemed, which OK would
    // claim; accordingly the service has received no UnlockCode.
    EXPECT_EQ(wxID_RETRY, dialog.ShowModal());
    EXPECT_TRUE(lib.service.callsTo("UnlockCode").empty());
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
}

TEST_F(RedeemCodeDialogTest, EnterInTheCodeFieldRedeems) {
    lib.signIn();
    lib.service.withState([](ServiceState& s) { s.codes["GOOD-2"] = {true, "Enjoy the film"}; });
    VPRedeemCodeDialog dialog(nullptr, lib.manager);
    // Setting the focus and typing are separate steps because the X server delivers the key to
    // whatever has the focus at that moment.
    script
        .then("the dialog shows", [&] { return shownAndReady(&dialog); },
              [&] {
                  codeField(&dialog)->SetValue("GOOD-2");
                  codeField(&dialog)->SetFocus();
              })
        .then("the code field has the focus", [&] { return wxWindow::FindFocus() == codeField(&dialog); },
              // Through the X server, as the user's key.
              [&] { EXPECT_EQ(0, runShell("xdotool key Return").exitCode); })
        // Without its effect the script stalls here and ends the dialog.
        .then("Enter ended the dialog", [] { return false; }, [] {});
    script.start();
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_EQ(unlocks(), std::vector<std::string>{"GOOD-2|-"});
}

TEST_F(RedeemCodeDialogTest, TheDialogShowsItsUnlockPicture) {
    VPRedeemCodeDialog dialog(nullptr, lib.manager);
    // Shown without a modal loop, as only the finished layout matters here; no script is needed,
    // and the test hides the dialog itself.
    ASSERT_TRUE(showAndWait(&dialog));
    const std::vector<wxStaticBitmap*> pictures = findAll<wxStaticBitmap>(&dialog);
    ASSERT_EQ(1u, pictures.size());
    const wxBitmap shown = pictures[0]->GetBitmap();
    ASSERT_TRUE(shown.IsOk()) << "the resources hold no unlock_icon";
    EXPECT_GT(shown.GetLogicalWidth(), 8.0);
    // The place the picture takes in the real layout.
    EXPECT_GE(pictures[0]->GetSize().GetWidth(), static_cast<int>(shown.GetLogicalWidth()));
    dialog.Hide();
}
