// Ending the modal dialogs shown, each in the loop it runs: the toolkit's
// own dialogs and GTK's message boxes, one inside the other, as a request
// to end the program finds them.
#include "ui/app/ModalDialogTracker.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Kind { Dialog, MessageBox, FileDialog };

// Shows a modal dialog of that kind; "cancel", "ok" or another answer.
std::string show(Kind kind, const wxString& title) {
    if (kind == Kind::Dialog || kind == Kind::FileDialog) {
        // GTK's file chooser enters the hook twice: its own ShowModal and
        // the toolkit dialog's around its loop.
        std::unique_ptr<wxDialog> dialog(kind == Kind::Dialog ? new wxDialog(nullptr, wxID_ANY, title)
                                                              : new wxFileDialog(nullptr, title));
        const int answer = dialog->ShowModal();
        return answer == wxID_CANCEL ? "cancel" : answer == wxID_OK ? "ok" : std::to_string(answer);
    }
    const int answer = wxMessageBox(title, title, wxOK | wxCANCEL);
    return answer == wxCANCEL ? "cancel" : answer == wxOK ? "ok" : std::to_string(answer);
}

// Runs `step` the next time the loop running then is idle (a GLib source,
// as the request to end arrives).
void whenIdle(std::function<void()> step) {
    auto* held = new std::function<void()>(std::move(step));
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* own = static_cast<std::function<void()>*>(data);
            (*own)();
            delete own;
            return G_SOURCE_REMOVE;
        },
        held);
}

} // namespace

TEST(ModalDialogTracker, EndsNestedDialogsOfEitherKindAndTellsWhenTheLastHasReturned) {
    struct Case {
        const char* name;
        Kind outer;
        Kind inner;
    };
    const Case cases[] = {
        {"DialogInDialog", Kind::Dialog, Kind::Dialog},
        {"MessageBoxInDialog", Kind::Dialog, Kind::MessageBox},
        {"DialogInMessageBox", Kind::MessageBox, Kind::Dialog},
        {"MessageBoxInMessageBox", Kind::MessageBox, Kind::MessageBox},
        {"FileDialogInDialog", Kind::Dialog, Kind::FileDialog},
        {"MessageBoxInFileDialog", Kind::FileDialog, Kind::MessageBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDialogTracker tracker;
        std::vector<std::string> events;
        std::string innerAnswer;
        whenIdle([&] {
            // Inside the outer dialog's loop.
            events.push_back(tracker.anyShown() ? "outer shown" : "outer not shown");
            whenIdle([&] {
                // Inside the inner dialog's loop.
                tracker.endAll([&] { events.push_back(tracker.anyShown() ? "ended, one still shown" : "ended"); });
            });
            innerAnswer = show(c.inner, "Inner");
            events.push_back("inner returned");
        });
        const std::string outerAnswer = show(c.outer, "Outer");
        events.push_back("outer returned");
        EXPECT_EQ("cancel", innerAnswer);
        EXPECT_EQ("cancel", outerAnswer);
        EXPECT_EQ((std::vector<std::string>{"outer shown", "inner returned", "ended", "outer returned"}), events);
        EXPECT_FALSE(tracker.anyShown());
    }
}

TEST(ModalDialogTracker, OnceEndingNoDialogIsShown) {
    for (Kind kind : {Kind::Dialog, Kind::MessageBox}) {
        ModalDialogTracker tracker;
        int ended = 0;
        // With none shown the handler runs at once.
        tracker.endAll([&] { ++ended; });
        EXPECT_EQ(1, ended);
        EXPECT_TRUE(tracker.ending());
        // A dialog asked for afterwards returns cancelled without a loop:
        // nothing else would end it.
        bool looped = false;
        whenIdle([&] { looped = true; });
        EXPECT_EQ("cancel", show(kind, "Later"));
        EXPECT_FALSE(tracker.anyShown());
        EXPECT_EQ(1, ended);
        // The idle step runs only in a loop; none ran for the refused dialog.
        EXPECT_FALSE(looped);
        while (!looped) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
}
