// Launcher progress as dbus-monitor sees it on the test's session bus.
#include "platform/desktop/LauncherEntryProgress.h"

#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"

#include <gtest/gtest.h>

using QeraPlatform::LauncherEntryProgress;

namespace {

class LauncherEntryProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        _log = _dir.file("monitor.log");
        // The match rule limits the log to signals of the launcher interface, so other traffic on
        // the session bus can't disturb the count.
        _monitor.start({"dbus-monitor", "--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
                       _log);
        // The monitor prints its own bus name once it listens.
        ASSERT_TRUE(QeraTest::waitUntil(
            [this] { return QeraTest::readFile(_log).find("NameAcquired") != std::string::npos; }))
            << QeraTest::readFile(_log);
    }

    // Waits until the monitor has seen `count` Update signals.
    bool waitForSignals(size_t count) {
        // Each attempt reads the whole log again and counts from the start, because the monitor
        // goes on appending to it. For two signals the search finds "member=Update" twice and then
        // runs off the end.
        return QeraTest::waitUntil(
            [this, count] {
                const std::string text = QeraTest::readFile(_log);
                size_t seen = 0;
                for (size_t at = text.find("member=Update"); at != std::string::npos;
                     at = text.find("member=Update", at + 1)) {
                    ++seen;
                }
                // More signals than asked for also end the wait, so this sets a lower bound and
                // not an exact number.
                return seen >= count;
            });
    }

    // The monitor is declared last and destroyed first, before the folder that holds its log.
    QeraTest::TempDir _dir;
    std::string _log;
    QeraTest::BackgroundProcess _monitor;
};

} // namespace

TEST_F(LauncherEntryProgressTest, UpdateSignalCarriesTheApplicationTheProgressAndTheVisibility) {
    LauncherEntryProgress progress("qera-player.desktop");
    EXPECT_EQ("application://qera-player.desktop", progress.applicationURI());
    // The values differ in both progress and visibility, so the two signals can be told apart in
    // the log.
    progress.update(0.5, true);
    progress.update(0.0, false);
    // Must hold before the text is cut up: with fewer than two signals the second search below
    // would find nothing.
    ASSERT_TRUE(waitForSignals(2)) << QeraTest::readFile(_log);
    const std::string text = QeraTest::readFile(_log);
    const size_t first = text.find("member=Update");
    const size_t second = text.find("member=Update", first + 1);
    // Everything from the first signal up to the second belongs to the first, and the rest to the
    // second. Without the cut, a value from one signal could satisfy a check meant for the other.
    const std::string shown = text.substr(first, second - first);
    const std::string hidden = text.substr(second);

    EXPECT_NE(std::string::npos, shown.find("path=/com/canonical/unity/launcherentry/"));
    EXPECT_NE(std::string::npos, shown.find("string \"application://qera-player.desktop\""));
    // dbus-monitor prints a key and its variant on separate lines, and the match depends on its
    // exact spacing. It ties 0.5 to the key "progress" and shows that it is sent as a double.
    EXPECT_NE(std::string::npos, shown.find("string \"progress\"\n         variant             double 0.5"))
        << shown;
    EXPECT_NE(std::string::npos, shown.find("string \"progress-visible\"\n         variant             boolean true"))
        << shown;
    EXPECT_NE(std::string::npos, hidden.find("boolean false")) << hidden;
}
