#include "ui/app/VellMoviesApp.h"

#include "ui/app/AppFolders.h"
#include "ui/app/EngineConfiguration.h"
#include "ui/app/FatalErrorBox.h"
#include "ui/app/FatalErrorRecord.h"
#include "ui/app/JournalLog.h"
#include "ui/app/KeyringCipherSecretSource.h"
#include "ui/app/ModalDialogTracker.h"
#include "ui/app/VellMoviesAppServer.h"
#include "ui/common/ApplicationInfo.h"
#include "ui/common/PowerHelper.h"
#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"
#include "ui/common/VPArtProvider.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include "base/Encryptor.h"
#include "library/shop/ShopItemVendorWeb.h"
#include "net/NetworkSettings.h"
#include "platform/desktop/DesktopSleepPrevention.h"
#include "platform/desktop/SecretServiceCredentialStore.h"
#include "platform/desktop/TerminationRequest.h"

#include <wx/config.h>
#include <wx/debug.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>

#include <csignal>


wxIMPLEMENT_APP_NO_MAIN(VellMoviesApp);

int VellMoviesApp::Main(int argc, char** argv) {
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}

bool VellMoviesApp::IsKnownAction(const wxString& action) {
    return action == "play" || action == "burn" || action == "export" || action == "download";
}

VellMoviesApp::VellMoviesApp()
    : m_server(nullptr), m_mainWindow(nullptr), m_checker(nullptr), m_shopVendor(nullptr), m_standalone(false) {
    wxHandleFatalExceptions(true);
}

VellMoviesApp::~VellMoviesApp() {
    delete m_checker;
    m_checker = nullptr;
    delete m_server;
    m_server = nullptr;
}

