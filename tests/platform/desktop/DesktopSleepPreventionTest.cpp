// Sleep prevention against python3-dbusmock: its logind template on the
// (private) system bus and a mocked screen saver on the session bus.
#include "platform/desktop/DesktopSleepPrevention.h"

#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

using QeraPlatform::DesktopSleepPrevention;
using QeraPlatform::SleepPrevention;

namespace {

using Result = SleepPrevention::Result;

// Bundles the two arguments of the callback so that they can travel through one promise.
struct Told {
    Result result;
    std::string error;
    bool succeeded() const { return result == Result::DONE; }
};

// Turns one asynchronous request into a blocking call. A promise takes one value and hands out one
// future, so each request needs an Outcome of its own.
class Outcome {
public:
    SleepPrevention::Outcome callback() {
        // The callback keeps a pointer to this object, which must therefore outlive the request.
        return [this](Result result, const std::string& error) { _promise.set_value(Told{result, error}); };
    }
    Told get() {
        std::future<Told> future = _promise.get_future();
        // The wait is bounded so that a lost answer fails the test and doesn't hang it. The FAILED
        // result returned then lets the caller's own checks run on.
        if (future.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)) != std::future_status::ready) {
            ADD_FAILURE() << "no outcome";
            return Told{Result::FAILED, "no outcome"};
        }
        return future.get();
    }

private:
    std::promise<Told> _promise;
};

// Returns the reply as gdbus prints it. The tests search this text for fragments such as 'idle'
// and don't parse it.
std::string inhibitors() {
    return QeraTest::gdbusCall("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager.ListInhibitors")
        .output;
}

const char* const SCREENSAVER = "org.freedesktop.ScreenSaver";
const char* const SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver";

// The mock keeps a log of the calls it received, and GetCalls returns it as text.
std::string screenSaverCalls() {
    return QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.GetCalls").output;
}

class LogindTest : public ::testing::Test {
protected:
    void SetUp() override {
        QeraTest::startDBusMock(_logind, _dir.path(), {"--system", "--template", "logind"}, "system",
                                "org.freedesktop.login1");
    }
    // Members are destroyed in reverse order, so the process goes before the folder it was started
    // with.
    QeraTest::TempDir _dir;
    QeraTest::BackgroundProcess _logind;
};

class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        QeraTest::startDBusMock(_saver, _dir.path(), {SCREENSAVER, SCREENSAVER_PATH, SCREENSAVER}, "session",
                                SCREENSAVER);
        // The arguments are the interface, the method, its input and output signatures and the
        // Python code to run. Inhibit takes two strings and returns an unsigned integer, fixed at
        // 4711 so that the cookie can be recognised later.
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
    // The id comes back at once, whereas success or failure arrives through the callback. Only the
    // outcome tells whether the inhibitor is held.
    const unsigned int id = prevention.acquire(SleepPrevention::PREVENT_SYSTEM_SLEEP, "QERA Player",
                                               "QERA Player: Active Download", acquired.callback());
    EXPECT_NE(0u, id);
    Told told = acquired.get();
    ASSERT_TRUE(told.succeeded()) << told.error;
    const std::string held = inhibitors();
    // The fragment lists what is inhibited, by whom, why and in which mode, so preventing system
    // sleep shows up in logind as a blocking 'idle' inhibitor.
    EXPECT_NE(std::string::npos, held.find("'idle', 'QERA Player', 'QERA Player: Active Download', 'block'")) << held;

    Outcome released;
    prevention.release(id, released.callback());
    EXPECT_TRUE(released.get().succeeded());
    // The mock drops its inhibitor when the far end of the descriptor closes.
    EXPECT_TRUE(QeraTest::waitUntil([] { return inhibitors().find("'idle'") == std::string::npos; }))
        << inhibitors();
}

