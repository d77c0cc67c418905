// Collects what the toolkit's log receives while it is the active target
// (so that no log window opens in a test).
#pragma once

#include <wx/log.h>

#include <string>
#include <vector>

namespace QeraTest {

class LogCapture : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        std::string text;
    };

    LogCapture() : _previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(_previous); }

    std::vector<Record> records;

    bool contains(wxLogLevel level, const std::string& part) const {
        for (const Record& record : records) {
            if (record.level == level && record.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        records.push_back(Record{level, msg.utf8_string()});
    }

private:
    wxLog* _previous;
};

} // namespace QeraTest
