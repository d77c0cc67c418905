// The background action's dialog, cancel, close box and end, with a worker
// that the test lets go step by step.
#include "ExportDialogHook.h"

#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowManager.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/export/ActionProgressHelper.h"
#include "ui/layouts/VellMoviesFrames.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// What the test sees of an action, also after it deleted itself.
struct ActionState {
    std::mutex mutex;
    std::condition_variable changed;
    int released = 0; // steps the worker may take
    int taken = 0;
    bool sawCancel = false;
    bool resultShown = false;
    bool deleted = false;
    bool ended = false; // the worker queued its finished event
};

// Each step sends the next percentage of the list; after the last one it
// ends (with an error text or an exception when asked).
class SteppedAction : public ActionProgressHelper {
public:
    SteppedAction(wxWindow* parent, std::shared_ptr<ActionState> state, std::vector<int> steps)
        : ActionProgressHelper(parent), _state(std::move(state)), _steps(std::move(steps)) {
        m_title = "Export";
        m_message = "Exporting content...";
    }
    ~SteppedAction() override { _state->deleted = true; }

    wxString error;
    bool throwAtEnd = false;

    wxThread::ExitCode Entry() override {
        // Held here: the action may be gone once its finished event is queued.
        std::shared_ptr<ActionState> state = _state;
        wxThread::ExitCode code = ActionProgressHelper::Entry();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
        state->changed.notify_all();
        return code;
    }

protected:
    void DoAction() override {
        for (int percent : _steps) {
            std::unique_lock<std::mutex> lock(_state->mutex);
            _state->changed.wait(lock, [&] { return _state->released > _state->taken; });
            ++_state->taken;
            if (m_cancelled) {
                _state->sawCancel = true;
            }
            SendProgress(percent);
        }
        if (throwAtEnd) {
            throw std::runtime_error("broken");
        }
        m_errorMessage = error;
    }
    void ShowResult() override { _state->resultShown = true; }

private:
    std::shared_ptr<ActionState> _state;
    std::vector<int> _steps;
};

void release(ActionState& state, int steps = 1) {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.released += steps;
    state.changed.notify_all();
}

int taken(ActionState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.taken;
}

struct ActionFixture : ::testing::Test {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "Library");
    std::shared_ptr<ActionState> state = std::make_shared<ActionState>();
    ExportDialogHook hook;
    LogCapture log;

    void SetUp() override { ASSERT_TRUE(showAndWait(parent)); }
    void TearDown() override { parent->Destroy(); }

    // Lets the worker take a step and waits for its progress to arrive.
    void step(ExportProgDialog* dialog, const std::string& title) {
        release(*state);
        ASSERT_TRUE(pumpUntil([&] { return dialog->GetTitle().utf8_string() == title || state->deleted; })) << title;
    }
};

} // namespace

TEST_F(ActionFixture, ProgressShowsInTheTitleAndGaugeAndTheEndShowsTheResult) {
    auto* action = new SteppedAction(parent, state, {0, 45, 100});
    ASSERT_TRUE(action->StartAction());
    ExportProgDialog* dialog = action->GetProgressDialog();
    EXPECT_FALSE(parent->IsShown());
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "Export");
    EXPECT_EQ(dialog->m_titleText->GetLabel(), "Exporting content...");
    EXPECT_FALSE(dialog->m_bitmap->IsShown()); // no icon
    EXPECT_EQ(dialog->GetParent(), nullptr);

    step(dialog, "0% Export");
    step(dialog, "45% Export");
    EXPECT_EQ(dialog->m_gauge->GetValue(), 45);
    release(*state);
    ASSERT_TRUE(pumpUntil([&] { return state->deleted; }));
    EXPECT_TRUE(state->resultShown);
    EXPECT_TRUE(parent->IsShown());
    EXPECT_FALSE(log.contains(wxLOG_Error, ""));
}

