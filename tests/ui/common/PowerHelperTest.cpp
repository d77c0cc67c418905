/*
 * Drives PowerHelper with pairs of state and requester, and judges it by the calls a fake service
 * recorded, by ActiveState and by what was logged. PowerHelper is used through static functions,
 * so what it holds outlives a test; a service is therefore installed first and taken out with
 * SetSleepPrevention(nullptr) before it is destroyed. The fake's result field sets how it answers
 * a request. With holdAnswers set, the answer waits for a call of answer(), so a test can put
 * other events between a request and its outcome.
 */
#include "ui/common/PowerHelper.h"

#include "fakes/desktop/FakeSleepPrevention.h"
#include "ui/common/JournalOnlyLog.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>

#include <string>
#include <vector>

using QeraPlatform::SleepPrevention;
using QeraTest::FakeSleepPrevention;

namespace {

// The service is a member, so it is still alive when TearDown takes it out of PowerHelper; without
// that step PowerHelper would keep a pointer to a destroyed fake.
class PowerHelperTest : public ::testing::Test {
protected:
    void SetUp() override { PowerHelper::SetSleepPrevention(&_service); }
    void TearDown() override {
        PowerHelper::SetSleepPrevention(nullptr);
    }
    FakeSleepPrevention _service;
};

// Collects the error-level messages logged while it is active, and the
// warnings with whether they are for the journal alone.
class ErrorLog : public wxLog {
public:
    // SetActiveTarget returns the target it replaces. The destructor puts that one back, so a log
    // has to be a local that ends before the next one is created, or after one nested inside it.
    ErrorLog() : _previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorLog() override { wxLog::SetActiveTarget(_previous); }
    wxArrayString errors;
    // Whether a warning is for the journal alone is worked out as the record arrives, because it
    // is read from the record's info, which is not kept.
    struct Warning {
        wxString text;
        bool journalOnly;
    };
    std::vector<Warning> warnings;

protected:
    // Overrides the record-level hook since the info is needed along with the text. Levels other
    // than error and warning are dropped, and nothing is passed on to the previous target.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        if (level == wxLOG_Error) {
            errors.Add(msg);
        } else if (level == wxLOG_Warning) {
            warnings.push_back(Warning{msg, JournalOnlyLog::IsJournalOnly(info)});
        }
    }

private:
    wxLog* _previous;
};

} // namespace

namespace {

using P = PowerHelper;

// The arguments of one PowerHelper::Update call.
struct Step {
    P::PowerState state;
    P::Requester requester;
};

// The service's calls as "acquire system", "release 1" and so on (ids
// count from 1 in the fake).
std::vector<std::string> describe(const std::vector<FakeSleepPrevention::Call>& calls) {
    std::vector<std::string> out;
    for (const FakeSleepPrevention::Call& call : calls) {
        // Whatever is not an "acquire" is written as a release, and a kind other than the system
        // one as "display". A new sort of call in the fake would need a branch here.
        if (call.what == "acquire") {
            out.push_back(std::string("acquire ") +
                          (call.kind == SleepPrevention::PREVENT_SYSTEM_SLEEP ? "system" : "display"));
        } else {
            out.push_back("release " + std::to_string(call.id));
        }
    }
    return out;
}

} // namespace

