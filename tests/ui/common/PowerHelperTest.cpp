#include "ui/common/PowerHelper.h"

#include "fakes/desktop/FakeSleepPrevention.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>

using QeraPlatform::SleepPrevention;
using QeraTest::FakeSleepPrevention;

namespace {

class PowerHelperTest : public ::testing::Test {
protected:
    void SetUp() override { PowerHelper::SetSleepPrevention(&_service); }
    void TearDown() override {
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
        PowerHelper::SetSleepPrevention(nullptr);
    }
    FakeSleepPrevention _service;
};

// Collects the error-level messages logged while it is active.
class ErrorLog : public wxLog {
public:
    ErrorLog() : _previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorLog() override { wxLog::SetActiveTarget(_previous); }
    wxArrayString errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level == wxLOG_Error) {
            errors.Add(msg);
        }
    }

private:
    wxLog* _previous;
};

} // namespace

TEST_F(PowerHelperTest, TheFirstKindTakenStaysUntilReleased) {
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP);
    auto calls = _service.calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("acquire", calls[0].what);
    EXPECT_EQ(SleepPrevention::PREVENT_SYSTEM_SLEEP, calls[0].kind);
    EXPECT_EQ("release", calls[1].what);
    EXPECT_EQ(calls[0].id, calls[1].id);
    EXPECT_EQ("acquire", calls[2].what);
    EXPECT_EQ(SleepPrevention::PREVENT_DISPLAY_SLEEP, calls[2].kind);
    EXPECT_TRUE(PowerHelper::IsAssertionActive());
}

TEST_F(PowerHelperTest, TheAssertionIsNamedAfterTheApplication) {
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    auto calls = _service.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(wxTheApp->GetAppDisplayName().utf8_string(), calls[0].who);
    EXPECT_EQ(wxTheApp->GetAppDisplayName().utf8_string() + ": Active Download", calls[0].why);
}

TEST_F(PowerHelperTest, ReleasingTwiceReleasesOnceAndUnknownStatesDoNothing) {
    PowerHelper::Update(static_cast<PowerHelper::PowerState>(3));
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    EXPECT_TRUE(_service.calls().empty());
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    EXPECT_EQ(2u, _service.calls().size());
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
}

TEST_F(PowerHelperTest, AFailedCreationIsLoggedAndLeavesNothingHeld) {
    ErrorLog log;
    _service.succeed = false;
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_EQ("Could not create power manager assertion.", log.errors[0]);
    // Nothing is held, so nothing is released; the next request tries again.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    _service.succeed = true;
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    auto calls = _service.calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("acquire", calls[1].what);
    EXPECT_TRUE(PowerHelper::IsAssertionActive());
}

TEST_F(PowerHelperTest, ALateFailureClearsOnlyTheAssertionItBelongsTo) {
    ErrorLog log;
    _service.holdAnswers = true;
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    EXPECT_TRUE(PowerHelper::IsAssertionActive());
    _service.holdAnswers = false;
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP);
    // The first creation's failure arrives after the second one succeeded.
    _service.answer(false);
    EXPECT_TRUE(PowerHelper::IsAssertionActive());
    EXPECT_EQ(1u, log.errors.size());
    EXPECT_EQ(3u, _service.calls().size());
}

TEST(PowerHelperWithoutService, DoesNothing) {
    PowerHelper::SetSleepPrevention(nullptr);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
}