TEST_F(ActionFixture, ConfirmedCancelKeepsTheCancellingStateAndShowsNothingAtTheEnd) {
    auto* action = new SteppedAction(parent, state, {10, 60, 100});
    ASSERT_TRUE(action->StartAction());
    ExportProgDialog* dialog = action->GetProgressDialog();
    step(dialog, "10% Export");

    // Cancel, answered No: nothing changes.
    hook.answer(wxID_NO);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(dialog->m_stdButtonsCancel);
    dialog->m_stdButtonsCancel->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(hook.shown.size(), 1u);
    EXPECT_EQ(hook.shown[0].caption, "Warning");
    EXPECT_EQ(hook.shown[0].message, "Are you sure you want to cancel?");
    EXPECT_TRUE(hook.shown[0].style & wxNO_DEFAULT);
    EXPECT_TRUE(dialog->m_stdButtonsCancel->IsEnabled());

    hook.answer(wxID_YES);
    dialog->m_stdButtonsCancel->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(dialog->m_stdButtonsCancel->IsEnabled());
    EXPECT_EQ(dialog->GetTitle(), "Export");
    EXPECT_EQ(dialog->m_titleText->GetLabel(), "Canceling...");

    // A later progress event keeps the plain title.
    release(*state);
    ASSERT_TRUE(pumpUntil([&] { return taken(*state) == 2; }));
    pumpEvents();
    EXPECT_EQ(dialog->GetTitle(), "Export");
    EXPECT_EQ(dialog->m_titleText->GetLabel(), "Canceling...");
    release(*state);
    ASSERT_TRUE(pumpUntil([&] { return state->deleted; }));
    EXPECT_TRUE(state->sawCancel);
    EXPECT_FALSE(state->resultShown); // its work completed, yet nothing is shown
    EXPECT_TRUE(parent->IsShown());
}

TEST_F(ActionFixture, CloseBoxKeepsTheDialogWhateverTheAnswer) {
    auto* action = new SteppedAction(parent, state, {10, 100});
    ASSERT_TRUE(action->StartAction());
    ExportProgDialog* dialog = action->GetProgressDialog();
    step(dialog, "10% Export");

    // No: the work runs on, and so does its dialog; the parent stays hidden
    // until the end.
    hook.answer(wxID_NO);
    EXPECT_FALSE(dialog->Close());
    pumpEvents();
    ASSERT_EQ(hook.shown.size(), 1u);
    EXPECT_EQ(hook.shown[0].message, "Are you sure you want to cancel?");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsBeingDeleted());
    EXPECT_FALSE(parent->IsShown());
    EXPECT_TRUE(dialog->m_stdButtonsCancel->IsEnabled());

    // Yes: the dialog stays in its cancelling state until the worker stops.
    hook.answer(wxID_YES);
    EXPECT_FALSE(dialog->Close());
    pumpEvents();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->m_titleText->GetLabel(), "Canceling...");
    release(*state);
    ASSERT_TRUE(pumpUntil([&] { return state->deleted; }));
    EXPECT_FALSE(state->resultShown);
    EXPECT_TRUE(parent->IsShown());
}

TEST_F(ActionFixture, WorkEndingWhileTheCancelQuestionIsOpenEndsTheActionAfterTheAnswer) {
    struct Case {
        std::string name;
        bool closeBox; // else the Cancel button
        int answer;
    };
    const std::vector<Case> cases = {
        {"button, yes", false, wxID_YES},
        {"button, no", false, wxID_NO},
        {"close box, yes", true, wxID_YES},
        {"close box, no", true, wxID_NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = std::make_shared<ActionState>();
        auto* action = new SteppedAction(parent, state, {10, 100});
        ASSERT_TRUE(action->StartAction());
        ExportProgDialog* dialog = action->GetProgressDialog();
        step(dialog, "10% Export");
        // While the question is open the worker ends and the question's own
        // event loop handles its finished event; only then comes the answer.
        hook.answer(c.answer, [this](wxDialog*) {
            release(*state);
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->changed.wait(lock, [&] { return state->ended; });
            }
            pumpEvents();
            EXPECT_FALSE(state->deleted); // the action waits for the answer
        });
        if (c.closeBox) {
            EXPECT_FALSE(dialog->Close());
        } else {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(dialog->m_stdButtonsCancel);
            dialog->m_stdButtonsCancel->GetEventHandler()->ProcessEvent(click);
        }
        EXPECT_TRUE(state->deleted);
        EXPECT_TRUE(state->resultShown); // the work was complete: nothing was cancelled
        EXPECT_TRUE(parent->IsShown());
        pumpEvents();
    }
}