TEST_F(PowerHelperTest, TheStrongestKindThatAnyRequesterNeedsIsHeld) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> calls;
        // What ActiveState must return after the last step, before the service is taken out.
        P::PowerState held;
    };
    // The calls are compared in order. In the first case the download gets assertion 1 for the
    // system; playback then needs the stronger display kind, which is acquired before 1 is
    // released, so there is no moment at which nothing is held.
    const Case cases[] = {
        {"a movie during a download takes the display and then drops the system assertion",
         {{P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_DOWNLOADS}, {P::POWER_PREVENT_DISPLAY_SLEEP, P::REQUESTER_PLAYBACK}},
         {"acquire system", "acquire display", "release 1"},
         P::POWER_PREVENT_DISPLAY_SLEEP},
        {"stopping playback keeps the download's system assertion",
         {{P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_DOWNLOADS},
          {P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_PLAYBACK}},
         {"acquire system"},
         P::POWER_PREVENT_SYSTEM_SLEEP},
        {"stopping a movie during a download goes back to the system assertion",
         {{P::POWER_PREVENT_DISPLAY_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_DOWNLOADS},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_PLAYBACK}},
         {"acquire display", "acquire system", "release 1"},
         P::POWER_PREVENT_SYSTEM_SLEEP},
        {"the download's end keeps the movie's display assertion",
         {{P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_DOWNLOADS},
          {P::POWER_PREVENT_DISPLAY_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_DOWNLOADS}},
         {"acquire system", "acquire display", "release 1"},
         P::POWER_PREVENT_DISPLAY_SLEEP},
        {"sleep is allowed once every requester allows it",
         {{P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_DOWNLOADS},
          {P::POWER_PREVENT_SYSTEM_SLEEP, P::REQUESTER_EXPORT},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_DOWNLOADS},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_EXPORT}},
         {"acquire system", "release 1"},
         P::POWER_ALLOW_SLEEP},
        {"repeated requests, a second allow and an unknown state change nothing",
         {{static_cast<P::PowerState>(3), P::REQUESTER_PLAYBACK},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_PREVENT_DISPLAY_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_PREVENT_DISPLAY_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_PLAYBACK},
          {P::POWER_ALLOW_SLEEP, P::REQUESTER_PLAYBACK}},
         {"acquire display", "release 1"},
         P::POWER_ALLOW_SLEEP},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case starts its ids at 1 again, which the expected "release 1"
        // relies on. It stands in for the fixture's service during the loop.
        FakeSleepPrevention service;
        PowerHelper::SetSleepPrevention(&service);
        for (const Step& step : c.steps) {
            PowerHelper::Update(step.state, step.requester);
        }
        EXPECT_EQ(c.calls, describe(service.calls())) << c.name;
        EXPECT_EQ(c.held, PowerHelper::ActiveState()) << c.name;
        // The fake ends with this turn of the loop, so it is taken out here. This also clears the
        // needs: the first case ends with playback wanting the display, yet the second expects
        // just "acquire system".
        PowerHelper::SetSleepPrevention(nullptr);
    }
}

TEST_F(PowerHelperTest, TheAssertionIsNamedAfterTheApplication) {
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    auto calls = _service.calls();
    // Stops the test here if nothing was recorded, as calls[0] is read next.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(wxTheApp->GetAppDisplayName().utf8_string(), calls[0].who);
    EXPECT_EQ(wxTheApp->GetAppDisplayName().utf8_string() + ": Active Download", calls[0].why);
}

TEST_F(PowerHelperTest, ARefusedKindIsAskedOnceUntilTheNeedChangesAndShownOnce) {
    ErrorLog log;
    _service.result = SleepPrevention::Result::FAILED;
    // The playback timer's ticks and the download's progress events.
    for (int tick = 0; tick < 50; ++tick) {
        // Both requesters want the same kind, so the strongest need does not change over these 100
        // updates and the refusal of the first one stands.
        PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
        PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    }
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
    EXPECT_EQ((std::vector<std::string>{"acquire system"}), describe(_service.calls()));
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_EQ("Could not create power manager assertion.", log.errors[0]);

    // A new need is tried again; no refusal is shown again.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    // The need is gone once both requesters have allowed sleep. The system request that follows
    // therefore counts as new, and the display request after it as another kind: two more
    // acquires, three in all.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    EXPECT_EQ((std::vector<std::string>{"acquire system", "acquire system", "acquire display"}),
              describe(_service.calls()));
    EXPECT_EQ(1u, log.errors.size());

    // The fake now grants requests. Playback's end moves the strongest need from the display back
    // to the system, and that change is enough for a new attempt.
    _service.result = SleepPrevention::Result::DONE;
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    EXPECT_EQ(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::ActiveState());
}

TEST_F(PowerHelperTest, ARefusedChangeOfKindKeepsWhatIsHeld) {
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    _service.result = SleepPrevention::Result::FAILED;
    ErrorLog log;
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    // The old assertion is released after the new one is granted, so a refusal leaves the system
    // assertion in place.
    EXPECT_EQ(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::ActiveState());
    // Playback ends: the system assertion held all along is kept, not taken again.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    EXPECT_EQ((std::vector<std::string>{"acquire system", "acquire display"}), describe(_service.calls()));
    EXPECT_EQ(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::ActiveState());
    EXPECT_EQ(1u, log.errors.size());
}

