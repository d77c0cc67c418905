// The entry of the test programs that need the toolkit: starts it as a GUI
// application (the application class that the program links, else a plain
// one) without running its start-up, runs the tests, and shuts it down.
// The cases share the process: after each case no window and no settings
// object is left, after each suite the application's name and installation
// folder are the first ones again (a suite may set them for its cases), and
// each case has folders of its own.
#include "support/desktop/CaseIsolation.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>

namespace {

class ToolkitPerCase : public testing::EmptyTestEventListener {
public:
    ToolkitPerCase()
        : _appName(wxTheApp->GetAppName()), _vendorName(wxTheApp->GetVendorName()),
          _installPrefix(wxStandardPaths::Get().GetInstallPrefix()) {}

    void OnTestEnd(const testing::TestInfo&) override {
        // Windows a case left open go now, not in a later case.
        for (int round = 0; round < 20 && !wxTopLevelWindows.empty(); ++round) {
            for (wxWindow* window : wxTopLevelWindows) {
                if (!window->IsBeingDeleted()) {
                    window->Destroy();
                }
            }
            QeraTest::pumpEvents();
        }
        EXPECT_TRUE(wxTopLevelWindows.empty()) << "a window of the case stayed";
        // The next case's settings come from its own home.
        delete wxConfigBase::Set(nullptr);
    }

    void OnTestSuiteEnd(const testing::TestSuite&) override {
        wxTheApp->SetAppName(_appName);
        wxTheApp->SetVendorName(_vendorName);
        wxStandardPaths::Get().SetInstallPrefix(_installPrefix);
    }

private:
    const wxString _appName;
    const wxString _vendorName;
    const wxString _installPrefix;
};

// A failed toolkit check fails the test instead of opening a dialog.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS(); // listing needs no display
    }
    if (wxApp::GetInstance() == nullptr && wxApp::GetInitializerFunction() == nullptr) {
        wxApp::SetInstance(new wxApp());
    }
    wxSetAssertHandler(failOnAssert);
    char* toolkitArgv[] = {argv[0], nullptr};
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) {
        fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    wxInitAllImageHandlers();
    // Log lines go to standard error: no log window opens in a test.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    QeraTest::isolateDesktopCases();
    // Appended last, so that it ends each case before the folders go.
    testing::UnitTest::GetInstance()->listeners().Append(new ToolkitPerCase);
    const int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
