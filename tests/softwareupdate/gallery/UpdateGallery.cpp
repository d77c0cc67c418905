// The update progress window at its three moments a user looks at (the
// download, the verified package, a failure), written as PNG files for
// scripts/screenshots (not a test). The checker's statuses are set here;
// the window is kept from acting on them (installing the ready package,
// closing at the failure) so that each moment stays on the screen.
#include "softwareupdate/SUProgressDialog.h"
#include "softwareupdate/SUUpdateChecker.h"

#include "support/TestSupport.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdio>
#include <string>

namespace {

void pumpFor(long milliseconds) {
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    while (wxGetLocalTimeMillis() < end) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(20);
    }
}

bool picture(const std::string& file) {
    pumpFor(800);
    const QeraTest::CommandResult r = QeraTest::runShell(
        "id=$(xwininfo -name 'Software Update' | awk '/Window id:/ {print $4}') && [ -n \"$id\" ] && "
        "timeout 20 import -window \"$id\" " +
        QeraTest::shellQuote(file));
    if (r.exitCode != 0) {
        fprintf(stderr, "no picture %s: %s\n", file.c_str(), r.output.c_str());
    }
    return r.exitCode == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    wxApp::SetInstance(new wxApp());
    char* toolkitArgv[] = {argv[0], nullptr};
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) {
        fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    bool ok = true;
    {
        QeraTest::TempDir dir;
        QeraTest::writeFile(dir.file("SoftwareUpdate.xml"), "<SoftwareUpdateInfo/>");
        SUUpdateChecker checker(dir.file("SoftwareUpdate.xml"), false);
        checker.SetStatus(SUUpdateChecker::SU_UPDATE_DOWNLOADING, wxString(), 40);
        SUProgressDialog* dialog = new SUProgressDialog(nullptr, &checker);
        // Bound after the window's handler, so called before it: the window
        // sees no status change, only the progress events refresh its text.
        checker.Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, [](wxCommandEvent&) {});
        dialog->Show();
        ok = picture(out + "/update-download.png") && ok;
        dialog->FindWindow(wxID_CANCEL)->Disable();
        checker.SetStatus(SUUpdateChecker::SU_UPDATE_READY, wxString(), 100);
        ok = picture(out + "/update-ready.png") && ok;
        checker.SetStatus(SUUpdateChecker::SU_UPDATE_ERROR, "Update signature could not be verified", -1);
        ok = picture(out + "/update-error.png") && ok;
        dialog->Destroy();
        pumpFor(100);
    }
    wxEntryCleanup();
    return ok ? 0 : 1;
}
