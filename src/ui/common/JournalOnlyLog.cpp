#include "ui/common/JournalOnlyLog.h"

namespace {

const char* const JOURNAL_ONLY_KEY = "qera.journal_only";

} // namespace

void JournalOnlyLog::Warning(const wxString& text) {
    if (!wxLOG_IS_ENABLED(Warning)) {
        return;
    }
    wxMAKE_LOGGER(Warning).Store(JOURNAL_ONLY_KEY, wxUIntPtr(1)).Log("%s", text);
}

bool JournalOnlyLog::IsJournalOnly(const wxLogRecordInfo& info) {
    wxUIntPtr marked = 0;
    return info.GetNumValue(JOURNAL_ONLY_KEY, &marked) && marked != 0;
}
