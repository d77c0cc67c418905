// The update checker: decides whether a check is due, runs it on a worker
// thread of its own and reports every change of its state through two
// events that it sends to itself on the user-interface thread.
//
// Only the check's start and its reporting are here: the worker's steps
// (the information request, the download and the installation) are not
// there yet. A check logs that and goes back to SU_UPDATE_IDLE; an
// installation ends in SU_UPDATE_ERROR.
#pragma once

#include "softwareupdate/SUSettings.h"

#include <wx/event.h>
#include <wx/sharedptr.h>
#include <wx/thread.h>

#include <atomic>
#include <mutex>

// Both carried by a wxCommandEvent with id 0 that the checker processes
// itself: the integer is the status, or the progress.
wxDECLARE_EVENT(wxEVT_SU_UPDATE_STATUS_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SU_UPDATE_PROGRESS, wxCommandEvent);

class SUUpdateChecker : public wxEvtHandler, public wxThreadHelper {
public:
    enum UpdateStatus {
        SU_UPDATE_IDLE = 0,
        SU_UPDATE_CHECKING = 1,
        SU_UPDATE_DOWNLOADING = 2,
        SU_UPDATE_VERIFYING = 3,
        SU_UPDATE_ERROR = 4,
        SU_UPDATE_CANCELLED = 5,
        SU_UPDATE_READY = 6,
        SU_UPDATE_PREPARING = 7,
        SU_UPDATE_INSTALL_PENDING = 8,
        SU_UPDATE_INSTALLING = 9,
        SU_UPDATE_INSTALLED = 10,
        SU_UPDATE_NOT_DUE = 11,
        SU_UPDATE_UP_TO_DATE = 12,
    };

    // Reads the settings (an empty name: the default file); an unreadable
    // file throws. In install mode the status starts at
    // SU_UPDATE_INSTALL_PENDING.
    SUUpdateChecker(const wxString& settingsFileName, bool installMode);
    // Sets the cancel flag and waits for a running worker.
    ~SUUpdateChecker() override;

    // Starts a check unless one is not due (unforced, within the interval)
    // or the checker is past its idle and not-due states. The outcome
    // arrives through the status.
    void Check(bool force, const wxString& installedVersion);
    // Starts the installation of the package on the worker.
    void Install(const wxString& packagePath);

    UpdateStatus GetStatus() const;
    int GetProgress() const;
    wxString GetStatusText() const;
    wxString GetStatusDescription() const;
    // From any thread: stores the values and, when the status or the
    // progress changed, sends the events later on the user-interface thread.
    void SetStatus(UpdateStatus status, const wxString& text, int progress);
    bool IsRestartRequired() const { return false; }
    // Whether a check can find and fetch an update at all. False while the
    // worker's steps are not there: the window keeps its Update command
    // disabled then.
    static bool CanUpdate() { return false; }

    const SUSettings& GetSettings() const { return *m_settings; }

    // Hours that must pass between two unforced checks.
    unsigned int m_interval = 24;
    std::atomic<bool> m_cancel{false};
    // A worker was started and not yet joined. A finished joinable thread
    // keeps its resources until it is joined, so each one is waited for,
    // running or not, before the next starts and at the end.
    bool m_workerToJoin = false;
    wxString m_installedVersion;
    bool m_force = false;
    wxString m_downloadFolder;
    wxString m_restartProgramPath;
    wxString m_packagePath;
    wxArrayString m_relaunchArguments;
    // The release channel read by the last check, for the worker.
    wxString m_releaseChannel;

protected:
    wxThread::ExitCode Entry() override;

private:
    void SendStatus(bool statusChanged, bool progressChanged);
    void DetermineLocalAppVersion();
    wxString GetBundleVersion(const wxString& path) const;
    // Waits for a previous worker, then starts a new one; false with the
    // status set to SU_UPDATE_ERROR when that fails.
    bool StartWorker();
    // Waits for the last worker, if one was started, running or finished.
    void JoinWorker();
    void Prepare();
    void RunInstallation();

    mutable std::mutex m_statusLock;
    UpdateStatus m_status = SU_UPDATE_IDLE;
    wxString m_statusText;
    int m_progress = -1;
    wxSharedPtr<SUSettings> m_settings;
};
