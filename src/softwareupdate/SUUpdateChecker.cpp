/*
 * Decides whether an update check may start, runs it on a worker thread and publishes its state.
 * Check sets SU_UPDATE_CHECKING and starts the worker; Entry then reads the status to choose
 * between Prepare and RunInstallation, so the status has to be in place before StartWorker. Both
 * threads report through SetStatus, which stores status, text and progress under m_statusLock and
 * queues SendStatus for the user-interface thread. JoinWorker waits for the last worker before
 * another is created and before the object goes away.
 */
#include "softwareupdate/SUUpdateChecker.h"

#include <Poco/Exception.h>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/textfile.h>

wxDEFINE_EVENT(wxEVT_SU_UPDATE_STATUS_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SU_UPDATE_PROGRESS, wxCommandEvent);

namespace {

// The caller owns the result, which is never null. An error left empty means that the file itself
// was read.
SUSettings* readSettings(const wxString& fileName, bool installMode, wxString& error) {
    if (installMode) {
        return new SUSettings(fileName);
    }
    try {
        return new SUSettings(fileName);
    } catch (const Poco::Exception& e) {
        error = wxString::FromUTF8(e.displayText());
        // For the journal: the status text carries it to the user.
        wxLogInfo("Software Update: the settings %s could not be read: %s",
                     SUSettings::GetSettingsFileName(fileName), error);
        return new SUSettings(fileName, "<SoftwareUpdateInfo/>");
    }
}

} // namespace

SUUpdateChecker::SUUpdateChecker(const wxString& settingsFileName, bool installMode)
    : m_status(installMode ? SU_UPDATE_INSTALL_PENDING : SU_UPDATE_IDLE) {
    // Done in the body because m_settingsError is declared after m_settings and must be
    // constructed before readSettings writes to it.
    m_settings.reset(readSettings(settingsFileName, installMode, m_settingsError));
    m_statusText = m_settingsError;
    wxFileName helper(wxStandardPaths::Get().GetExecutablePath());
    // Only the file name is replaced: a program at /opt/app/bin/viewer gives
    // /opt/app/bin/qera-update-helper.
    helper.SetFullName("qera-update-helper");
    m_installHelper = helper.GetFullPath();
}

bool SUUpdateChecker::CanUpdate() const { return m_settingsError.empty() && !m_settings->Get("InfoURL").empty(); }

SUUpdateChecker::~SUUpdateChecker() {
    // The download loop looks at the flag once per block, so the wait can last until a pending
    // read or an installation step returns.
    m_cancel = true;
    JoinWorker();
}

void SUUpdateChecker::JoinWorker() {
    // The flag is set only after Run succeeded, so a thread that was created but never ran is not
    // waited for.
    if (m_workerToJoin && GetThread() != nullptr) {
        GetThread()->Wait();
    }
    m_workerToJoin = false;
}

SUUpdateChecker::UpdateStatus SUUpdateChecker::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_status;
}

int SUUpdateChecker::GetProgress() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_progress;
}

wxString SUUpdateChecker::GetStatusText() const {
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_statusText.Clone();
}

void SUUpdateChecker::Check(bool force, const wxString& installedVersion) {
    if (!force) {
        wxString last = wxConfigBase::Get()->Read("UpdateLastCheck", wxString());
        wxDateTime lastCheck;
        if (!last.empty() && lastCheck.ParseISOCombined(last, 'T')) {
            // With 24 hours this adds 86,400,000 ms: after a check at 10:00, an unforced one at
            // 09:59 the next day is not due. A missing or unparsable time lets the check go on.
            wxDateTime due = lastCheck + wxTimeSpan::Milliseconds(static_cast<wxLongLong>(m_interval) * 3600000);
            if (!due.IsEarlierThan(wxDateTime::Now())) {
                SetStatus(SU_UPDATE_NOT_DUE, wxString(), -1);
                return;
            }
        }
    }
    const UpdateStatus status = GetStatus();
    // A forced check (the user's Update or Retry) starts again after a
    // failed or cancelled one; otherwise the checker keeps its outcome.
    const bool again = force && (status == SU_UPDATE_ERROR || status == SU_UPDATE_CANCELLED);
    if (status != SU_UPDATE_IDLE && status != SU_UPDATE_NOT_DUE && !again) {
        return;
    }
    // The cancel of an earlier check is not this one's.
    m_cancel = false;
    // Passing through this status also makes a repeated error a change again: a retry goes from
    // error to checking to error, and the events are sent anew.
    SetStatus(SU_UPDATE_CHECKING, wxString(), -1);
    if (!m_settingsError.empty()) {
        SetStatus(SU_UPDATE_ERROR, m_settingsError, -1);
        return;
    }
    if (!installedVersion.empty()) {
        m_installedVersion = installedVersion;
    }
    if (m_installedVersion.empty()) {
        DetermineLocalAppVersion();
    }
    // m_force is not the argument: force only skips the interval, while m_force drops the version
    // comparison in Prepare, which then needs no installed version.
    if (!m_force && m_installedVersion.empty()) {
        SetStatus(SU_UPDATE_ERROR, "Installed version unknown", -1);
        return;
    }
    // Read here, on the caller's thread, so that the worker does not touch the configuration.
    m_releaseChannel = wxConfigBase::Get()->Read("ReleaseChannel", wxString());
    StartWorker();
}

bool SUUpdateChecker::StartWorker() {
    JoinWorker();
    if (CreateThread(wxTHREAD_JOINABLE) != wxTHREAD_NO_ERROR) {
        SetStatus(SU_UPDATE_ERROR, "Could not create the worker thread", -1);
        return false;
    }
    if (GetThread()->Run() != wxTHREAD_NO_ERROR) {
        SetStatus(SU_UPDATE_ERROR, "Could not run the worker thread!", -1);
        return false;
    }
    m_workerToJoin = true;
    return true;
}