TEST_F(LogindTest, WhatIsStillHeldIsDroppedWithTheService) {
    {
        DesktopSleepPrevention prevention;
        Outcome acquired;
        prevention.acquire(SleepPrevention::PREVENT_SYSTEM_SLEEP, "QERA Player", "why", acquired.callback());
        ASSERT_TRUE(acquired.get().succeeded());
        // Checked while the service still lives; otherwise the absence tested below would prove
        // nothing.
        ASSERT_NE(std::string::npos, inhibitors().find("'idle'"));
    }
    // The service was destroyed without a release, and that alone must drop the inhibitor. logind
    // notices on its own time, hence the polling.
    EXPECT_TRUE(QeraTest::waitUntil([] { return inhibitors().find("'idle'") == std::string::npos; }));
}

TEST_F(ScreenSaverTest, DisplaySleepIsInhibitedAndUnInhibitedWithTheCookie) {
    DesktopSleepPrevention prevention;
    Outcome acquired;
    const unsigned int id = prevention.acquire(SleepPrevention::PREVENT_DISPLAY_SLEEP, "QERA Player",
                                               "QERA Player: Active Download", acquired.callback());
    Told told = acquired.get();
    ASSERT_TRUE(told.succeeded()) << told.error;
    // The mock logs the arguments in order, so this also shows that the application's name comes
    // first and the reason second.
    EXPECT_NE(std::string::npos, screenSaverCalls().find("'Inhibit', [<'QERA Player'>, <'QERA Player: Active Download'>]"))
        << screenSaverCalls();

    Outcome released;
    prevention.release(id, released.callback());
    EXPECT_TRUE(released.get().succeeded());
    // 4711 is the cookie the mocked Inhibit returned. The service must send back that value, not
    // the id it gave its own caller.
    EXPECT_NE(std::string::npos, screenSaverCalls().find("'UnInhibit', [<uint32 4711>]")) << screenSaverCalls();
}

TEST(DesktopSleepPreventionWithoutServices, AcquiringFindsNoServiceAndReleasingHoldsNothing) {
    // Neither logind nor a screen saver on the test's buses.
    DesktopSleepPrevention prevention;
    // The two kinds are served on different buses, logind on the system bus and the screen saver
    // on the session bus, so each needs its own check.
    for (SleepPrevention::Kind kind : {SleepPrevention::PREVENT_SYSTEM_SLEEP, SleepPrevention::PREVENT_DISPLAY_SLEEP}) {
        Outcome acquired;
        const unsigned int id = prevention.acquire(kind, "QERA Player", "why", acquired.callback());
        Told told = acquired.get();
        // NO_SERVICE is kept apart from FAILED, yet it still comes with a text that says why.
        EXPECT_EQ(Result::NO_SERVICE, told.result) << told.error;
        EXPECT_FALSE(told.error.empty());
        Outcome released;
        // An id whose acquisition failed may still be released, and that counts as success, so
        // callers needn't remember which requests went through.
        prevention.release(id, released.callback());
        EXPECT_TRUE(released.get().succeeded());
    }
}

TEST(DesktopSleepPreventionScreenSavers, OneWithoutTheCallIsNoServiceAndOneThatRefusesIsAFailure) {
    struct Case {
        const char* name;
        const char* inhibit; // the mocked Inhibit's code; none: no such method
        Result result;
    };
    // A screen saver that doesn't know the method is treated like none at all. One that knows it
    // but answers with an error such as AccessDenied is a failure.
    const Case cases[] = {
        {"a screen saver without Inhibit", nullptr, Result::NO_SERVICE},
        {"a screen saver that refuses",
         "raise dbus.exceptions.DBusException('not now', name='org.freedesktop.DBus.Error.AccessDenied')",
         Result::FAILED},
    };
    for (const Case& c : cases) {
        // Folder and mock are made anew in each round, so the methods added for one case don't
        // carry over to the next.
        QeraTest::TempDir dir;
        QeraTest::BackgroundProcess saver;
        QeraTest::startDBusMock(saver, dir.path(), {SCREENSAVER, SCREENSAVER_PATH, SCREENSAVER}, "session",
                                SCREENSAVER);
        // Without this step the mock owns the bus name but has no Inhibit method, which is what
        // the first case needs.
        if (c.inhibit != nullptr) {
            ASSERT_EQ(0, QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH,
                                             "org.freedesktop.DBus.Mock.AddMethod",
                                             {SCREENSAVER, "Inhibit", "ss", "u", c.inhibit})
                             .exitCode)
                << c.name;
        }
        DesktopSleepPrevention prevention;
        Outcome acquired;
        prevention.acquire(SleepPrevention::PREVENT_DISPLAY_SLEEP, "QERA Player", "why", acquired.callback());
        const Told told = acquired.get();
        EXPECT_EQ(c.result, told.result) << c.name << ": " << told.error;
    }
}

