#include "ui/common/SysInfoReportGenerator.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/StringHelpers.h"

#include <wx/intl.h>

wxString SysInfoReportGenerator::GetSetupVersion() {
    const wxString version = wxStrFromStd(ApplicationInfo::VERSION_LONG);
    return version.empty() ? _("Unknown") : version;
}
