// The mixin of the modal dialogs that start one named task of the content
// manager and react on the user-interface thread when it has ended. It
// follows the task through the engine's task observer, hands its end over
// to the dialog's thread as a thread event that carries a copy of the
// outcome (the observer's own fields are written on the task's thread and
// are never read from the dialog), and then calls TaskFinished. It also
// holds the checks those dialogs share: the service-version check while a
// dialog opens and the Caps Lock warning on password fields.
//
// A dialog class derives from its layout first and from this second, so
// that the window exists for the whole life of the mixin.
#pragma once

#include "library/ContentManagerTaskHelper.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

// What the followed task left at its end, copied on the task's thread.
struct ContentTaskEnd {
    std::string taskName;
    bool failed = false;
    YEX::ContentManager::ContentTaskResult result = YEX::TASK_RESULT_SUCCESS;
    std::string message;
};

// Queued to the dialog window when the followed task has ended; its payload
// is a ContentTaskEnd.
wxDECLARE_EVENT(wxEVT_CONTENT_TARGET_TASK_FINISHED, wxThreadEvent);

class ContentTaskHelper : public YEX::ContentManagerTaskHelper {
public:
    // The manager must outlive the dialog; the dialog is the window that
    // derives from this.
    ContentTaskHelper(wxWindow* dialog, YEX::ContentManager& manager);
    ~ContentTaskHelper() override;

    YEX::ContentManager& contentManager() const { return manager; }

    // Engine thread: queues the copy of the outcome to the dialog.
    void onTargetTaskFinished() override;

    // The Caps Lock warning for a password field: true (and nothing shown)
    // while Caps Lock is off; otherwise a rich tooltip points at the target.
    bool CheckPasswordKeyboardInput(wxWindow* target);

    // What a version check's thread shares with the dialog.
    struct VersionCheck;
    // Whether the dialog still waits for the version check (busy).
    bool VersionCheckPending() const { return m_versionCheck != nullptr; }

protected:
    // The dialog's ShowModal. Until the service has answered the version
    // check of this run, `runModal` (the layout's modal loop) runs at once
    // while the check runs on a thread of its own, and the dialog shows its
    // busy state (VersionCheckRunning) until the service has answered: no
    // window waits on the network, and Cancel (or Escape) ends a check that
    // hangs. The dialog then ends with wxID_CANCEL when the service demands
    // a newer application, when the user cancels the retry of an
    // unreachable service, or on any other failure of the check. A check
    // still running when the dialog ends runs on without it (on the
    // manager's thread pool, whose end the manager's destruction waits
    // for). Once the verdict is known the dialog shows without a busy state,
    // or not at all when a newer application is demanded.
    int ShowModalWithVersionCheck(const std::function<int()>& runModal);
    // The dialog's busy state while the check runs: its inputs and its
    // affirmative button disabled, the focus on Cancel; the idle state (and
    // its first field's focus) when `running` is false. Only the dialogs
    // that check show one.
    virtual void VersionCheckRunning(bool /*running*/) {}

    // User-interface thread: the reaction to the end of the followed task.
    virtual void TaskFinished() = 0;

    // The outcome of the task that ended last (valid in TaskFinished).
    const ContentTaskEnd& LastTaskEnd() const { return m_lastEnd; }
    bool TaskFailed() const { return m_lastEnd.failed; }
    YEX::ContentManager::ContentTaskResult TaskResult() const { return m_lastEnd.result; }
    wxString GetFailMsg() const;

private:
    // Centres the dialog on the window that opened it, at its present size.
    void CentreOnOpener();
    void OnContentTaskFinished(wxThreadEvent& event);
    void StartVersionCheck();
    void StopWaitingForVersionCheck();
    void OnVersionCheckDone(wxThreadEvent& event);
    void EndDialog(int result);

    wxWindow* m_dialog;
    ContentTaskEnd m_lastEnd;
    // The check under way, shared with its thread; null when none is.
    std::shared_ptr<VersionCheck> m_versionCheck;
};
