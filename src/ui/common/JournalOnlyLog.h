// Records for the application's log alone (standard error, the session's
// journal), never for the toolkit's log windows: those show every warning
// and plain message in a modal box, which suits what the user must act on
// but not a property of the desktop that nobody can change from here.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

class JournalOnlyLog {
public:
    // Logs the text at warning level through the toolkit's log, marked so
    // that the application's log target keeps it out of the windows.
    static void Warning(const wxString& text);

    // The record was marked so.
    static bool IsJournalOnly(const wxLogRecordInfo& info);
};
