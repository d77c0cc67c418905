// The application's log target: every message that the log level lets
// through goes to standard error (the desktop session's journal); only
// errors, warnings and plain messages also reach the toolkit's log windows,
// so that informational lines never open a box, and those marked for the
// journal alone (JournalOnlyLog) do not either.
#pragma once

#include <wx/log.h>

#include <cstdio>

class JournalLog : public wxLog {
public:
    // windows: the toolkit's own target for the user (owned); journal: the
    // stream the lines go to (not owned).
    explicit JournalLog(wxLog* windows, std::FILE* journal = stderr);
    ~JournalLog() override;

    void Flush() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_windows;
    std::FILE* m_journal;
};
