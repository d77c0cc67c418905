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

size_t count(const QeraTest::LogCapture& log, wxLogLevel level) {
    size_t n = 0;
    for (const auto& record : log.records) {
        n += record.level == level ? 1 : 0;
    }
    return n;
}

size_t errors(const QeraTest::LogCapture& log) { return count(log, wxLOG_Error); }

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
    ASSERT_TRUE(QeraTest::waitUntil(idleInhibited));

    // A movie starts while the download runs: the display is kept on, and
    // the system inhibitor goes only once the display's is there.
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(QeraTest::waitUntil([] { return !idleInhibited(); }));
    EXPECT_EQ(1u, count(screenSaverCalls(), "'Inhibit'")) << screenSaverCalls();

    // The movie stops: the download still keeps the system awake.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(QeraTest::waitUntil(idleInhibited));
    EXPECT_TRUE(QeraTest::waitUntil([] { return count(screenSaverCalls(), "'UnInhibit'") == 1; }))
        << screenSaverCalls();

    // Another movie, then the application ends while it plays: the display
    // inhibitor is dropped on the bus before the service goes.
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(QeraTest::waitUntil([] { return !idleInhibited(); }));
    PowerHelper::SetSleepPrevention(nullptr);
    prevention.reset();
    const std::string calls = screenSaverCalls();
    EXPECT_EQ(2u, count(calls, "'Inhibit'")) << calls;
    EXPECT_EQ(2u, count(calls, "'UnInhibit', [<uint32 4711>]")) << calls;
    EXPECT_FALSE(idleInhibited());
    wxLog::FlushActive();
    EXPECT_EQ(0u, errors(log));
}

TEST(PowerHelperDesktopTest, ADesktopWithoutTheServiceLogsOneWarningAndTheServiceIsUsedOnceItStarts) {
    struct Case {
        const char* service;
        PowerHelper::PowerState kind;
        PowerHelper::Requester requester;
    };
    const Case cases[] = {
        {"logind", PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_EXPORT},
        {"the screen saver", PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK},
    };
    for (const Case& c : cases) {
        const bool system = c.kind == PowerHelper::POWER_PREVENT_SYSTEM_SLEEP;
        const auto held = [system] { return system ? idleInhibited() : !QeraTest::screenSaverInhibitors().empty(); };
        // Neither logind nor a screen saver on the test's buses yet.
        QeraTest::TempDir dir;
        QeraTest::LogCapture log;
        auto prevention = std::make_unique<QeraPlatform::DesktopSleepPrevention>();
        PowerHelper::SetSleepPrevention(prevention.get());
        // Cleared before the service goes, also when an assertion fails.
        const std::unique_ptr<void, void (*)(void*)> cleared(prevention.get(),
                                                             [](void*) { PowerHelper::SetSleepPrevention(nullptr); });

        // The first play (or export) finds no service.
        PowerHelper::Update(c.kind, c.requester);
        ASSERT_TRUE(QeraTest::waitUntil([&] {
            wxLog::FlushActive();
            return !log.records.empty();
        })) << c.service;
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, c.requester);
        // The second one, still without a service.
        PowerHelper::Update(c.kind, c.requester);
        wxLog::FlushActive();
        EXPECT_EQ(0u, errors(log)) << c.service;
        EXPECT_EQ(1u, count(log, wxLOG_Warning)) << c.service;
        EXPECT_TRUE(log.contains(wxLOG_Warning, "Could not create power manager assertion.")) << c.service;

        // The service starts while the second one runs: it is asked at once.
        QeraTest::BackgroundProcess peer;
        if (system) {
            QeraTest::startDBusMock(peer, dir.path(), {"--system", "--template", "logind"}, "system",
                                    "org.freedesktop.login1");
        } else {
            QeraTest::startScreenSaver(peer, dir.path());
        }
        ASSERT_TRUE(QeraTest::waitUntil(held)) << c.service;
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, c.requester);
        ASSERT_TRUE(QeraTest::waitUntil([&] { return !held(); })) << c.service;
        // And the next one takes it as on any desktop.
        PowerHelper::Update(c.kind, c.requester);
        ASSERT_TRUE(QeraTest::waitUntil(held)) << c.service;
        EXPECT_EQ(c.kind, PowerHelper::ActiveState()) << c.service;

        PowerHelper::SetSleepPrevention(nullptr);
        prevention.reset();
        EXPECT_TRUE(QeraTest::waitUntil([&] { return !held(); })) << c.service;
        wxLog::FlushActive();
        EXPECT_EQ(0u, errors(log)) << c.service;
        EXPECT_EQ(1u, count(log, wxLOG_Warning)) << c.service;
    }
}
