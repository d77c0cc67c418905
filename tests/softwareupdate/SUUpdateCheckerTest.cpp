/*
 * Drives the update checker through its decisions without any update service: whether a check is
 * due, which installed version counts, and which events and descriptions a status brings. The
 * settings written here name no InfoURL, so a check that really starts goes to checking and then
 * ends in an error from its worker, which the tests take as proof that it ran. The time of the
 * last check lives in the program-wide wxConfig, so it is cleared before each test and written
 * before the call of Check() that reads it. Events reach the recording vectors only when pending
 * events are processed.
 */
#include "softwareupdate/SUUpdateChecker.h"

#include "StatusTrail.h"

#include "support/TestSupport.h"
#include "support/desktop/LogCapture.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/datetime.h>

#include <vector>

namespace {

class SUUpdateCheckerTest : public ::testing::Test {
protected:
    // The configuration outlives a single test, so a time left by an earlier one could otherwise
    // decide whether a check is due here.
    void SetUp() override {
        wxConfigBase::Get()->DeleteEntry("UpdateLastCheck");
        wxConfigBase::Get()->DeleteEntry("ReleaseChannel");
    }

    // Each call overwrites the same file, so a checker should be made right after the settings
    // meant for it.
    std::string settings(const std::string& body) {
        const std::string path = _dir.file("SoftwareUpdate.xml");
        QeraTest::writeFile(path, "<SoftwareUpdateInfo>" + body + "</SoftwareUpdateInfo>");
        return path;
    }

    // Records the status events of the checker.
    void listen(SUUpdateChecker& checker) {
        // The bindings last as long as the checker, and listening twice to one checker would
        // record each event twice. The event's integer is the status here and the percentage
        // below.
        checker.Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, [this](wxCommandEvent& e) { _statuses.push_back(e.GetInt()); });
        checker.Bind(wxEVT_SU_UPDATE_PROGRESS, [this](wxCommandEvent& e) { _progresses.push_back(e.GetInt()); });
    }

    // Runs the deferred calls until the status is reached (or a safety limit).
    bool waitForStatus(SUUpdateChecker& checker, SUUpdateChecker::UpdateStatus status) {
        return QeraTest::waitUntil(
            [&] {
                wxTheApp->ProcessPendingEvents();
                // Wants both the status and its event as the last one recorded, so listen() must
                // come first. The status alone may change on the worker's side before its event
                // has been delivered here.
                return checker.GetStatus() == status && !_statuses.empty() && _statuses.back() == status;
            },
            30000);
    }

    static wxString hoursAgo(double hours) {
        // Whole seconds, with fractions of hours allowed: 3 gives 10800 seconds and 0.5 gives
        // 1800.
        wxDateTime when = wxDateTime::Now() - wxTimeSpan::Seconds(static_cast<wxLongLong>(hours * 3600));
        return when.FormatISOCombined('T');
    }

    QeraTest::TempDir _dir;
    // Shared by all the checkers a test listens to, so a test that uses several clears it in
    // between.
    std::vector<int> _statuses;
    std::vector<int> _progresses;
};

} // namespace

