#include "ui/app/JournalLog.h"

#include <cstdio>

JournalLog::JournalLog(wxLog* windows) : m_windows(windows) {}

JournalLog::~JournalLog() { delete m_windows; }

void JournalLog::Flush() {
    wxLog::Flush();
    if (m_windows != nullptr) {
        m_windows->Flush();
    }
}

void JournalLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    const char* kind = level <= wxLOG_Error ? "Error" : level == wxLOG_Warning ? "Warning" : "Info";
    std::fprintf(stderr, "%s: %s\n", kind, static_cast<const char*>(msg.utf8_str()));
    std::fflush(stderr);
    if (m_windows != nullptr && level <= wxLOG_Message) {
        m_windows->LogRecord(level, msg, info);
    }
}
