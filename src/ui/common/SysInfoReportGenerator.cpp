#include "ui/common/SysInfoReportGenerator.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/StringHelpers.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>

wxString SysInfoReportGenerator::GetSetupVersion() {
    const wxString version = wxStrFromStd(ApplicationInfo::VERSION_LONG);
    return version.empty() ? _("Unknown") : version;
}

bool SysInfoReportGenerator::WebViewEPubSupport() {
    wxConfigBase* config = wxConfigBase::Get();
    if (config == nullptr || !config->HasEntry("ForceViewer")) {
        return true;
    }
    return config->ReadBool("ForceViewer", false);
}

wxString SysInfoReportGenerator::GetInstalledAppPath() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    return wxFileName("/usr/bin", program.GetFullName()).GetFullPath();
}