TEST_F(ActionFixture, ErrorsAreLoggedInsteadOfTheResult) {
    struct Case {
        wxString error;
        bool throwAtEnd;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"Not enough available storage space", false, "Not enough available storage space"},
        // The text is the message, not a format.
        {"50% %s done", false, "50% %s done"},
        {"", true, "Unknown error during export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        state = std::make_shared<ActionState>();
        log.records.clear();
        auto* action = new SteppedAction(parent, state, {});
        action->error = c.error;
        action->throwAtEnd = c.throwAtEnd;
        ASSERT_TRUE(action->StartAction());
        ASSERT_TRUE(pumpUntil([&] { return state->deleted; }));
        EXPECT_FALSE(state->resultShown);
        ASSERT_FALSE(log.records.empty());
        bool found = false;
        for (const LogCapture::Record& r : log.records) {
            found = found || (r.level == wxLOG_Error && r.text == c.logged);
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(parent->IsShown());
    }
}

TEST_F(ActionFixture, FailedStartLeavesNoDialogAndNoHiddenParent) {
    ActionProgressHelper::SimulateThreadFailureForTesting(true);
    auto* action = new SteppedAction(parent, state, {});
    const bool started = action->StartAction();
    ActionProgressHelper::SimulateThreadFailureForTesting(false);
    EXPECT_FALSE(started);
    EXPECT_TRUE(state->deleted);
    EXPECT_TRUE(parent->IsShown());
    for (wxWindow* window : wxTopLevelWindows) {
        EXPECT_EQ(dynamic_cast<ExportProgDialog*>(window), nullptr);
    }
}

namespace {

// The X window of a shown top-level window, as xprop writes it; empty
// while it has none.
std::string xWindowOf(wxWindow* window) {
    GtkWidget* widget = window->GetHandle();
    GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) {
        return std::string();
    }
    char id[32];
    snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(gdk_x11_window_get_xid(gdk)));
    return id;
}

// The mapped client windows from bottom to top, as the window manager
// stacks them.
std::vector<std::string> stacking() {
    const std::string line = runShell("xprop -root _NET_CLIENT_LIST_STACKING").output;
    std::vector<std::string> ids;
    for (std::string::size_type at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
        ids.push_back(line.substr(at, line.find_first_of(", \n", at) - at));
    }
    return ids;
}

bool inStacking(const std::string& window) {
    const std::vector<std::string> order = stacking();
    return !window.empty() && std::find(order.begin(), order.end(), window) != order.end();
}

// Whether the window manager has the first window mapped above the second.
bool stackedAbove(const std::string& upper, const std::string& lower) {
    const std::vector<std::string> order = stacking();
    const auto upperAt = std::find(order.begin(), order.end(), upper);
    const auto lowerAt = std::find(order.begin(), order.end(), lower);
    return !upper.empty() && !lower.empty() && upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
}

bool transientFor(const std::string& window, const std::string& owner) {
    return runShell("xprop -id " + window + " WM_TRANSIENT_FOR").output.find(owner) != std::string::npos;
}

// Logged errors shown as the application shows them: the toolkit's own
// message boxes, each in a loop of GTK's. The test's look at each box runs
// inside that loop, then answers it.
class ErrorBoxes : public wxModalDialogHook {
public:
    explicit ErrorBoxes(std::function<void(wxDialog*)> look)
        : _previous(wxLog::SetActiveTarget(new wxLogGui)), _look(std::move(look)) {
        Register();
    }
    ~ErrorBoxes() override {
        Unregister();
        delete wxLog::SetActiveTarget(_previous);
    }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<wxMessageDialog*>(dialog) == nullptr) {
            return wxID_NONE; // the test's own box
        }
        ++shown;
        wxTheApp->CallAfter([this, dialog] {
            _look(dialog);
            gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), GTK_RESPONSE_OK);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    wxLog* _previous;
    std::function<void(wxDialog*)> _look;
};

} // namespace

