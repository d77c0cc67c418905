// The application's log target: every record a line of the journal, and
// in the toolkit's boxes only what the user must see.
#include "ui/app/JournalLog.h"

#include "platform/desktop/DesktopSleepPrevention.h"
#include "support/TestSupport.h"
#include "ui/common/JournalOnlyLog.h"
#include "ui/common/PowerHelper.h"

#include <gtest/gtest.h>

#include <wx/generic/logg.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The toolkit's log windows, deciding as always what to show, with the
// boxes they would show recorded instead.
class RecordedBoxes : public wxLogGui {
public:
    explicit RecordedBoxes(std::shared_ptr<std::vector<std::string>> boxes) : _boxes(std::move(boxes)) {}

protected:
    void DoShowSingleLogMessage(const wxString& message, const wxString&, int) override {
        _boxes->push_back(message.utf8_string());
    }
    void DoShowMultipleLogMessages(const wxArrayString& messages, const wxArrayInt&, const wxArrayLong&,
                                   const wxString&, int) override {
        for (const wxString& message : messages) {
            _boxes->push_back(message.utf8_string());
        }
    }

private:
    std::shared_ptr<std::vector<std::string>> _boxes;
};

// The application's target, active while it lives, with the journal in a
// file of the test's folder.
class Journal {
public:
    explicit Journal(const std::string& path)
        : _path(path),
          _file(std::fopen(path.c_str(), "w")),
          _boxes(std::make_shared<std::vector<std::string>>()),
          _log(new RecordedBoxes(_boxes), _file),
          _previous(wxLog::SetActiveTarget(&_log)) {}
    ~Journal() {
        wxLog::SetActiveTarget(_previous);
        std::fclose(_file);
    }

    // What reached each side once the records of every thread are handled.
    std::vector<std::string> boxes() {
        wxLog::FlushActive();
        return *_boxes;
    }
    std::string text() {
        wxLog::FlushActive();
        return QeraTest::readFile(_path);
    }

private:
    std::string _path;
    std::FILE* _file;
    std::shared_ptr<std::vector<std::string>> _boxes;
    JournalLog _log;
    wxLog* _previous;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

} // namespace

TEST(JournalLogTest, EveryRecordIsJournaledAndOnlyThoseForTheUserAreShown) {
    struct Case {
        const char* name;
        void (*log)();
        const char* line;
        bool shown;
    };
    const Case cases[] = {
        {"an error", [] { wxLogError("The disc cannot be read."); }, "Error: The disc cannot be read.\n", true},
        {"a warning", [] { wxLogWarning("The file was renamed."); }, "Warning: The file was renamed.\n", true},
        {"a warning for the journal alone", [] { JournalOnlyLog::Warning("The desktop lacks a service."); },
         "Warning: The desktop lacks a service.\n", false},
    };
    for (const Case& c : cases) {
        QeraTest::TempDir dir;
        Journal journal(dir.file("journal"));
        c.log();
        EXPECT_EQ(c.line, journal.text()) << c.name;
        EXPECT_EQ(c.shown ? 1u : 0u, journal.boxes().size()) << c.name;
    }
}

TEST(JournalLogTest, ADesktopWithoutSleepPreventionIsJournaledOnceAndNeverShown) {
    // Neither logind nor a screen saver on the test's buses.
    QeraTest::TempDir dir;
    Journal journal(dir.file("journal"));
    const std::string line = "Warning: Could not create power manager assertion.\n";
    auto prevention = std::make_unique<QeraPlatform::DesktopSleepPrevention>();
    PowerHelper::SetSleepPrevention(prevention.get());
    for (int play = 0; play < 2; ++play) {
        PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
        if (play == 0) {
            ASSERT_TRUE(QeraTest::waitUntil([&] { return journal.text().find("power manager") != std::string::npos; }))
                << journal.text();
        }
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    }
    // The service's calls have all ended once it is gone.
    PowerHelper::SetSleepPrevention(nullptr);
    prevention.reset();
    const std::string text = journal.text();
    EXPECT_EQ(1u, count(text, line)) << text;
    EXPECT_EQ(0u, count("\n" + text, "\nError: ")) << text;
    EXPECT_TRUE(journal.boxes().empty());
}
