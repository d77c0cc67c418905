// The installation on the worker: the package's signature checked, the
// install helper run with administrator rights through the privileged
// runner (pkexec), and the new version started on the user-interface
// thread.
#include "softwareupdate/SUUpdateChecker.h"
#include "softwareupdate/helper/StagingName.h"

#include <Poco/Exception.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

void SUUpdateChecker::Install(const wxString& packagePath) {
    if (GetStatus() == SU_UPDATE_READY) {
        SetStatus(SU_UPDATE_INSTALL_PENDING, wxString(), -1);
    }
    if (GetStatus() != SU_UPDATE_INSTALL_PENDING) {
        return;
    }
    if (!packagePath.empty()) {
        // The helper may run in another folder: the path stands on its own.
        wxFileName path(packagePath);
        path.MakeAbsolute();
        m_packagePath = path.GetFullPath();
    }
    StartWorker();
}

void SUUpdateChecker::RunInstallation() {
    if (!RecoverInterruptedSwap()) {
        SetStatus(SU_UPDATE_ERROR, _("Update could not be installed"), -1);
        return;
    }
    if (m_packagePath.empty()) {
        SetStatus(SU_UPDATE_ERROR, _("Update could not be installed"), -1);
        return;
    }
    if (m_packageSignature.empty()) {
        // A package named on the command line: its signature is the Base64
        // text in the file beside it, checked with the installed key before
        // anything runs with administrator rights.
        std::ifstream signatureFile((m_packagePath + ".sig").utf8_string());
        std::string signature((std::istreambuf_iterator<char>(signatureFile)), std::istreambuf_iterator<char>());
        signature.erase(signature.find_last_not_of(" \t\r\n") + 1);
        if (signature.empty()) {
            SetStatus(SU_UPDATE_ERROR, _("Update signature could not be verified"), -1);
            return;
        }
        if (!VerifyPackage(m_packagePath, signature)) {
            return;
        }
        m_packageSignature = signature;
    }
    SetStatus(SU_UPDATE_INSTALLING, wxString(), -1);
    if (DoInstallPackage()) {
        CallAfter(&SUUpdateChecker::LaunchApp);
    } else {
        SetStatus(SU_UPDATE_ERROR, _("Update could not be installed"), -1);
    }
}

bool SUUpdateChecker::RecoverInterruptedSwap() {
    // A swap killed between its two renames leaves nothing at the prefix:
    // this program, the helper and the settings lie in the old tree inside
    // the staging folder, and only root can reach them there. Whatever the
    // package turns out to be, that tree goes back first, so that a refused
    // or failed installation still leaves the installed version in place.
    wxFileName tree(wxFileName(m_installHelper).GetPath(), wxString());
    if (tree.GetDirCount() < 2) {
        return true;
    }
    tree.RemoveLastDir(); // the helper's bin folder
    const wxString oldTree = tree.GetPath();
    const wxString prefix = wxString::FromUTF8(StagingName::prefixOfOldTree(oldTree.utf8_string()));
    if (prefix.empty()) {
        return true;
    }
    wxLogInfo("Software Update: %s is the old tree of an interrupted update; putting it back at %s", oldTree, prefix);
    if (RunPrivileged({"--recover"}) != 0) {
        return false;
    }
    m_recoveredFrom = oldTree;
    m_recoveredTo = prefix;
    m_installHelper = InRecoveredTree(m_installHelper);
    m_packagePath = InRecoveredTree(m_packagePath);
    return true;
}

wxString SUUpdateChecker::InRecoveredTree(const wxString& path) const {
    wxString rest;
    if (m_recoveredFrom.empty() || !path.StartsWith(m_recoveredFrom + "/", &rest)) {
        return path;
    }
    return m_recoveredTo + "/" + rest;
}

