// Small questions about the installed application, asked by the start-up,
// the main window, the about box and the support report.
#pragma once

#include <wx/string.h>

class SysInfoReportGenerator {
public:
    // ApplicationInfo::VERSION_LONG, or the translation of "Unknown" when
    // that is empty.
    static wxString GetSetupVersion();
    // Whether EPUB books open in the built-in viewer page: true unless the
    // user settings hold "ForceViewer" (then its value, default false).
    static bool WebViewEPubSupport();
    // Where the program would lie when installed for every user: the
    // system's program folder ("/usr/bin") joined with the running
    // program's file name.
    static wxString GetInstalledAppPath();
};
