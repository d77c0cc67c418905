// The update checker: decides whether a check is due, runs it on a worker
// thread of its own and reports every change of its state through two
// events that it sends to itself on the user-interface thread.
//
// The worker's steps live in files of their own: the information request,
// the download and the signature check (SUUpdateCheckerDownload.cpp), the
// installation through the privileged runner and the relaunch
// (SUUpdateCheckerInstall.cpp), and the modal presentation
// (SUUpdateCheckerModal.cpp).
#pragma once

#include "softwareupdate/SUSettings.h"

#include <wx/event.h>
#include <wx/sharedptr.h>
#include <wx/thread.h>

#include <atomic>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

// Both carried by a wxCommandEvent with id 0 that the checker processes
// itself: the integer is the status, or the progress.
wxDECLARE_EVENT(wxEVT_SU_UPDATE_STATUS_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SU_UPDATE_PROGRESS, wxCommandEvent);

class wxWindow;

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

    // Reads the settings (an empty name: the default file). In install mode
    // the status starts at SU_UPDATE_INSTALL_PENDING and an unreadable file
    // throws. Otherwise an unreadable file is logged and leaves the checker
    // idle with the reason as its status text; every check then ends in
    // SU_UPDATE_ERROR with it.
    SUUpdateChecker(const wxString& settingsFileName, bool installMode);
    // Sets the cancel flag and waits for a running worker.
    ~SUUpdateChecker() override;

    // Starts a check unless one is not due (unforced, within the interval)
    // or the checker is past its idle and not-due states; a forced check
    // also starts after an error or a cancel. The outcome arrives through
    // the status.
    void Check(bool force, const wxString& installedVersion);
    // From SU_UPDATE_READY or SU_UPDATE_INSTALL_PENDING: starts the
    // installation on the worker; a non-empty path replaces the package.
    // In any other status nothing happens.
    void Install(const wxString& packagePath);
    // The modal presentation for the window that started a check or an
    // installation: true when no update was needed.
    bool ShowUpdateStatusModal(wxWindow* parent, bool askConfirmation);
    // Asks whether to update now: true when the user agrees.
    bool ShowUpdateConfirmation(wxWindow* parent);

    // Whether the signature verifies the package with the settings' "Key";
    // on false the status is already SU_UPDATE_ERROR.
    bool VerifyPackage(const wxString& packagePath, const std::string& signature);
    // The file name's extension is "pkg", in any letter case.
    static bool IsSupportedPackageType(const wxString& path);
    // Copies the running program and the settings' dependencies into the
    // download folder for a restart installation. Nothing calls it.
    bool PrepareRestart();

    UpdateStatus GetStatus() const;
    int GetProgress() const;
    wxString GetStatusText() const;
    wxString GetStatusDescription() const;
    // From any thread: stores the values and, when the status or the
    // progress changed, sends the events later on the user-interface thread.
    void SetStatus(UpdateStatus status, const wxString& text, int progress);
    bool IsRestartRequired() const { return false; }
    // Whether a check can find and fetch an update at all: the settings
    // were read and name the update information. Without it the window
    // keeps its Update command disabled.
    bool CanUpdate() const;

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
    // The signature of the package to install (Base64): from the update
    // information after a download, from the file beside the package
    // (package path + ".sig") in install mode.
    std::string m_packageSignature;
    // The program that runs the install helper with administrator rights,
    // and the helper. The runner is given the helper's path, the package
    // and its signature; exit status 0 means installed.
    wxString m_privilegedRunner = "/usr/bin/pkexec";
    wxString m_installHelper;

    // Called for every change of status or progress, at once on the thread
    // that made it (unlike the events): a trace of the exact sequence. It
    // runs under the status lock, so it must not call the checker.
    std::function<void(UpdateStatus status, int progress)> m_statusTrace;

    // Exit statuses of pkexec: the user dismissed the authentication
    // prompt, or is not authorised.
    static constexpr int RUNNER_DISMISSED = 126;
    static constexpr int RUNNER_NOT_AUTHORISED = 127;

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
    // Run from the old tree that a swap interrupted between its renames
    // left in a staging folder: has the helper put that tree back at its
    // prefix. False when that failed.
    bool RecoverInterruptedSwap();
    // A path inside the old tree put back by RecoverInterruptedSwap, at its
    // new place; any other path as it is.
    wxString InRecoveredTree(const wxString& path) const;
    // Runs the helper with these arguments through the privileged runner:
    // the runner's exit status, -1 when it could not be run.
    int RunPrivileged(const std::vector<std::string>& helperArguments);
    bool DoInstallPackage();
    void LaunchApp();
    bool RunApp(const wxString& path, const wxArrayString& arguments, bool);
    // Writes "UpdateLastCheck" on the user-interface thread.
    void RecordCheck();

    mutable std::mutex m_statusLock;
    UpdateStatus m_status = SU_UPDATE_IDLE;
    wxString m_statusText;
    int m_progress = -1;
    wxSharedPtr<SUSettings> m_settings;
    // Where the old tree of an interrupted swap was and where it was put
    // back; written by the worker before it queues LaunchApp.
    wxString m_recoveredFrom;
    wxString m_recoveredTo;
    // Why the settings could not be read; empty when they were.
    wxString m_settingsError;
};
