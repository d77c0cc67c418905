// The requests of downloads and playback against the desktop's real sleep
// prevention: python3-dbusmock's logind and a mocked screen saver on the
// session's private bus, or no such service at all.
#include "ui/common/PowerHelper.h"

#include "platform/desktop/DesktopSleepPrevention.h"
#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"
#include "support/desktop/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char* const SCREENSAVER = "org.freedesktop.ScreenSaver";
const char* const SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver";

bool idleInhibited() {
    return QeraTest::gdbusCall("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager.ListInhibitors")
               .output.find("'idle'") != std::string::npos;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

std::string screenSaverCalls() {
    return QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.GetCalls").output;
}

size_t errors(const QeraTest::LogCapture& log) {
    size_t n = 0;
    for (const auto& record : log.records) {
        n += record.level == wxLOG_Error ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(PowerHelperDesktopTest, DownloadsAndPlaybackShareTheStrongestInhibitorAndItIsDroppedAtTheEnd) {
    QeraTest::TempDir dir;
    QeraTest::BackgroundProcess logind;
    QeraTest::BackgroundProcess saver;
    QeraTest::startDBusMock(logind, dir.path(), {"--system", "--template", "logind"}, "system",
                            "org.freedesktop.login1");
    QeraTest::startDBusMock(saver, dir.path(), {SCREENSAVER, SCREENSAVER_PATH, SCREENSAVER}, "session", SCREENSAVER);
    ASSERT_EQ(0, QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.AddMethod",
                                     {SCREENSAVER, "Inhibit", "ss", "u", "ret = 4711"})
                     .exitCode);
    ASSERT_EQ(0, QeraTest::gdbusCall("session", SCREENSAVER, SCREENSAVER_PATH, "org.freedesktop.DBus.Mock.AddMethod",
                                     {SCREENSAVER, "UnInhibit", "u", "", ""})
                     .exitCode);
    QeraTest::LogCapture log;
    auto prevention = std::make_unique<QeraPlatform::DesktopSleepPrevention>();
    PowerHelper::SetSleepPrevention(prevention.get());

    PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
    ASSERT_TRUE(QeraTest::waitUntil(idleInhibited, 30000));

    // A movie starts while the download runs: the display is kept on, and
    // the system inhibitor goes only once the display's is there.
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(QeraTest::waitUntil([] { return !idleInhibited(); }, 30000));
    EXPECT_EQ(1u, count(screenSaverCalls(), "'Inhibit'")) << screenSaverCalls();

    // The movie stops: the download still keeps the system awake.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(QeraTest::waitUntil(idleInhibited, 30000));
    EXPECT_TRUE(QeraTest::waitUntil([] { return count(screenSaverCalls(), "'UnInhibit'") == 1; }, 30000))
        << screenSaverCalls();

    // Another movie, then the application ends while it plays: the display
    // inhibitor is dropped on the bus before the service goes.
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(QeraTest::waitUntil([] { return !idleInhibited(); }, 30000));
    PowerHelper::SetSleepPrevention(nullptr);
    prevention.reset();
    const std::string calls = screenSaverCalls();
    EXPECT_EQ(2u, count(calls, "'Inhibit'")) << calls;
    EXPECT_EQ(2u, count(calls, "'UnInhibit', [<uint32 4711>]")) << calls;
    EXPECT_FALSE(idleInhibited());
    wxLog::FlushActive();
    EXPECT_EQ(0u, errors(log));
}

TEST(PowerHelperDesktopTest, ADesktopWithoutTheServicesIsAskedOncePerNeedAndShownOneError) {
    // Neither logind nor a screen saver on the test's buses.
    QeraTest::LogCapture log;
    QeraPlatform::DesktopSleepPrevention prevention;
    PowerHelper::SetSleepPrevention(&prevention);
    for (int movie = 0; movie < 3; ++movie) {
        // A download's progress events and the playback timer's ticks.
        for (int tick = 0; tick < 20; ++tick) {
            PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
            PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
            if (tick == 0) {
                EXPECT_TRUE(
                    QeraTest::waitUntil([] { return !PowerHelper::IsAssertionActive(); }, 30000));
            }
        }
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_DOWNLOADS);
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    }
    PowerHelper::SetSleepPrevention(nullptr);
    wxLog::FlushActive();
    EXPECT_EQ(1u, errors(log));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Could not create power manager assertion."));
}