void SUUpdateChecker::DetermineLocalAppVersion() {
    if (m_force) {
        return;
    }
    // The sources are tried in order, each only when the one before gave nothing: the text itself,
    // the first line of a file, the VERSION file of an installed tree.
    m_installedVersion = m_settings->Get("AppVersion");
    if (m_installedVersion.empty()) {
        const wxString versionFile = m_settings->GetPath("AppVersionRef[@type='file']");
        wxTextFile file;
        if (!versionFile.empty() && wxFileName::FileExists(versionFile) && file.Open(versionFile)) {
            // An empty file has no first line to ask for.
            if (file.GetLineCount() > 0) {
                m_installedVersion = file.GetFirstLine();
            }
            file.Close();
        }
    }
    if (m_installedVersion.empty()) {
        const wxString bundle = m_settings->Get("AppVersionRef[@type='bundle']");
        if (!bundle.empty()) {
            m_installedVersion = GetBundleVersion(m_settings->NormalizePath(bundle));
        }
    }
}

wxString SUUpdateChecker::GetBundleVersion(const wxString& path) const {
    // An installed tree carries its version in the first line of the file
    // "VERSION" at its top; no tree or no file: no version.
    wxTextFile file;
    const wxString versionFile = wxFileName(path, "VERSION").GetFullPath();
    wxString version;
    if (wxFileName::FileExists(versionFile) && file.Open(versionFile)) {
        if (file.GetLineCount() > 0) {
            version = file.GetFirstLine();
        }
        file.Close();
    }
    return version;
}

wxThread::ExitCode SUUpdateChecker::Entry() {
    try {
        // Read once, at the start: SetStatus changes it while the chosen step runs. Any status but
        // these two ends the thread without work.
        const UpdateStatus status = GetStatus();
        if (status == SU_UPDATE_INSTALL_PENDING) {
            RunInstallation();
        } else if (status == SU_UPDATE_CHECKING) {
            Prepare();
        }
    } catch (const Poco::Exception& e) {
        // Caught before std::exception, its base class, because displayText carries the message
        // while what() gives only the exception's name.
        SetStatus(SU_UPDATE_ERROR, wxString::FromUTF8(e.displayText()), -1);
    } catch (const std::exception& e) {
        // Nothing may leave the thread: any other failure ends the same way.
        SetStatus(SU_UPDATE_ERROR, wxString::FromUTF8(e.what()), -1);
    }
    return static_cast<wxThread::ExitCode>(0);
}

wxString SUUpdateChecker::GetStatusDescription() const {
    UpdateStatus status;
    wxString text;
    int progress;
    {
        // One lock for all three values, so that the text and progress belong to the status;
        // separate getter calls could mix two states.
        std::lock_guard<std::mutex> lock(m_statusLock);
        status = m_status;
        text = m_statusText.Clone();
        progress = m_progress;
    }
    switch (status) {
    case SU_UPDATE_CHECKING:
        return _("Checking for update...");
    case SU_UPDATE_DOWNLOADING: {
        wxString description = _("Downloading update");
        // At 0 the percentage is left out; at 45 the text ends in "(45% complete)".
        if (progress > 0) {
            description += " (" + wxString::Format(_("%d%% complete"), progress) + ")";
        }
        return description;
    }
    case SU_UPDATE_VERIFYING:
        return _("Verifying update...");
    case SU_UPDATE_ERROR: {
        wxString description = _("Update Error");
        if (!text.empty()) {
            description += ": " + text;
        }
        return description;
    }
    case SU_UPDATE_READY:
        return _("Restart to finish update");
    case SU_UPDATE_PREPARING:
        return _("Preparing install...");
    case SU_UPDATE_INSTALLING:
        return _("Installing update...");
    case SU_UPDATE_INSTALLED:
        return _("Update installed");
    case SU_UPDATE_UP_TO_DATE:
        return _("Latest version is already installed");
    // Idle, cancelled, not due and install pending have no description.
    default:
        return wxString();
    }
}

void SUUpdateChecker::SetStatus(UpdateStatus status, const wxString& text, int progress) {
    bool statusChanged;
    bool progressChanged;
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        // The text is not compared: a new text with the same status and progress is stored but
        // sends no event.
        statusChanged = status != m_status;
        progressChanged = progress != m_progress;
        m_status = status;
        m_progress = progress;
        // A deep copy: the text is read on the other thread.
        m_statusText = text.Clone();
        // Under the lock: whoever sees the new status finds it traced.
        if ((statusChanged || progressChanged) && m_statusTrace) {
            m_statusTrace(status, progress);
        }
    }
    if (!statusChanged && !progressChanged) {
        return;
    }
    // Outside the block above, because GetStatusDescription takes the same non-recursive lock and
    // would deadlock inside it.
    wxLogDebug("Software Update: %s", GetStatusDescription());
    CallAfter(&SUUpdateChecker::SendStatus, statusChanged, progressChanged);
}

void SUUpdateChecker::SendStatus(bool statusChanged, bool progressChanged) {
    if (statusChanged) {
        wxCommandEvent event(wxEVT_SU_UPDATE_STATUS_CHANGED, 0);
        // The value is the one at delivery, not at the change: if checking and error are both
        // queued before the event loop runs, both events carry error.
        event.SetInt(GetStatus());
        event.SetEventObject(this);
        ProcessEvent(event);
    }
    if (progressChanged) {
        wxCommandEvent event(wxEVT_SU_UPDATE_PROGRESS, 0);
        event.SetInt(GetProgress());
        event.SetEventObject(this);
        ProcessEvent(event);
    }
}