TEST_F(SUUpdateCheckerTest, ACheckIsDueOnlyWhenMoreThanTheIntervalHasPassed) {
    struct Case {
        wxString lastCheck;
        bool due;
    };
    const Case cases[] = {
        {"", true},
        {"not a date", true},
        {hoursAgo(3), false},
        // A second short of the interval: not due; a second past it: due.
        {(wxDateTime::Now() - wxTimeSpan::Hours(24) + wxTimeSpan::Seconds(1)).FormatISOCombined('T'), false},
        {(wxDateTime::Now() - wxTimeSpan::Hours(24) - wxTimeSpan::Seconds(1)).FormatISOCombined('T'), true},
    };
    for (const Case& c : cases) {
        SUUpdateChecker checker(settings("<AppVersion>7.1.0.7004</AppVersion>"), false);
        // The check's worker may end before the test looks: the trail has
        // every status it went through.
        QeraTest::StatusTrail trail(checker);
        // Written before Check(), which compares it with the present time; an empty or unreadable
        // time counts as due.
        wxConfigBase::Get()->Write("UpdateLastCheck", c.lastCheck);
        _statuses.clear();
        listen(checker);
        checker.Check(false, "");
        if (c.due) {
            // The settings name no service.
            EXPECT_TRUE(waitForStatus(checker, SUUpdateChecker::SU_UPDATE_ERROR)) << c.lastCheck;
            EXPECT_EQ(trail.statuses(), (std::vector<int>{SUUpdateChecker::SU_UPDATE_CHECKING,
                                                          SUUpdateChecker::SU_UPDATE_ERROR}))
                << c.lastCheck;
            EXPECT_EQ("Update Error: InfoURL not specified", checker.GetStatusDescription());
        } else {
            // Needs no waiting: Check() itself settles that nothing is due, before it returns.
            EXPECT_EQ(SUUpdateChecker::SU_UPDATE_NOT_DUE, checker.GetStatus()) << c.lastCheck;
            EXPECT_EQ(trail.statuses(), std::vector<int>{SUUpdateChecker::SU_UPDATE_NOT_DUE}) << c.lastCheck;
        }
    }
}

TEST_F(SUUpdateCheckerTest, AnEndedCheckerStartsAgainFromNotDueOrWhenForcedAfterAnError) {
    SUUpdateChecker checker(settings("<AppVersion>7.1.0.7004</AppVersion>"), false);
    checker.SetStatus(SUUpdateChecker::SU_UPDATE_UP_TO_DATE, "", -1);
    wxConfigBase::Get()->Write("UpdateLastCheck", hoursAgo(3));
    checker.Check(false, "");
    // The last check was 3 hours ago, within the 24, so the unforced call replaces "up to date"
    // with "not due".
    EXPECT_EQ(SUUpdateChecker::SU_UPDATE_NOT_DUE, checker.GetStatus());
    {
        QeraTest::StatusTrail trail(checker);
        listen(checker);
        // Forced, so the same 3 hours no longer hold the check back.
        checker.Check(true, "");
        ASSERT_TRUE(waitForStatus(checker, SUUpdateChecker::SU_UPDATE_ERROR));
        EXPECT_EQ(trail.statuses(),
                  (std::vector<int>{SUUpdateChecker::SU_UPDATE_CHECKING, SUUpdateChecker::SU_UPDATE_ERROR}));
    }

    // An unforced check that is due does nothing in the error status.
    checker.SetStatus(SUUpdateChecker::SU_UPDATE_ERROR, "disk full", -1);
    // 30 hours are past the interval, so it is the error status alone that stops the check below.
    wxConfigBase::Get()->Write("UpdateLastCheck", hoursAgo(30));
    // Delivers the events of the SetStatus() above before the list is cleared; otherwise they
    // would arrive later and look like events of Check().
    wxTheApp->ProcessPendingEvents();
    _statuses.clear();
    checker.Check(false, "");
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(SUUpdateChecker::SU_UPDATE_ERROR, checker.GetStatus());
    EXPECT_TRUE(_statuses.empty());
}

TEST_F(SUUpdateCheckerTest, TheInstalledVersionComesFromTheCallerTheSettingsOrTheVersionFile) {
    {
        SUUpdateChecker checker(settings("<AppVersion>1.0.0.1</AppVersion>"), false);
        checker.Check(true, "7.1.0.7004");
        // Can be read at once, as the version is settled before Check() returns. The caller's
        // version wins over the one in the settings.
        EXPECT_EQ("7.1.0.7004", checker.m_installedVersion);
    }
    {
        SUUpdateChecker checker(settings("<AppVersion>1.0.0.1</AppVersion>"), false);
        checker.Check(true, "");
        EXPECT_EQ("1.0.0.1", checker.m_installedVersion);
    }
    {
        QeraTest::writeFile(_dir.file("version.txt"), "2.0.0.2\nsecond line\n");
        SUUpdateChecker checker(settings("<AppVersionRef type='file'>version.txt</AppVersionRef>"), false);
        checker.Check(true, "");
        // Only the first line of the file counts, without its line break.
        EXPECT_EQ("2.0.0.2", checker.m_installedVersion);
    }
}

