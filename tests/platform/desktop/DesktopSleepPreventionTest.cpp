// Sleep prevention against python3-dbusmock: its logind template on the
// (private) system bus and a mocked screen saver on the session bus.
#include "platform/desktop/DesktopSleepPrevention.h"

#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using QeraPlatform::DesktopSleepPrevention;
using QeraPlatform::SleepPrevention;

namespace {

struct Told {
    bool succeeded;
    std::string error;
};

class Outcome {
public:
    SleepPrevention::Outcome callback() {
        return [this](bool succeeded, const std::string& error) { _promise.set_value(Told{succeeded, error}); };
    }
    Told get() {
        std::future<Told> future = _promise.get_future();
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "no outcome";
            return Told{false, "no outcome"};
        }
        return future.get();
    }

private:
    std::promise<Told> _promise;
};

std::string inhibitors() {
    return QeraTest::gdbusCall("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager.ListInhibitors")
        .output;
}

const char* const SCREENSAVER = "org.freedesktop.ScreenSaver";
const char* const SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver";

std::string screenSaverCalls() {
    return QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.GetCalls").output;
}

class LogindTest : public ::testing::Test {
protected:
    void SetUp() override {
        QeraTest::startDBusMock(_logind, _dir.path(), {"--system", "--template", "logind"}, "system",
                                "org.freedesktop.login1");
    }
    QeraTest::TempDir _dir;
    QeraTest::BackgroundProcess _logind;
};

class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        QeraTest::startDBusMock(_saver, _dir.path(), {SCREENSAVER, SCREENSAVER_PATH, SCREENSAVER}, "session",
                                SCREENSAVER);
        ASSERT_EQ(0, QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.AddMethod",
                                         {SCREENSAVER, "Inhibit", "ss", "u", "ret = 4711"})
                         .exitCode);
        ASSERT_EQ(0, QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.AddMethod",
                                         {SCREENSAVER, "UnInhibit", "u", "", ""})
                         .exitCode);
    }
    QeraTest::TempDir _dir;
    QeraTest::BackgroundProcess _saver;
};

} // namespace

TEST_F(LogindTest, SystemSleepIsInhibitedUntilTheDescriptorCloses) {
    DesktopSleepPrevention prevention;
    Outcome acquired;
    const unsigned int id = prevention.acquire(SleepPrevention::PREVENT_SYSTEM_SLEEP, "QERA Player",
                                               "QERA Player: Active Download", acquired.callback());
    EXPECT_NE(0u, id);
    Told told = acquired.get();
    ASSERT_TRUE(told.succeeded) << told.error;
    const std::string held = inhibitors();
    EXPECT_NE(std::string::npos, held.find("'idle', 'QERA Player', 'QERA Player: Active Download', 'block'")) << held;

    Outcome released;
    prevention.release(id, released.callback());
    EXPECT_TRUE(released.get().succeeded);
    // The mock drops its inhibitor when the far end of the descriptor closes.
    EXPECT_TRUE(QeraTest::waitUntil([] { return inhibitors().find("'idle'") == std::string::npos; }, 30000))
        << inhibitors();
}

TEST_F(LogindTest, WhatIsStillHeldIsDroppedWithTheService) {
    {
        DesktopSleepPrevention prevention;
        Outcome acquired;
        prevention.acquire(SleepPrevention::PREVENT_SYSTEM_SLEEP, "QERA Player", "why", acquired.callback());
        ASSERT_TRUE(acquired.get().succeeded);
        ASSERT_NE(std::string::npos, inhibitors().find("'idle'"));
    }
    EXPECT_TRUE(QeraTest::waitUntil([] { return inhibitors().find("'idle'") == std::string::npos; }, 30000));
}

TEST_F(ScreenSaverTest, DisplaySleepIsInhibitedAndUnInhibitedWithTheCookie) {
    DesktopSleepPrevention prevention;
    Outcome acquired;
    const unsigned int id = prevention.acquire(SleepPrevention::PREVENT_DISPLAY_SLEEP, "QERA Player",
                                               "QERA Player: Active Download", acquired.callback());
    Told told = acquired.get();
    ASSERT_TRUE(told.succeeded) << told.error;
    EXPECT_NE(std::string::npos, screenSaverCalls().find("'Inhibit', [<'QERA Player'>, <'QERA Player: Active Download'>]"))
        << screenSaverCalls();

    Outcome released;
    prevention.release(id, released.callback());
    EXPECT_TRUE(released.get().succeeded);
    EXPECT_NE(std::string::npos, screenSaverCalls().find("'UnInhibit', [<uint32 4711>]")) << screenSaverCalls();
}

TEST(DesktopSleepPreventionWithoutServices, AcquiringFailsWithAReasonAndReleasingHoldsNothing) {
    // Neither logind nor a screen saver on the test's buses.
    DesktopSleepPrevention prevention;
    for (SleepPrevention::Kind kind : {SleepPrevention::PREVENT_SYSTEM_SLEEP, SleepPrevention::PREVENT_DISPLAY_SLEEP}) {
        Outcome acquired;
        const unsigned int id = prevention.acquire(kind, "QERA Player", "why", acquired.callback());
        Told told = acquired.get();
        EXPECT_FALSE(told.succeeded);
        EXPECT_FALSE(told.error.empty());
        Outcome released;
        prevention.release(id, released.callback());
        EXPECT_TRUE(released.get().succeeded);
    }
}
