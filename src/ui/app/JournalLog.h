// The application's log target: every message that the log level lets
// through goes to standard error (the desktop session's journal); only
// errors, warnings and plain messages also reach the toolkit's log windows,
// so that informational lines never open a box.
#pragma once

#include <wx/log.h>

class JournalLog : public wxLog {
public:
    // windows: the toolkit's own target for the user (owned).
    explicit JournalLog(wxLog* windows);
    ~JournalLog() override;

    void Flush() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_windows;
};
