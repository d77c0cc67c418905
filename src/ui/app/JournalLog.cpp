/*
 * Splits log records between a stream, which gets them all, and the toolkit's windows target,
 * which gets a filtered part.
 */
#include "ui/app/JournalLog.h"

#include "ui/common/JournalOnlyLog.h"

JournalLog::JournalLog(wxLog* windows, std::FILE* journal) : m_windows(windows), m_journal(journal) {}

JournalLog::~JournalLog() { delete m_windows; }

void JournalLog::Flush() {
    wxLog::Flush();
    if (m_windows != nullptr) {
        m_windows->Flush();
    }
}

void JournalLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    // A lower level is more serious in wxWidgets, so plain messages are labelled "Info" too.
    const char* kind = level <= wxLOG_Error ? "Error" : level == wxLOG_Warning ? "Warning" : "Info";
    std::fprintf(m_journal, "%s: %s\n", kind, static_cast<const char*>(msg.utf8_str()));
    // Flushed per line, so that a crash loses none.
    std::fflush(m_journal);
    if (m_windows != nullptr && level <= wxLOG_Message && !JournalOnlyLog::IsJournalOnly(info)) {
        m_windows->LogRecord(level, msg, info);
    }
}