bool VellMoviesApp::OnInit() {
    {
        wxLogNull quiet;
        m_locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
        m_locale.AddCatalog("VellPlayer");
    }
    // What is logged goes to standard error (the desktop's journal); the
    // toolkit's log windows show only what the user must see.
    wxLog* windows = wxLog::GetActiveTarget();
    wxLog::SetActiveTarget(new JournalLog(windows));

    // Data in ~/.local/share and the configuration in ~/.config.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    // The configuration file is written into that folder, which a new
    // account may not have yet: without it the settings are lost at exit.
    wxFileName::Mkdir(wxStandardPaths::Get().GetUserConfigDir(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString name = wxStrFromStd(ApplicationInfo::DISPLAY_NAME);
    SetAppDisplayName(name);
    SetAppName(name);
    {
        wxLogNull quiet;
        m_checker = new wxSingleInstanceChecker();
        m_checker->CreateDefault();
    }
    if (!InitSoftwareUpdate()) {
        return true;
    }
    if (!wxAppConsoleBase::OnInit()) {
        return false;
    }
    if (!m_restart && IsAnotherInstanceRunning()) {
        return false;
    }
    // This process runs: what the first Play waits for starts now, ahead
    // of the library window.
    VellMoviesContentList::WarmUpEngines();
    const AppFolders folders = AppFolders::fromToolkit();
    FatalErrorRecord::setPath(folders.crashRecord);
    const bool crashedLastTime = FatalErrorRecord::takeRecord(StdFromWxStr(SysInfoReportGenerator::CrashLogFolder()));

    LoadUserSettings();
    InitContentManager();

    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxArtProvider::Push(new VPArtProvider);

    m_sleepPrevention.reset(new QeraPlatform::DesktopSleepPrevention());
    PowerHelper::SetSleepPrevention(m_sleepPrevention.get());

    m_server = new VellMoviesAppServer();
    if (!m_server->Create(VellMoviesAppServer::GetServiceName())) {
        delete m_server;
        m_server = nullptr;
    }

    setMainWindow(new VellMoviesContentList(nullptr, m_contentManager));
    if (!m_pendingContentDiscPath.empty()) {
        m_mainWindow->setContentDiscPath(m_pendingContentDiscPath);
        m_pendingContentDiscPath.clear();
    }
    m_mainWindow->Show();
    if (!m_pendingAction.empty()) {
        m_mainWindow->localFileAction(m_pendingAction, m_pendingFile);
        m_pendingAction.clear();
        m_pendingFile.clear();
    }
    SetTopWindow(m_mainWindow);

    m_modalDialogs.reset(new ModalDialogTracker());
    QeraPlatform::TerminationRequest::install([] { OnTerminateSignal(SIGTERM); });
    if (crashedLastTime) {
        wxLogInfo("The last run ended in a crash");
        CallAfter([this] { DisplayFatalError(true, wxString()); });
    }
    return true;
}

int VellMoviesApp::OnExit() {
    m_modalDialogs.reset();
    PowerHelper::SetSleepPrevention(nullptr);
    m_sleepPrevention.reset();
    m_credentials.reset();
    // A cipher still to be made now uses the key file; one being made
    // holds the keyring adapter until it is done.
    YEX::Encryptor::setSecretSource(nullptr);
    return SUBaseApp::OnExit();
}

void VellMoviesApp::OnTerminateSignal(int) {
    // Run from the event loop, not from the signal handler itself. (The
    // toolkit's own signal handling missed requests after an IPC exchange.)
    // That may be the loop of a modal dialog: GLib's loops all serve the
    // signal's source.
    VellMoviesApp& app = wxGetApp();
    wxLogInfo("Asked to end");
    if (app.m_modalDialogs == nullptr || !app.m_modalDialogs->anyShown()) {
        if (app.m_modalDialogs != nullptr) {
            app.m_modalDialogs->endAll(nullptr);
        }
        app.EndRun();
        return;
    }
    // Ending the main loop from inside a modal one would leave that one
    // running, and the main window closed under its dialog would delete
    // the dialog while its ShowModal still runs. The dialogs are cancelled
    // first; the window closes from the main loop once the last of them
    // has returned and the code that asked for it has run on.
    wxLogInfo("Cancelling the open dialogs first");
    app.m_modalDialogs->endAll([&app] { app.CallAfter(&VellMoviesApp::EndRun); });
}

void VellMoviesApp::EndRun() {
    // The same as a quit from the menu, without its question: the window's
    // settings and the library are saved as the window goes.
    if (m_mainWindow != nullptr) {
        m_mainWindow->Close(true);
    }
    // Also ends the loop at once: the closed window is deleted with the
    // toolkit's clean-up even when no idle turn comes first.
    ExitMainLoop();
}

void VellMoviesApp::setMainWindow(VellMoviesContentList* window) {
    if (m_mainWindow != nullptr) {
        m_mainWindow->Unbind(wxEVT_DESTROY, &VellMoviesApp::OnMainWindowDestroyed, this);
    }
    m_mainWindow = window;
    if (m_mainWindow != nullptr) {
        // Started in place, a disc's digital copy goes to the installation
        // instead of the redeem step.
        m_mainWindow->SetInstallRequired(IsInstallRequired());
        m_mainWindow->Bind(wxEVT_DESTROY, &VellMoviesApp::OnMainWindowDestroyed, this);
    }
}

void VellMoviesApp::OnMainWindowDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    // Children send their own destroy events; only the window itself counts.
    if (event.GetEventObject() == m_mainWindow) {
        m_mainWindow = nullptr;
    }
}

void VellMoviesApp::OnFatalException() {
    // In the signal handler: nothing but the record; the box is shown at
    // the next start.
    FatalErrorRecord::writeFromSignalHandler();
}

void VellMoviesApp::OnUnhandledException() {
    DisplayFatalError(false, FatalErrorBox::Describe(std::current_exception()));
}

void VellMoviesApp::DisplayFatalError(bool crashReport, const wxString& detail) {
    FatalErrorBox::Show(m_contentManager, crashReport, detail);
}

void VellMoviesApp::OnInitCmdLine(wxCmdLineParser& parser) {
    SUBaseApp::OnInitCmdLine(parser);
    parser.AddOption("contentdisc", wxEmptyString, wxEmptyString);
    parser.AddOption("f", "file", _("Local filename"));
    parser.AddOption("a", "action", _("Start specified action with file (play|burn|export)"));
    parser.AddSwitch("s", "standalone", "Launch in place");
    parser.AddParam(_("Local filename"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

bool VellMoviesApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    const bool result = SUBaseApp::OnCmdLineParsed(parser);
    if (parser.FoundSwitch("s") == wxCMD_SWITCH_ON) {
        m_standalone = true;
    }
    wxString disc;
    if (parser.Found("contentdisc", &disc)) {
        openContentDiscPath(disc);
    }
    wxString action;
    parser.Found("a", &action);
    if (action.empty()) {
        action = "play";
    }
    wxString file;
    parser.Found("f", &file);
    if (file.empty() && parser.GetParamCount() > 0) {
        file = parser.GetParam(0);
    }
    if (!file.empty()) {
        executeLocalFileAction(action, file);
    }
    return result;
}

void VellMoviesApp::MacOpenFile(const wxString& file) { executeLocalFileAction("play", file); }

bool VellMoviesApp::IsAnotherInstanceRunning() {
    if (m_checker == nullptr) {
        return false;
    }
    wxLogNull quiet;
    return m_checker->IsAnotherRunning();
}

bool VellMoviesApp::Forward(const wxString& topic, const wxString& payload) {
    const wxString service = VellMoviesAppServer::GetServiceName();
    const wxString problem = VellMoviesAppServer::CheckServiceName(service);
    if (!problem.empty()) {
        wxLogWarning("%s", problem);
        return false;
    }
    wxTCPClient client;
    wxConnectionBase* connection = nullptr;
    {
        wxLogNull quiet;
        connection = client.MakeConnection("localhost", service, topic);
    }
    if (connection == nullptr) {
        return false;
    }
    const bool sent = connection->Execute(payload);
    connection->Disconnect();
    delete connection;
    return sent;
}

void VellMoviesApp::openContentDiscPath(const wxString& path) {
    if (m_mainWindow != nullptr) {
        wxCommandEvent* event = new wxCommandEvent(wxEVT_CONTENTPATH, 0);
        event->SetString(path);
        QueueEvent(event);
    } else if (!m_restart && IsAnotherInstanceRunning()) {
        Forward(VellMoviesAppServer::TOPIC_CONTENT_DISC, path);
    } else {
        m_pendingContentDiscPath = path;
    }
}

void VellMoviesApp::executeLocalFileAction(const wxString& action, const wxString& file) {
    if (!IsKnownAction(action)) {
        // Whether from the command line or from another process: only the
        // known words reach the library window.
        wxLogWarning(_("Unknown action \"%s\" for \"%s\": use play, burn, export or download."), action, file);
        return;
    }
    if (m_mainWindow != nullptr) {
        m_mainWindow->localFileAction(action, file);
    } else if (!m_restart && IsAnotherInstanceRunning()) {
        Forward(VellMoviesAppServer::TOPIC_LOCAL_FILE_ACTION, action + ";" + file);
    } else {
        m_pendingAction = action;
        m_pendingFile = file;
    }
}

void VellMoviesApp::LoadUserSettings() {
    if (!m_credentials) {
        m_credentials.reset(new QeraPlatform::SecretServiceCredentialStore());
        // The key of the account's stored password lives in the keyring;
        // without one the engine keeps it in its private key file.
        YEX::Encryptor::setSecretSource(std::make_shared<KeyringCipherSecretSource>(
            std::make_shared<QeraPlatform::SecretServiceCredentialStore>()));
    }
    EngineConfiguration::LoadUserSettings(*wxConfigBase::Get(), YEX::NetworkSettings::defaultSettings(),
                                          m_credentials.get());
    EngineConfiguration::LoadDeviceSettings(*wxConfigBase::Get());
}

void VellMoviesApp::InitContentManager() {
    if (m_shopVendor == nullptr) {
        // Lives until the process ends (after the application object and
        // its manager, which keeps a pointer to it).
        static std::unique_ptr<YEX::ShopItemVendorWeb> vendor(new YEX::ShopItemVendorWeb());
        m_shopVendor = vendor.get();
    }
    EngineConfiguration::InitContentManager(*wxConfigBase::Get(), m_contentManager, AppFolders::fromToolkit(),
                                            m_shopVendor);
}

void VellMoviesApp::CheckForPendingActionTokens() {
    EngineConfiguration::CheckForPendingActionTokens(m_contentManager, AppFolders::fromToolkit().actionTokens);
}

void VellMoviesApp::ActivateNewContentPath(const wxString& path) {
    EngineConfiguration::ActivateNewContentPath(*wxConfigBase::Get(), m_contentManager, path);
}