TEST_F(PowerHelperTest, ALateFailureClearsOnlyTheAssertionItBelongsTo) {
    ErrorLog log;
    _service.holdAnswers = true;
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    // An assertion counts as active from the moment it is asked for, before the service has
    // answered.
    EXPECT_TRUE(PowerHelper::IsAssertionActive());
    // Later requests are answered at once again, while the first one's answer is still
    // outstanding.
    _service.holdAnswers = false;
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    // The first creation's failure arrives after the second one succeeded.
    _service.answer(SleepPrevention::Result::FAILED);
    // The failure is matched to the request it answers. Were it applied to whatever is held, the
    // display assertion would be lost here.
    EXPECT_EQ(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::ActiveState());
    EXPECT_EQ(1u, log.errors.size());
    EXPECT_EQ(3u, _service.calls().size());
}

TEST_F(PowerHelperTest, AMissingServiceIsAskedOnceUntilItAppearsAndOnlyLogged) {
    ErrorLog log;
    // Unlike FAILED, this result is remembered for the kind of assertion: a need that goes away
    // and comes back does not lead to another request.
    _service.result = SleepPrevention::Result::NO_SERVICE;
    // Two movies with the playback timer's ticks, and an export between.
    for (int movie = 0; movie < 2; ++movie) {
        for (int tick = 0; tick < 20; ++tick) {
            PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
        }
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
        PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_EXPORT);
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_EXPORT);
    }
    // Each kind's service was asked once.
    EXPECT_EQ((std::vector<std::string>{"acquire display", "acquire system"}), describe(_service.calls()));
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
    EXPECT_TRUE(log.errors.empty());
    // One warning covers both kinds, although the display and the system service were each found
    // missing.
    ASSERT_EQ(1u, log.warnings.size());
    EXPECT_EQ("Could not create power manager assertion.", log.warnings[0].text);
    EXPECT_TRUE(log.warnings[0].journalOnly);

    // A third movie plays when the screen saver appears: taken at once.
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    // The third movie adds no call, since the display's service is still taken to be missing.
    EXPECT_EQ(2u, _service.calls().size());
    // Set before appear(), because the new request goes out and is answered within that call,
    // without another Update.
    _service.result = SleepPrevention::Result::DONE;
    _service.appear(SleepPrevention::PREVENT_DISPLAY_SLEEP);
    EXPECT_EQ((std::vector<std::string>{"acquire display", "acquire system", "acquire display"}),
              describe(_service.calls()));
    EXPECT_EQ(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::ActiveState());

    // logind appears while nothing needs it: the next export asks it.
    _service.appear(SleepPrevention::PREVENT_SYSTEM_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    // Three acquires and the release: logind's appearance made no call of its own, as no requester
    // needed the system kind then.
    EXPECT_EQ(4u, _service.calls().size());
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_EXPORT);
    // Refused requests use up ids too. The display took 1, the system 2 and the granted display 3,
    // hence "release 3".
    EXPECT_EQ((std::vector<std::string>{"acquire display", "acquire system", "acquire display", "release 3",
                                        "acquire system"}),
              describe(_service.calls()));
    EXPECT_EQ(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::ActiveState());
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(1u, log.warnings.size());
}

TEST_F(PowerHelperTest, AServiceThatAppearsWhileItIsAskedIsAskedAgain) {
    ErrorLog log;
    _service.holdAnswers = true;
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    // The screen saver comes after the call went out and before its answer.
    _service.appear(SleepPrevention::PREVENT_DISPLAY_SLEEP);
    // This answer is out of date, as the service appeared after the request. It leads to a second
    // request instead of marking the service as missing, and since answers are still held, that
    // one waits for the next answer().
    _service.answer(SleepPrevention::Result::NO_SERVICE);
    EXPECT_EQ((std::vector<std::string>{"acquire display", "acquire display"}), describe(_service.calls()));
    _service.answer(SleepPrevention::Result::DONE);
    EXPECT_EQ(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::ActiveState());
    EXPECT_TRUE(log.errors.empty());
    // The outdated answer is not logged either, so the user's journal shows no missing service.
    EXPECT_TRUE(log.warnings.empty());
}

// A plain TEST, because the fixture would install a service. Update must cope with a null service
// and leave nothing active.
TEST(PowerHelperWithoutService, DoesNothing) {
    PowerHelper::SetSleepPrevention(nullptr);
    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
}
