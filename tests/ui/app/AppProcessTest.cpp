// The application as a program: real processes on the test's X server and
// private bus, each with a home folder of its own.
#include "fakes/FakeDistributionService.h"
#include "support/BackgroundProcess.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

class AppProcessTest : public ::testing::Test {
protected:
    std::string home() const { return _dir.file("home"); }
    std::string dataFolder() const { return home() + "/.QERA Player"; }
    std::string socket() const { return dataFolder() + "/.VPIPC"; }

    void SetUp() override { QeraTest::runShell("mkdir -p " + QeraTest::shellQuote(home())); }

    // The program with the arguments, in the test's home.
    std::vector<std::string> command(const std::vector<std::string>& args) const {
        std::vector<std::string> line = {"env", "HOME=" + home(), "XDG_CONFIG_HOME=" + home() + "/.config",
                                         QERA_PLAYER_BINARY};
        line.insert(line.end(), args.begin(), args.end());
        return line;
    }

    void start(QeraTest::BackgroundProcess& process, const std::string& log,
               const std::vector<std::string>& args = {}) {
        process.start(command(args), _dir.file(log));
    }

    // Runs the program to its end; its output and exit code.
    QeraTest::CommandResult run(const std::vector<std::string>& args) const {
        std::string line = "timeout " + std::to_string(QeraTest::HANG_GUARD_MS / 1000);
        for (const std::string& word : command(args)) {
            line += " " + QeraTest::shellQuote(word);
        }
        return QeraTest::runShell(line);
    }

    // The library database's own check of itself ("ok" when intact).
    QeraTest::CommandResult checkLibrary() const {
        return QeraTest::runShell("sqlite3 -cmd '.timeout " + std::to_string(QeraTest::HANG_GUARD_MS) + "' " +
                                  QeraTest::shellQuote(dataFolder() + "/.DownloadStatus/content.db") +
                                  " 'PRAGMA integrity_check'");
    }

    // The names of the X server's windows.
    static std::string windows() { return QeraTest::runShell("xwininfo -root -tree").output; }
    // Waits for a condition on the windows: each look starts a shell and
    // xwininfo, which polled every 20 ms cost about a CPU-second while a
    // program starts.
    static bool waitForWindows(const std::function<bool()>& condition) {
        return QeraTest::waitUntil(condition, QeraTest::HANG_GUARD_MS, WINDOW_POLL_MS);
    }
    static constexpr long WINDOW_POLL_MS = 200;
    static bool hasWindow(const std::string& title) {
        return windows().find("\"" + title + "\": (\"qera-player\"") != std::string::npos;
    }
    static int countWindows(const std::string& title) {
        const std::string text = windows();
        const std::string needle = "\"" + title + "\": (\"qera-player\"";
        int count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++count;
        }
        return count;
    }

    bool waitForLog(const std::string& log, const std::string& text) {
        return QeraTest::waitUntil(
            [&] { return QeraTest::readFile(_dir.file(log)).find(text) != std::string::npos; });
    }

    // Waits until the program listens for requests and shows its window.
    bool waitUntilRunning(QeraTest::BackgroundProcess& process) {
        return QeraTest::waitUntil(
            [&] {
                struct stat info {};
                return !process.running() ||
                       (stat(socket().c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && hasWindow("QERA Player"));
            },
            QeraTest::HANG_GUARD_MS, WINDOW_POLL_MS) &&
               process.running();
    }

    QeraTest::TempDir _dir;
};

} // namespace

