// Base of the long file actions of the user interface (export of an item,
// import or move of files): the work (DoAction) runs on a worker thread of
// its own while a progress dialog without a parent shows the title, a
// message, a gauge and Cancel, the launcher shows the percentage and the
// window that started the action is hidden. The worker reaches the user
// interface only through two events that it queues to the action.
//
// An action is made with new and started once; from then on it owns
// itself: it deletes itself at its end, and also when StartAction fails.
// Nobody else deletes a started action. A caller may bind its own handler
// of wxEVT_COMMAND_ACTION_FINISHED on the action; bound after the action's
// own, it runs first and must skip the event.
#pragma once

#include <wx/event.h>
#include <wx/icon.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>

class ExportProgDialog;
class TaskbarHelperBase;
class wxWindow;

// Integer: percent done, 0 to 100. Queued by SendProgress.
wxDECLARE_EVENT(wxEVT_COMMAND_ACTION_PROGRESS, wxThreadEvent);
// Queued by the worker as its last act; the outcome lies in the action.
wxDECLARE_EVENT(wxEVT_COMMAND_ACTION_FINISHED, wxThreadEvent);

class ActionProgressHelper : public wxEvtHandler, public wxThreadHelper {
public:
    explicit ActionProgressHelper(wxWindow* parent);
    ~ActionProgressHelper() override;

    // Starts the worker, then shows the progress dialog and hides the
    // parent. False when the worker cannot start: the action has then
    // deleted itself and shown nothing.
    virtual bool StartAction();
    // The worker's entry: DoAction, then the finished event.
    wxThread::ExitCode Entry() override;
    // Marks the action cancelled and shows the cancelling state; the worker
    // stops at its next look at the flag.
    virtual void CancelAction();
    // After an action without error that was not cancelled.
    virtual void ShowResult() {}
    // Asks "Are you sure you want to cancel?"; true when it cancelled.
    bool confirmCancel();

    bool isCancelled() const { return m_cancelled.load(); }
    const wxString& GetErrorMessage() const { return m_errorMessage; }
    ExportProgDialog* GetProgressDialog() const { return m_progressDialog; }

    // Makes StartAction fail as when the worker cannot be created (for the
    // tests of the callers' failure paths).
    static void SimulateThreadFailureForTesting(bool fail);

protected:
    // The work, on the worker thread: looks at m_cancelled often, may call
    // SendProgress, sets m_errorMessage on failure and touches no window.
    virtual void DoAction() = 0;
    // Worker thread: queues one progress event.
    void SendProgress(int percent);

    wxWindow* m_parent; // not owned; hidden while the action runs
    ExportProgDialog* m_progressDialog = nullptr;
    wxString m_errorMessage;  // written by the worker, read after the end
    // Partial work that could not be undone after a cancel (a file left on
    // a device): shown although a cancelled action shows nothing else.
    wxString m_undoErrorMessage;
    wxString m_resultMessage; // shown on success by the exporters
    std::atomic<bool> m_cancelled{false};
    wxString m_title;
    wxString m_message;
    TaskbarHelperBase* m_taskbar = nullptr;
    wxIcon m_icon;

private:
    bool m_asking = false;        // confirmCancel's question is open
    bool m_finishPending = false; // the finished event came meanwhile

    bool m_waitingForBoxes = false; // the end waits for boxes on the dialog

    void OnProgress(wxThreadEvent& event);
    void OnFinish(wxThreadEvent& event);
    // The end of the work: left to confirmCancel while its question is
    // open, else endAfterBoxes.
    void endUnlessAsking();
    // Ends the action now, or once no box is open on its progress dialog.
    void endAfterBoxes();
    void OnIdleWhileBoxesOpen(wxIdleEvent& event);
    // Shows the outcome, gives the parent back and deletes this.
    void finish();
    void OnCancelBtnClick(wxCommandEvent& event);
    void OnProgDlgClose(wxCloseEvent& event);
};