int SUUpdateChecker::RunPrivileged(const std::vector<std::string>& helperArguments) {
    Poco::Process::Args args = {m_installHelper.utf8_string()};
    args.insert(args.end(), helperArguments.begin(), helperArguments.end());
    // A fork whose program is missing still looks started: ask first.
    if (access(m_privilegedRunner.utf8_string().c_str(), X_OK) != 0) {
        wxLogInfo("Software Update: %s cannot be run: %s", m_privilegedRunner, wxString(std::strerror(errno)));
        return -1;
    }
    Poco::Pipe output;
    int exitCode = -1;
    try {
        Poco::ProcessHandle process = Poco::Process::launch(m_privilegedRunner.utf8_string(), args, nullptr, &output,
                                                            &output);
        Poco::PipeInputStream in(output);
        std::string line;
        while (std::getline(in, line)) {
            std::cout << line << '\n';
        }
        std::cout.flush();
        exitCode = process.wait();
    } catch (const Poco::Exception& e) {
        wxLogInfo("Software Update: the installer could not be run: %s", wxString::FromUTF8(e.displayText()));
        return -1;
    }
    switch (exitCode) {
    case 0:
        break;
    case RUNNER_DISMISSED:
        wxLogInfo("Software Update: the authentication was dismissed");
        break;
    case RUNNER_NOT_AUTHORISED:
        wxLogInfo("Software Update: not authorised to install");
        break;
    default:
        wxLogInfo("Software Update: the installer ended with status %d", exitCode);
        break;
    }
    return exitCode;
}

bool SUUpdateChecker::DoInstallPackage() {
    // The helper checks the signature again against the key of the
    // installed tree: the package may have changed since it was checked here.
    wxLogDebug("Commmand line: %s \"%s\" \"%s\" \"%s\"", m_privilegedRunner, m_installHelper, m_packagePath,
               wxString::FromUTF8(m_packageSignature));
    return RunPrivileged({m_packagePath.utf8_string(), m_packageSignature}) == 0;
}

void SUUpdateChecker::LaunchApp() {
    const wxString app = m_settings->Get("LaunchApp");
    if (app.empty()) {
        return;
    }
    wxArrayString arguments = m_relaunchArguments;
    arguments.Add("--softwareupdate_restart");
    // After a recovery the settings' folder lies at the prefix.
    if (RunApp(InRecoveredTree(m_settings->NormalizePath(app)), arguments, false)) {
        SetStatus(SU_UPDATE_INSTALLED, wxString(), -1);
    } else {
        SetStatus(SU_UPDATE_ERROR, _("Could not restart the application"), -1);
    }
}

bool SUUpdateChecker::RunApp(const wxString& path, const wxArrayString& arguments, bool) {
    const std::string program = path.utf8_string();
    if (access(program.c_str(), X_OK) != 0 || wxDirExists(path)) {
        return false;
    }
    Poco::Process::Args args;
    for (const wxString& argument : arguments) {
        args.push_back(argument.utf8_string());
    }
    try {
        Poco::Process::launch(program, args);
    } catch (const Poco::Exception& e) {
        wxLogInfo("Software Update: %s could not be started: %s", path, wxString::FromUTF8(e.displayText()));
        return false;
    }
    return true;
}

bool SUUpdateChecker::PrepareRestart() {
    SetStatus(SU_UPDATE_PREPARING, wxString(), -1);
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    const wxString copy = wxFileName(m_downloadFolder, program.GetFullName()).GetFullPath();
    if (!wxCopyFile(program.GetFullPath(), copy, true)) {
        SetStatus(SU_UPDATE_ERROR, _("Could not copy application"), -1);
        return false;
    }
    const wxString settingsFolder = wxFileName(m_settings->GetFileName()).GetPath();
    for (const wxString& dependency : m_settings->GetList("Dependencies/file")) {
        wxFileName source(dependency);
        source.MakeAbsolute(settingsFolder);
        wxFileName destination(dependency);
        destination.MakeAbsolute(m_downloadFolder);
        if (!wxFileName::Mkdir(destination.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
            return false;
        }
        if (!wxCopyFile(source.GetFullPath(), destination.GetFullPath(), true)) {
            SetStatus(SU_UPDATE_ERROR, _("Could not copy dependency"), -1);
            return false;
        }
    }
    m_restartProgramPath = copy;
    return true;
}
