// The application class of the update library: the switch that marks an
// instance started after an update ("sur"), and the install mode ("su",
// "sup") in which the process only installs a package with a progress
// window.
#pragma once

#include <wx/app.h>
#include <wx/cmdline.h>

class SUUpdateChecker;

class SUBaseApp : public wxApp {
public:
    SUBaseApp();
    ~SUBaseApp() override;

    // Called by the application's start-up after its locale, names and
    // instance checker: false when install mode has started (the start-up
    // then ends at once, reporting success); true for a normal start. An
    // unreadable settings file in install mode throws.
    bool InitSoftwareUpdate();
    // Before the event loop handles its first event: in install mode,
    // starts the installation of the package given, when one was.
    void OnLaunched() override;

    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    bool IsSoftwareUpdateRestart() const { return m_restart; }
    bool IsSoftwareUpdateInstallMode() const { return m_installMode; }
    const wxString& GetSoftwareUpdatePackage() const { return m_packagePath; }

protected:
    bool m_restart;
    bool m_installMode;
    SUUpdateChecker* m_installChecker;
    wxString m_packagePath;
};
