// The system report of support requests. Only the setup version is here so
// far: the version the service and the user agent are told.
#pragma once

#include <wx/string.h>

class SysInfoReportGenerator {
public:
    // ApplicationInfo::VERSION_LONG, or the translation of "Unknown" when
    // that is empty.
    static wxString GetSetupVersion();
};
