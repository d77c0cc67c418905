// The progress dialog and the modal presentation under the X server, with a
// checker whose statuses the test sets; message boxes are answered by a
// modal hook that records them.
#include "softwareupdate/SUProgressDialog.h"
#include "softwareupdate/SUUpdateChecker.h"

#include "StatusTrail.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Answers every message box at once (the confirmation with the answer
// given) and lets the other modal dialogs show.
class MessageBoxes : public wxModalDialogHook {
public:
    struct Box {
        std::string caption;
        std::string message;
    };

    // The hook is in force from construction to destruction, so a test makes it before the first
    // box can come up and keeps it in scope until the dialogs have ended.
    explicit MessageBoxes(int answer = wxID_OK) : _answer(answer) { Register(); }
    ~MessageBoxes() override { Unregister(); }

    std::vector<Box> boxes;

protected:
    // Called by wxWidgets before a modal dialog shows. wxID_NONE lets the dialog show as usual,
    // which the progress dialog needs; any other value keeps it off the screen and becomes the
    // result of its ShowModal(), so a recorded box never waits for a user.
    int Enter(wxDialog* dialog) override {
        wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr) {
            return wxID_NONE;
        }
        boxes.push_back(Box{box->GetTitle().utf8_string(), box->GetMessage().utf8_string()});
        return _answer;
    }
    void Exit(wxDialog*) override {}

private:
    int _answer;
};

// Searches depth first: a child is tested before its own descendants, and these before its next
// sibling. The window passed in is not tested itself, and nullptr means that nothing below it has
// the type.
template <class T>
T* findChild(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (T* found = dynamic_cast<T*>(child)) {
            return found;
        }
        if (T* found = findChild<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

// Runs the steps one after the other from the event loop, each after the
// events of the one before.
void script(std::vector<std::function<void()>> steps) {
    if (steps.empty()) {
        return;
    }
    // The steps are captured by value because script() returns before the first of them runs. Each
    // callback copies its step out before erasing it and queues the rest only after that step has
    // run: {A, B} runs A, then queues a callback holding {B}, whose own call of script() finds an
    // empty list and stops.
    wxTheApp->CallAfter([steps]() mutable {
        std::function<void()> first = steps.front();
        steps.erase(steps.begin());
        first();
        script(steps);
    });
}

class SUProgressDialogTest : public ::testing::Test {
protected:
    // Writes the same file and replaces the checker on each call, so a test may call it again to
    // get a fresh checker.
    void SetUp() override {
        QeraTest::writeFile(_dir.file("SoftwareUpdate.xml"), "<SoftwareUpdateInfo/>");
        checker.reset(new SUUpdateChecker(_dir.file("SoftwareUpdate.xml"), false));
    }

    // Runs while the checker still exists: dialogs hold a plain pointer to it, and wxWidgets puts
    // off the deletion of top-level windows to the event loop.
    void TearDown() override { QeraTest::pumpEvents(); }

    // Declared before the checker and so destroyed after it: the folder object outlives the
    // checker that was given a path in it.
    QeraTest::TempDir _dir;
    std::unique_ptr<SUUpdateChecker> checker;
};

} // namespace

TEST_F(SUProgressDialogTest, AModelessDialogFollowsTheDownloadAndEndsWhenItIsCancelled) {
    checker->SetStatus(SUUpdateChecker::SU_UPDATE_CHECKING, wxString(), -1);
    SUProgressDialog* dialog = new SUProgressDialog(nullptr, checker.get());
    bool destroyed = false;
    // Destroy events travel up from child windows as well, so the event's object is compared with
    // the dialog; once set, the flag stays set.
    dialog->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        destroyed = destroyed || e.GetEventObject() == dialog;
        e.Skip();
    });
    ASSERT_TRUE(QeraTest::showAndWait(dialog));
    wxButton* cancel = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL));
    wxStaticText* text = findChild<wxStaticText>(dialog);
    wxGauge* gauge = findChild<wxGauge>(dialog);
    ASSERT_TRUE(cancel != nullptr && text != nullptr && gauge != nullptr);
    EXPECT_EQ("Checking for update...", text->GetLabel());
    // There is no download to cancel yet; the button becomes usable with the downloading status
    // below.
    EXPECT_FALSE(cancel->IsEnabled());

    checker->SetStatus(SUUpdateChecker::SU_UPDATE_DOWNLOADING, wxString(), 40);
    QeraTest::pumpEvents();
    EXPECT_TRUE(cancel->IsEnabled());
    EXPECT_EQ(40, gauge->GetValue());
    EXPECT_EQ("Downloading update (40% complete)", text->GetLabel());

    // The close box during the download is the Cancel button.
    EXPECT_TRUE(dialog->Close());
    QeraTest::pumpEvents();
    EXPECT_TRUE(checker->m_cancel);
    EXPECT_FALSE(destroyed) << "the dialog waits for the download to end";
    // No real download runs here, so the test itself reports the end that the dialog is waiting
    // for.
    checker->SetStatus(SUUpdateChecker::SU_UPDATE_CANCELLED, wxString(), -1);
    EXPECT_TRUE(QeraTest::pumpUntil([&] { return destroyed; }));
}

