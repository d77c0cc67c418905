// The one application object: it owns the content manager for the whole
// life of the process, sets up the locale, the single running instance and
// the local IPC server, configures the engine from the user settings,
// creates the main window, and turns a crash or an escaped exception into
// an error box.
#pragma once

#include "softwareupdate/SUBaseApp.h"

#include "library/ContentManager.h"

#include <wx/intl.h>

#include <memory>

class ModalDialogTracker;
class VellMoviesContentList;
class VellMoviesAppServer;
class wxSingleInstanceChecker;
class wxWindowDestroyEvent;

namespace QeraPlatform {
class CredentialStore;
class SleepPrevention;
} // namespace QeraPlatform

namespace YEX {
class ShopItemVendor;
}

class VellMoviesApp : public SUBaseApp {
public:
    // The program's entry: the toolkit's entry with its assertions off and
    // its debug messages dropped; the application object comes from the
    // creation hook that this unit registers.
    static int Main(int argc, char** argv);

    // The action words a file request may carry.
    static bool IsKnownAction(const wxString& action);

    VellMoviesApp();
    ~VellMoviesApp() override;

    bool OnInit() override;
    int OnExit() override;
    void OnFatalException() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    void OnUnhandledException() override;
    // The desktop's request to open a file: a play request. (This toolkit
    // never calls it: the desktop passes files on the command line.)
    void MacOpenFile(const wxString& file);

    void DisplayFatalError(bool crashReport, const wxString& detail);
    bool IsInstallRequired() const { return m_standalone; }

    void openContentDiscPath(const wxString& path);
    void executeLocalFileAction(const wxString& action, const wxString& file);

    void LoadUserSettings();
    void InitContentManager();
    void CheckForPendingActionTokens();
    void ActivateNewContentPath(const wxString& path);

    YEX::ContentManager& contentManager() { return m_contentManager; }
    VellMoviesContentList* mainWindow() const { return m_mainWindow; }
    // The main window of this process (tests set one up without OnInit).
    void setMainWindow(VellMoviesContentList* window);
    const wxString& pendingContentDiscPath() const { return m_pendingContentDiscPath; }
    const wxString& pendingAction() const { return m_pendingAction; }
    const wxString& pendingFile() const { return m_pendingFile; }
    VellMoviesAppServer* ipcServer() const { return m_server; }

private:
    // Asks the instance checker; false when there is none or it fails.
    bool IsAnotherInstanceRunning();
    // Sends one request to the running instance; false when it cannot be
    // reached (the request is then lost, as the running one never heard it).
    bool Forward(const wxString& topic, const wxString& payload);
    void OnMainWindowDestroyed(wxWindowDestroyEvent& event);
    static void OnTerminateSignal(int signal);
    // Closes the main window without asking and ends the main loop.
    void EndRun();

    YEX::ContentManager m_contentManager;
    VellMoviesAppServer* m_server;
    wxLocale m_locale;
    VellMoviesContentList* m_mainWindow;
    wxSingleInstanceChecker* m_checker;
    wxString m_pendingContentDiscPath;
    wxString m_pendingAction;
    wxString m_pendingFile;
    YEX::ShopItemVendor* m_shopVendor;
    bool m_standalone;
    // The desktop services the start-up sets up; released at exit.
    std::unique_ptr<QeraPlatform::CredentialStore> m_credentials;
    std::unique_ptr<QeraPlatform::SleepPrevention> m_sleepPrevention;
    // The modal dialogs shown, ended before the program ends on request.
    std::unique_ptr<ModalDialogTracker> m_modalDialogs;
};

wxDECLARE_APP(VellMoviesApp);