TEST_F(AppProcessTest, StartsStopsCleanlyAndKeepsItsDataFolderPrivate) {
    QeraTest::BackgroundProcess app;
    start(app, "app.log");
    ASSERT_TRUE(waitUntilRunning(app)) << QeraTest::readFile(_dir.file("app.log"));
    ASSERT_TRUE(waitForLog("app.log", "The library is ready")) << QeraTest::readFile(_dir.file("app.log"));
    struct stat info {};
    ASSERT_EQ(0, stat(dataFolder().c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777u);
    EXPECT_EQ(0, stat((dataFolder() + "/.DownloadStatus/content.db").c_str(), &info));

    app.stop(); // SIGTERM: the window closes and the event loop ends
    const std::string log = QeraTest::readFile(_dir.file("app.log"));
    ASSERT_TRUE(WIFEXITED(app.lastStatus())) << log;
    EXPECT_EQ(0, WEXITSTATUS(app.lastStatus())) << log;
    EXPECT_EQ(std::string::npos, log.find("Sanitizer")) << log;
    EXPECT_NE(0, stat(socket().c_str(), &info)) << "the socket stays behind";
    // The home had no configuration folder: the window's settings were
    // written all the same.
    const std::string settings = QeraTest::readFile(home() + "/.config/QERA Player.conf");
    EXPECT_NE(std::string::npos, settings.find("LastCategory=/recent")) << settings << log;
    EXPECT_NE(std::string::npos, settings.find("LastVolume=1")) << settings;
}

// The request to end comes while a modal dialog or a message box is shown:
// the dialog is cancelled, and the program ends as from its menu, its
// settings and library written.
TEST_F(AppProcessTest, EndsCleanlyWhenAskedToWhileAModalDialogIsShown) {
    struct Case {
        const char* name;
        const char* window;
        bool digitalCopy; // else a disc without media, which a message box reports
    };
    const Case cases[] = {
        {"RedeemDialog", "Redeem Code", true},
        {"MessageBox", "Error", false},
    };
    // The redeem dialog first asks the service for the version it needs.
    QeraFake::FakeDistributionService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeraTest::runShell("rm -rf " + QeraTest::shellQuote(home()) + " && mkdir -p " +
                           QeraTest::shellQuote(home() + "/.config"));
        QeraTest::writeFile(home() + "/.config/QERA Player.conf", "ContentServiceURL=" + service.url() + "\n");
        const std::string discFolder = _dir.file(std::string("disc-") + c.name);
        Poco::File(discFolder).createDirectories();
        if (c.digitalCopy) {
            QeraTest::pythonZip(_dir.file("work"), discFolder + "/Copy.vellmobile",
                                {{"Version.xml", QeraTest::versionXml("QT", "AAC")}}, false);
            QeraTest::writeFile(discFolder + "/copy.vlli",
                                "<MetaVellDVD><VersionNeeded>1</VersionNeeded><Action>DigitalCopy</Action>"
                                "<VellUrl>Copy.vellmobile</VellUrl><DigitalCopyCode>CODE-1</DigitalCopyCode>"
                                "</MetaVellDVD>");
        }
        const std::string log = std::string(c.name) + ".log";
        QeraTest::BackgroundProcess app;
        start(app, log, {"-contentdisc", discFolder});
        ASSERT_TRUE(QeraTest::waitUntil([&] { return !app.running() || hasWindow(c.window); }))
            << windows() << QeraTest::readFile(_dir.file(log));
        ASSERT_TRUE(app.running()) << QeraTest::readFile(_dir.file(log));

        app.stop(); // SIGTERM, then waits for the end however long it takes
        const std::string output = QeraTest::readFile(_dir.file(log));
        ASSERT_TRUE(WIFEXITED(app.lastStatus())) << output;
        EXPECT_EQ(0, WEXITSTATUS(app.lastStatus())) << output;
        EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
        EXPECT_NE(std::string::npos, output.find("Asked to end")) << output;
        const std::string settings = QeraTest::readFile(home() + "/.config/QERA Player.conf");
        EXPECT_NE(std::string::npos, settings.find("LastCategory=")) << settings;
        const QeraTest::CommandResult check = checkLibrary();
        EXPECT_EQ(0, check.exitCode) << check.output;
        EXPECT_EQ("ok\n", check.output);
        struct stat info {};
        EXPECT_NE(0, stat(socket().c_str(), &info)) << "the socket stays behind";
    }
}

TEST_F(AppProcessTest, ASecondStartHandsItsRequestToTheFirstAndEnds) {
    QeraTest::BackgroundProcess first;
    start(first, "first.log");
    ASSERT_TRUE(waitUntilRunning(first)) << QeraTest::readFile(_dir.file("first.log"));

    // Requests that open no dialog: a download of a stored audio
    // collection (nothing to do once ready) and a disc whose one title
    // asks for no action.
    const std::string folder = _dir.file("m\xC3\xBCsic;and more");
    const std::string file = folder + "/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.vellaudio";
    Poco::File(folder).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), file, {{"VellAudio.xml", QeraTest::audioXml("1")}}, false);
    QeraTest::CommandResult second = run({"-a", "download", "-f", file});
    EXPECT_NE(0, second.exitCode) << second.output;
    ASSERT_TRUE(waitForLog("first.log", "Local file action \"download\" on \"" + file + "\""))
        << QeraTest::readFile(_dir.file("first.log"));

    const std::string discFolder = _dir.file("QERA DISC");
    Poco::File(discFolder).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), discFolder + "/Album.vellaudio", {{"VellAudio.xml", QeraTest::audioXml("1")}},
                        false);
    QeraTest::writeFile(discFolder + "/album.vlli",
                        "<MetaVellDVD><VersionNeeded>1</VersionNeeded><Action>download</Action>"
                        "<VellUrl>Album.vellaudio</VellUrl></MetaVellDVD>");
    QeraTest::CommandResult disc = run({"-contentdisc", discFolder});
    EXPECT_NE(0, disc.exitCode) << disc.output;
    ASSERT_TRUE(waitForLog("first.log", "Content disc: \"" + discFolder + "\""));
    // Neither second start opened a window of its own.
    EXPECT_EQ(1, countWindows("QERA Player"));

    first.stop();
    EXPECT_TRUE(WIFEXITED(first.lastStatus()));
    EXPECT_EQ(0, WEXITSTATUS(first.lastStatus())) << QeraTest::readFile(_dir.file("first.log"));
}