TEST_F(SUProgressDialogTest, TheCloseBoxWhileCheckingIsRefusedAndCancelsTheComingDownload) {
    checker->SetStatus(SUUpdateChecker::SU_UPDATE_CHECKING, wxString(), -1);
    SUProgressDialog* dialog = new SUProgressDialog(nullptr, checker.get());
    bool destroyed = false;
    dialog->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        destroyed = destroyed || e.GetEventObject() == dialog;
        e.Skip();
    });
    ASSERT_TRUE(QeraTest::showAndWait(dialog));
    // Close() returns false when the window vetoes it. The dialog stays up, but the request is
    // kept in m_cancel.
    EXPECT_FALSE(dialog->Close());
    QeraTest::pumpEvents();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(checker->m_cancel);
    // An error in install mode shows its box captioned "Error", then ends.
    MessageBoxes hook;
    dialog->ShowErrorMessages(true);
    // The hook above must already be registered here, or the error box would wait for a user and
    // the test would hang.
    checker->SetStatus(SUUpdateChecker::SU_UPDATE_ERROR, "disk full", -1);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return destroyed; }));
    ASSERT_EQ(1u, hook.boxes.size());
    EXPECT_EQ("Error", hook.boxes[0].caption);
    EXPECT_EQ("Update Error: disk full", hook.boxes[0].message);
}

TEST_F(SUProgressDialogTest, TheModalPresentationEndsAsTheStatusSays) {
    using S = SUUpdateChecker;
    struct Case {
        const char* name;
        S::UpdateStatus start;
        // Set in this order from the event loop while the presentation runs; an empty list leaves
        // the starting status alone.
        std::vector<std::pair<S::UpdateStatus, const char*>> statuses;
        bool askConfirmation;
        // The hook gives this answer to every message box of the case, so wxID_CANCEL declines the
        // confirmation.
        int answer;
        bool result;
        std::vector<std::string> boxes; // captions and messages, in turn
    };
    const Case cases[] = {
        {"up to date", S::SU_UPDATE_CHECKING, {{S::SU_UPDATE_UP_TO_DATE, ""}}, false, wxID_OK, true, {}},
        {"failure", S::SU_UPDATE_CHECKING, {{S::SU_UPDATE_ERROR, "disk full"}}, false, wxID_OK, false,
         {"Software Update", "Update Error: disk full"}},
        {"cancelled download", S::SU_UPDATE_CHECKING,
         {{S::SU_UPDATE_DOWNLOADING, ""}, {S::SU_UPDATE_CANCELLED, ""}}, false, wxID_OK, false, {}},
        {"update declined", S::SU_UPDATE_DOWNLOADING, {}, true, wxID_CANCEL, false,
         {"Software Update", "A software update is required to continue.\n\nDo you wish to update now?"}},
        // A ready package is installed at once: here there is none, the
        // installation fails and the failure's box follows.
        {"ready without a package", S::SU_UPDATE_CHECKING, {{S::SU_UPDATE_READY, ""}}, false, wxID_OK, false,
         {"Software Update", "Update Error: Update could not be installed"}},
    };
    // In the "cancelled download" row, for example, the checker starts as checking, the script
    // sets downloading and then cancelled, and the call returns false without a box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh checker for each row, so that the status in which the last one ended has no part
        // in this one.
        SetUp();
        checker->SetStatus(c.start, wxString(), -1);
        // Delivers the events of the starting status before the presentation begins, so that only
        // the scripted ones arrive during it.
        QeraTest::pumpEvents();
        std::vector<std::function<void()>> steps;
        for (const auto& status : c.statuses) {
            S* target = checker.get();
            // Both captures are copies: the pair itself and a plain pointer, which holds until the
            // next row's SetUp() replaces the checker.
            steps.push_back([target, status] { target->SetStatus(status.first, status.second, -1); });
        }
        // Queued before the modal call because that call does not return until the presentation
        // ends; its event loop is what runs the steps.
        script(steps);
        MessageBoxes hook(c.answer);
        EXPECT_EQ(c.result, checker->ShowUpdateStatusModal(nullptr, c.askConfirmation));
        std::vector<std::string> shown;
        for (const MessageBoxes::Box& box : hook.boxes) {
            shown.push_back(box.caption);
            shown.push_back(box.message);
        }
        EXPECT_EQ(c.boxes, shown);
        // Lets what the presentation left queued run before the next row replaces the checker.
        QeraTest::pumpEvents();
    }
}

TEST_F(SUProgressDialogTest, AnInstalledUpdateClosesTheOwnerWindow) {
    wxFrame* owner = new wxFrame(nullptr, wxID_ANY, "Owner");
    bool closeAsked = false;
    owner->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
        closeAsked = true;
        // Passes the event on to the default handler, which destroys the frame; the test therefore
        // never deletes it.
        e.Skip();
    });
    ASSERT_TRUE(QeraTest::showAndWait(owner));
    checker->SetStatus(SUUpdateChecker::SU_UPDATE_INSTALLING, wxString(), -1);
    QeraTest::pumpEvents();
    SUUpdateChecker* target = checker.get();
    script({[target] { target->SetStatus(SUUpdateChecker::SU_UPDATE_INSTALLED, wxString(), -1); }});
    // The result is false even though the update was installed, and the owner has been asked to
    // close by the time the call returns: no events are pumped before the check of closeAsked.
    EXPECT_FALSE(checker->ShowUpdateStatusModal(owner, false));
    EXPECT_TRUE(closeAsked);
}