namespace {

// What watchServices tells, for a test to wait on.
class Appearances {
public:
    SleepPrevention::Appeared callback() {
        return [this](SleepPrevention::Kind kind) {
            // The lock lets the callback run on another thread while the test polls seen().
            std::lock_guard<std::mutex> lock(_mutex);
            _kinds.push_back(kind);
        };
    }
    bool seen(SleepPrevention::Kind kind) {
        std::lock_guard<std::mutex> lock(_mutex);
        for (SleepPrevention::Kind each : _kinds) {
            if (each == kind) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex _mutex;
    std::vector<SleepPrevention::Kind> _kinds;
};

} // namespace

TEST(DesktopSleepPreventionWatch, ServicesThatStartLaterAreToldAndThenServe) {
    QeraTest::TempDir dir;
    // Declared before prevention and so destroyed after it: the callback points into this object
    // and must not outlive it.
    Appearances appearances;
    DesktopSleepPrevention prevention;
    // Watching starts before any service exists, so what is told later can only come from a
    // service that appeared.
    prevention.watchServices(appearances.callback());
    Outcome missing;
    prevention.acquire(SleepPrevention::PREVENT_SYSTEM_SLEEP, "QERA Player", "why", missing.callback());
    // Fixes the starting point: with no logind on the bus the request fails, and nothing has been
    // announced yet.
    ASSERT_EQ(Result::NO_SERVICE, missing.get().result);
    EXPECT_FALSE(appearances.seen(SleepPrevention::PREVENT_SYSTEM_SLEEP));

    QeraTest::BackgroundProcess logind;
    QeraTest::startDBusMock(logind, dir.path(), {"--system", "--template", "logind"}, "system",
                            "org.freedesktop.login1");
    // The announcement arrives some time after the mock takes its name, so the test polls for it.
    EXPECT_TRUE(QeraTest::waitUntil([&] { return appearances.seen(SleepPrevention::PREVENT_SYSTEM_SLEEP); }));
    Outcome taken;
    // The same object that found no service before must now succeed, without being made again.
    prevention.acquire(SleepPrevention::PREVENT_SYSTEM_SLEEP, "QERA Player", "why", taken.callback());
    EXPECT_TRUE(taken.get().succeeded());

    // logind's arrival must announce system sleep only. The display kind has to wait for its own
    // service.
    EXPECT_FALSE(appearances.seen(SleepPrevention::PREVENT_DISPLAY_SLEEP));
    QeraTest::BackgroundProcess saver;
    QeraTest::startScreenSaver(saver, dir.path());
    EXPECT_TRUE(QeraTest::waitUntil([&] { return appearances.seen(SleepPrevention::PREVENT_DISPLAY_SLEEP); }));
    Outcome shown;
    const unsigned int id =
        prevention.acquire(SleepPrevention::PREVENT_DISPLAY_SLEEP, "QERA Player", "a movie", shown.callback());
    EXPECT_TRUE(shown.get().succeeded());
    // This screen saver lists what it currently holds, so the entry must be there after acquire
    // and the list empty after release.
    EXPECT_EQ((std::vector<std::string>{"(4711, 'QERA Player', 'a movie')"}), QeraTest::screenSaverInhibitors());
    Outcome released;
    prevention.release(id, released.callback());
    EXPECT_TRUE(released.get().succeeded());
    EXPECT_TRUE(QeraTest::screenSaverInhibitors().empty());
}