TEST_F(SUUpdateCheckerTest, WithoutAnyVersionOnlyAForcedCheckRuns) {
    {
        SUUpdateChecker checker(settings("<AppVersionRef type='bundle'>/nowhere.app</AppVersionRef>"), false);
        checker.Check(true, "");
        // The error is set within Check() itself, without a worker, so it is read without waiting.
        EXPECT_EQ(SUUpdateChecker::SU_UPDATE_ERROR, checker.GetStatus());
        EXPECT_EQ("Update Error: Installed version unknown", checker.GetStatusDescription());
    }
    {
        SUUpdateChecker checker(settings(""), false);
        QeraTest::StatusTrail trail(checker);
        // The check above passed true as well and was still refused: it is this member, not the
        // argument, that lets a check run without a version.
        checker.m_force = true;
        checker.Check(true, "");
        // The check runs: its worker then finds no service to ask.
        ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_ERROR));
        EXPECT_EQ(trail.statuses(),
                  (std::vector<int>{SUUpdateChecker::SU_UPDATE_CHECKING, SUUpdateChecker::SU_UPDATE_ERROR}));
        EXPECT_EQ("Update Error: InfoURL not specified", checker.GetStatusDescription());
    }
}

TEST_F(SUUpdateCheckerTest, OnlyAChangedStatusOrProgressSendsEvents) {
    SUUpdateChecker checker(settings(""), false);
    listen(checker);
    checker.SetStatus(SUUpdateChecker::SU_UPDATE_DOWNLOADING, "", 40);
    checker.SetStatus(SUUpdateChecker::SU_UPDATE_DOWNLOADING, "", 40);
    // Delivers whatever both calls queued, so that a second event for the repeated 40 would show
    // up in the vectors.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(std::vector<int>{SUUpdateChecker::SU_UPDATE_DOWNLOADING}, _statuses);
    EXPECT_EQ(std::vector<int>{40}, _progresses);
}

TEST_F(SUUpdateCheckerTest, DescriptionsFollowTheStatus) {
    SUUpdateChecker checker(settings(""), false);
    struct Case {
        SUUpdateChecker::UpdateStatus status;
        const char* text;
        // -1 stands for no progress. At 0 the description leaves the percentage out; at 40 it
        // shows it.
        int progress;
        const char* description;
    };
    const Case cases[] = {
        {SUUpdateChecker::SU_UPDATE_IDLE, "", -1, ""},
        {SUUpdateChecker::SU_UPDATE_CHECKING, "", -1, "Checking for update..."},
        {SUUpdateChecker::SU_UPDATE_DOWNLOADING, "", 0, "Downloading update"},
        {SUUpdateChecker::SU_UPDATE_DOWNLOADING, "", 40, "Downloading update (40% complete)"},
        {SUUpdateChecker::SU_UPDATE_ERROR, "", -1, "Update Error"},
        {SUUpdateChecker::SU_UPDATE_ERROR, "disk full", -1, "Update Error: disk full"},
        {SUUpdateChecker::SU_UPDATE_READY, "", -1, "Restart to finish update"},
        {SUUpdateChecker::SU_UPDATE_NOT_DUE, "", -1, ""},
        {SUUpdateChecker::SU_UPDATE_UP_TO_DATE, "", -1, "Latest version is already installed"},
    };
    // One checker goes through all the rows, so nothing may linger from the row before: "disk
    // full" must be gone again once the status is ready.
    for (const Case& c : cases) {
        checker.SetStatus(c.status, c.text, c.progress);
        EXPECT_EQ(c.description, checker.GetStatusDescription());
    }
}