TEST_F(AppProcessTest, AStartAfterAnUpdateRunsBesideTheFirst) {
    QeraTest::BackgroundProcess first;
    start(first, "first.log");
    ASSERT_TRUE(waitUntilRunning(first));
    QeraTest::BackgroundProcess second;
    start(second, "second.log", {"--softwareupdate_restart"});
    EXPECT_TRUE(waitForWindows([] { return countWindows("QERA Player") == 2; })) << windows();
    EXPECT_TRUE(second.running());
    second.stop();
    first.stop();
}

TEST_F(AppProcessTest, ADigitalCopyOnAPlayerStartedInPlaceGoesToTheInstallationNotToTheRedeemStep) {
    const std::string discFolder = _dir.file("QERA DISC");
    Poco::File(discFolder).createDirectories();
    QeraTest::pythonZip(_dir.file("work"), discFolder + "/Copy.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")}}, false);
    QeraTest::writeFile(discFolder + "/copy.vlli",
                        "<MetaVellDVD><VersionNeeded>1</VersionNeeded><Action>DigitalCopy</Action>"
                        "<VellUrl>Copy.vellmobile</VellUrl><DigitalCopyCode>CODE-1</DigitalCopyCode></MetaVellDVD>");
    QeraTest::BackgroundProcess app;
    start(app, "inplace.log", {"-s", "-contentdisc", discFolder});
    // This build has no software update that verifies an installation:
    // the installation is refused with its box, and no redeem dialog opens.
    ASSERT_TRUE(waitForLog("inplace.log", "The player cannot be installed from this disc"))
        << QeraTest::readFile(_dir.file("inplace.log"));
    EXPECT_TRUE(waitForWindows([] { return hasWindow("Software Update"); })) << windows();
    EXPECT_FALSE(hasWindow("Redeem Code")) << windows();
    kill(app.pid(), SIGKILL);
}

TEST_F(AppProcessTest, ACrashIsRecordedAndTheNextStartShowsTheErrorBox) {
    QeraTest::BackgroundProcess app;
    start(app, "crash.log");
    ASSERT_TRUE(waitUntilRunning(app)) << QeraTest::readFile(_dir.file("crash.log"));
    kill(app.pid(), SIGSEGV);
    ASSERT_TRUE(QeraTest::waitUntil([&] { return !app.running(); }));
    EXPECT_TRUE(WIFSIGNALED(app.lastStatus())) << QeraTest::readFile(_dir.file("crash.log"));
    struct stat info {};
    ASSERT_EQ(0, stat((dataFolder() + "/.CrashRecord").c_str(), &info)) << QeraTest::readFile(_dir.file("crash.log"));
    EXPECT_FALSE(hasWindow("Error"));

    QeraTest::BackgroundProcess restarted;
    start(restarted, "restart.log");
    ASSERT_TRUE(waitUntilRunning(restarted)) << QeraTest::readFile(_dir.file("restart.log"));
    EXPECT_TRUE(waitForWindows([] { return hasWindow("Error"); })) << windows();
    EXPECT_NE(0, stat((dataFolder() + "/.CrashRecord").c_str(), &info)) << "the record is shown once";
    // ... and kept as the crash log that a support report carries.
    const QeraTest::CommandResult logs =
        QeraTest::runShell("ls " + QeraTest::shellQuote(dataFolder() + "/CrashLogs") + " | grep -c '^VellPlayer_.*\\.crash$'");
    EXPECT_EQ("1\n", logs.output);
    kill(restarted.pid(), SIGKILL);
}

TEST_F(AppProcessTest, InstallModeShowsOnlyTheUpdateWindow) {
    QeraTest::writeFile(_dir.file("SoftwareUpdate.xml"), "<SoftwareUpdateInfo><AppVersion>7.1.0.7004</AppVersion>"
                                                         "</SoftwareUpdateInfo>");
    QeraTest::BackgroundProcess app;
    start(app, "install.log",
          {"--softwareupdate", _dir.file("SoftwareUpdate.xml"), "--supackage", _dir.file("update.pkg")});
    // The package has no signature beside it: nothing is installed, and
    // the error box follows the progress window.
    EXPECT_TRUE(waitForWindows([] { return hasWindow("Software Update") && hasWindow("Error"); }))
        << windows() << QeraTest::readFile(_dir.file("install.log"));
    EXPECT_FALSE(hasWindow("QERA Player"));
    struct stat info {};
    EXPECT_NE(0, stat(dataFolder().c_str(), &info)) << "install mode configured the library";
    kill(app.pid(), SIGKILL);
}

TEST_F(AppProcessTest, InstallModeWithAnUnreadableSettingsFileShowsTheErrorBox) {
    QeraTest::BackgroundProcess app;
    start(app, "install.log", {"--softwareupdate", _dir.file("missing.xml")});
    EXPECT_TRUE(waitForWindows([] { return hasWindow("Error"); }))
        << windows() << QeraTest::readFile(_dir.file("install.log"));
    kill(app.pid(), SIGKILL);
}