// A box open on the progress dialog when the work ends (an error logged
// while the action ran) stays above the window the user sees, under a real
// window manager: the dialog stays until the box is closed, and only then
// does the action end, the window that started it come back and the
// action's own error show, above that window.
TEST(ActionEnd, ABoxOpenOnTheProgressDialogStaysOnTopAndTheActionEndsAfterIt) {
    TempDir dir;
    WindowManager wm(dir.path());
    ASSERT_TRUE(wm.ready()) << wm.log();
    // A size of its own, as the progress dialog's Fit gives it: the toolkit
    // shows the frame at once instead of after the window manager has told
    // the frame's extents.
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "Library");
    parent->SetClientSize(parent->FromDIP(wxSize(400, 300)));
    ASSERT_TRUE(showAndWait(parent));
    std::string parentId;
    ASSERT_TRUE(pumpUntil([&] {
        parentId = xWindowOf(parent);
        return inStacking(parentId);
    }));
    auto state = std::make_shared<ActionState>();
    auto* action = new SteppedAction(parent, state, {100});
    action->error = "The folder is full";
    bool finishQueued = false;
    action->Bind(wxEVT_COMMAND_ACTION_FINISHED, [&](wxThreadEvent& event) {
        finishQueued = true;
        event.Skip();
    });
    ASSERT_TRUE(action->StartAction());
    wxWeakRef<wxWindow> progress(action->GetProgressDialog());
    std::string progressId;
    ASSERT_TRUE(pumpUntil([&] {
        progressId = xWindowOf(progress.get());
        return inStacking(progressId) && !inStacking(parentId);
    }));

    std::string actionErrorBox;
    ErrorBoxes errors([&](wxDialog* box) {
        ASSERT_TRUE(state->deleted) << "the action's error came while its first box was open";
        EXPECT_TRUE(pumpUntil([&] {
            actionErrorBox = xWindowOf(box);
            return stackedAbove(actionErrorBox, parentId);
        })) << "the action's error box " << actionErrorBox << " is not above the window " << parentId;
        EXPECT_TRUE(transientFor(actionErrorBox, parentId));
    });
    {
        wxDialog box(progress.get(), wxID_ANY, "QERA Player Error");
        box.CallAfter([&] {
            std::string boxId;
            EXPECT_TRUE(pumpUntil([&] {
                boxId = xWindowOf(&box);
                return stackedAbove(boxId, progressId);
            })) << boxId;
            release(*state);
            EXPECT_TRUE(pumpUntil([&] { return finishQueued; }));

            pumpEvents();
            // The action waits: its dialog stays with the box on top, and
            // the window that started it stays hidden.
            EXPECT_FALSE(state->deleted);
            EXPECT_TRUE(progress && progress->IsShown());
            // (GTK's and the window manager's view: the toolkit's own flag
            // may follow a late map event of the window's earlier showing.)
            EXPECT_FALSE(gtk_widget_get_visible(parent->GetHandle()));
            EXPECT_FALSE(inStacking(parentId));
            EXPECT_EQ(errors.shown, 0);
            EXPECT_TRUE(stackedAbove(boxId, progressId));
            EXPECT_TRUE(transientFor(boxId, progressId));
            box.EndModal(wxID_OK);
        });
        EXPECT_EQ(box.ShowModal(), wxID_OK);
    }
    EXPECT_TRUE(pumpUntil([&] { return state->deleted && errors.shown == 1 && !progress; }));
    EXPECT_TRUE(parent->IsShown());
    EXPECT_FALSE(actionErrorBox.empty());
    parent->Destroy();
}
