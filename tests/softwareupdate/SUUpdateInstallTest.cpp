// The installation: the install helper run through a stand-in for pkexec
// (the real one needs a polkit agent and a password) over an install prefix
// in a temporary folder, and the relaunch of the new version.
#include "softwareupdate/SUUpdateChecker.h"

#include "StatusTrail.h"
#include "UpdateServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using QeraTest::shellQuote;

namespace {

// These are int for the lists compared with the trail; they also compare directly with
// GetStatus().
const int VERIFYING = SUUpdateChecker::SU_UPDATE_VERIFYING;
const int ERROR = SUUpdateChecker::SU_UPDATE_ERROR;
const int INSTALLING = SUUpdateChecker::SU_UPDATE_INSTALLING;
const int INSTALLED = SUUpdateChecker::SU_UPDATE_INSTALLED;

class SUUpdateInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed first: makeTree writes the public key into each tree, and the package is signed
        // with the private one.
        keys.reset(new QeraTest::UpdateKeys(dir.path()));
        prefix = dir.file("opt/qera");
        makeTree(prefix, "1.0.0.0");
        // Only the old tree has this file, so afterwards it tells a replaced tree from one that
        // was merely overwritten.
        QeraTest::writeFile(prefix + "/old-only", "from the old version\n");
        makeTree(dir.file("new-tree"), "2.0.0.0");
        package = dir.file("update.pkg");
        // Packed from inside the tree, so the archive's names start at ./bin, ./share and
        // ./VERSION with no folder of its own around them.
        QeraTest::UpdateKeys::run("tar -C " + shellQuote(dir.file("new-tree")) + " -cf " + shellQuote(package) + " .");
        // Install mode looks for the signature under the package's name with .sig added. This one
        // ends in a newline and those written in the failure test do not; both forms have to be
        // readable.
        QeraTest::writeFile(package + ".sig", keys->sign(package) + "\n");
    }

    // An installed tree: the helper beside a program that records how it
    // was started, the update settings with the key, and the version.
    void makeTree(const std::string& root, const std::string& version) {
        Poco::File(root + "/bin").createDirectories();
        Poco::File(root + "/share/QERA Player").createDirectories();
        QeraTest::UpdateKeys::run("cp " + shellQuote(QERA_UPDATE_HELPER) + " " + shellQuote(root + "/bin/"));
        // The script writes its version and then one line for each argument, so an argument split
        // at a space would show as two lines. It writes to relaunch.tmp and renames it, so that a
        // test waiting for relaunch.txt never reads half a file.
        QeraTest::writeFile(root + "/bin/qera-player", "#!/bin/sh\n{ echo " + version +
                                                           "; printf '%s\\n' \"$@\"; } > " +
                                                           shellQuote(dir.file("relaunch.tmp")) + " && mv " +
                                                           shellQuote(dir.file("relaunch.tmp")) + " " +
                                                           shellQuote(dir.file("relaunch.txt")) + "\n");
        // The script is started as a program. tar stores the mode too, so the copy that comes out
        // of the package can be started as well.
        chmod((root + "/bin/qera-player").c_str(), 0755);
        // The paths are relative to the folder of the settings: ../.. is the root of the tree. A
        // tree therefore still describes itself after it is moved. There is no InfoURL, so a check
        // with these settings ends in an error until a test adds one.
        QeraTest::writeFile(root + "/share/QERA Player/SoftwareUpdate.xml",
                            "<SoftwareUpdateInfo><AppVersionRef type='bundle'>../..</AppVersionRef><Key>" +
                                keys->publicKeyPem() +
                                "</Key><LaunchApp>../../bin/qera-player</LaunchApp></SoftwareUpdateInfo>");
        QeraTest::writeFile(root + "/VERSION", version + "\n");
    }

    std::string installedSettings() const { return prefix + "/share/QERA Player/SoftwareUpdate.xml"; }

    // A stand-in for pkexec: logs its start, runs the script's body.
    std::string runner(const std::string& name, const std::string& body) {
        // The body sees the command that the checker wants run: $1 is the helper and $2 the
        // package. The start is logged before the body, so it is recorded even when the body exits
        // at once.
        const std::string path = dir.file(name);
        QeraTest::writeFile(path, "#!/bin/sh\necho started >> " + shellQuote(dir.file("runner.log")) + "\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }

    // Whatever sits beside the prefix: only the prefix itself when no
    // staging folder was left behind.
    std::string besidePrefix() { return QeraTest::runShell("ls -A " + shellQuote(dir.file("opt"))).output; }

    // The runner, the helper and the arguments have to be set before Install, which uses them. The
    // argument contains a space to show that it arrives in one piece.
    std::unique_ptr<SUUpdateChecker> installModeChecker(const std::string& runnerPath) {
        std::unique_ptr<SUUpdateChecker> checker(new SUUpdateChecker(installedSettings(), true));
        checker->m_privilegedRunner = runnerPath;
        checker->m_installHelper = prefix + "/bin/qera-update-helper";
        checker->m_relaunchArguments.Add("-contentdisc:/media/Disc One");
        return checker;
    }

    // Declared first and so destroyed after the other members, whose files lie in this folder.
    QeraTest::TempDir dir;
    std::unique_ptr<QeraTest::UpdateKeys> keys;
    std::string prefix;
    std::string package;
};

} // namespace

TEST_F(SUUpdateInstallTest, TheHelperReplacesThePrefixAndTheNewVersionStartsWithTheRestartSwitch) {
    // exec puts the helper in place of the shell, so the checker gets the helper's own exit code.
    std::unique_ptr<SUUpdateChecker> checker = installModeChecker(runner("pkexec", "exec \"$@\"\n"));
    QeraTest::StatusTrail trail(*checker);
    checker->Install(wxString::FromUTF8(package));
    ASSERT_TRUE(QeraTest::waitForEnd(*checker, SUUpdateChecker::SU_UPDATE_INSTALLED))
        << checker->GetStatusDescription();
    EXPECT_EQ((std::vector<int>{VERIFYING, INSTALLING, INSTALLED}), trail.statuses());
    EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
    struct stat info {};
    // A result other than 0 means that the file is gone: the tree was exchanged, not unpacked over
    // the old one.
    EXPECT_NE(0, stat((prefix + "/old-only").c_str(), &info)) << "the old tree was kept inside the new one";
    // The listing includes names that begin with a dot, so a staging folder left behind would
    // appear here.
    EXPECT_EQ("qera\n", besidePrefix());
    // The new version is the one started, with the relaunch arguments first.
    ASSERT_TRUE(QeraTest::waitUntil([&] { return stat(dir.file("relaunch.txt").c_str(), &info) == 0; }));
    EXPECT_EQ("2.0.0.0\n-contentdisc:/media/Disc One\n--softwareupdate_restart\n",
              QeraTest::readFile(dir.file("relaunch.txt")));
}

TEST_F(SUUpdateInstallTest, EveryRefusalOrFailureEndsInAnErrorAndLeavesTheOldTree) {
    // Random bytes with a valid signature: both signature checks pass, and the failure comes from
    // unpacking.
    const std::string notATar = dir.file("broken.pkg");
    QeraTest::writeFile(notATar, QeraTest::randomBytes(4096, 3));
    QeraTest::writeFile(notATar + ".sig", keys->sign(notATar));
    const std::string wronglySigned = dir.file("wrong.pkg");
    QeraTest::runShell("cp " + shellQuote(package) + " " + shellQuote(wronglySigned));
    // A genuine signature by the right key, but made for broken.pkg, so this package has to fail
    // in VERIFYING.
    QeraTest::writeFile(wronglySigned + ".sig", keys->sign(notATar));
    // The underscore is there because unsigned is a keyword. No .sig file is written for this
    // copy.
    const std::string unsigned_ = dir.file("unsigned.pkg");
    QeraTest::runShell("cp " + shellQuote(package) + " " + shellQuote(unsigned_));
    struct Case {
        const char* name;
        // Empty stands for a runner that does not exist: the loop then passes a path at which
        // there is no file.
        std::string runnerBody;
        std::string package;
        std::vector<int> statuses;
        const char* description;
        bool runnerStarted;
    };
    // The order of the rows matters. "package changed after the check" really appends a byte to
    // update.pkg, and the rows after it use copies made earlier. A new row that needs the good
    // package has to come before it. The last two rows never reach the runner, and without a
    // signature file not even VERIFYING is entered.
    const Case cases[] = {
        {"no pkexec installed", "", package, {VERIFYING, INSTALLING, ERROR},
         "Update Error: Update could not be installed", false},
        {"prompt dismissed", "exit 126\n", package, {VERIFYING, INSTALLING, ERROR},
         "Update Error: Update could not be installed", true},
        {"not authorised", "exit 127\n", package, {VERIFYING, INSTALLING, ERROR},
         "Update Error: Update could not be installed", true},
        {"helper cannot unpack", "exec \"$@\"\n", notATar, {VERIFYING, INSTALLING, ERROR},
         "Update Error: Update could not be installed", true},
        // The package changes after the checker's check: the helper's own
        // check of its copy refuses it.
        {"package changed after the check", "printf x >> \"$2\"\nexec \"$@\"\n", package,
         {VERIFYING, INSTALLING, ERROR}, "Update Error: Update could not be installed", true},
        {"signature of another file", "exec \"$@\"\n", wronglySigned, {VERIFYING, ERROR},
         "Update Error: Update signature could not be verified", false},
        {"no signature beside the package", "exec \"$@\"\n", unsigned_, {ERROR},
         "Update Error: Update signature could not be verified", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner appends to its log, so a start from the row before would count for this one.
        // Poco's remove throws for a missing file, hence the question first.
        if (Poco::File(dir.file("runner.log")).exists()) {
            Poco::File(dir.file("runner.log")).remove();
        }
        std::unique_ptr<SUUpdateChecker> checker =
            installModeChecker(c.runnerBody.empty() ? dir.file("no-such-pkexec") : runner("runner", c.runnerBody));
        QeraTest::StatusTrail trail(*checker);
        checker->Install(wxString::FromUTF8(c.package));
        ASSERT_TRUE(QeraTest::waitForEnd(*checker, SUUpdateChecker::SU_UPDATE_ERROR));
        EXPECT_EQ(c.statuses, trail.statuses());
        EXPECT_EQ(c.description, checker->GetStatusDescription());
        // The old version and its extra file must both still be there, which rules out a tree that
        // was partly replaced.
        EXPECT_EQ("1.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
        EXPECT_EQ("from the old version\n", QeraTest::readFile(prefix + "/old-only"));
        EXPECT_EQ("qera\n", besidePrefix());
        EXPECT_EQ(c.runnerStarted, Poco::File(dir.file("runner.log")).exists());
    }
    struct stat info {};
    // One look after the loop covers all rows, because no row removes the file.
    EXPECT_NE(0, stat(dir.file("relaunch.txt").c_str(), &info)) << "nothing was relaunched";
}

// A swap killed between its two renames left nothing at the prefix and the
// old tree in a staging folder beside it, where root starts the player in
// install mode: that tree goes back to its prefix before anything else, so
// a refused package leaves the old version installed, and a good one is
// installed there and started from there.
TEST_F(SUUpdateInstallTest, InstallModeFromTheOldTreeOfAnInterruptedSwapPutsItBackFirst) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the helper puts back only what root left";
    }
    const std::string unsigned_ = dir.file("unsigned.pkg");
    QeraTest::runShell("cp " + shellQuote(package) + " " + shellQuote(unsigned_));
    // Both rows begin with an empty prefix. The first shows that the old tree is put back although
    // the package is refused, the second that the update then lands in the prefix and not in the
    // staging folder.
    const struct {
        const char* name;
        std::string package;
        int end;
        std::string version;
    } cases[] = {
        {"a package without its signature", unsigned_, ERROR, "1.0.0.0\n"},
        {"a good package", package, INSTALLED, "2.0.0.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string staging = dir.file("opt/.qera.update-AbC123");
        // The prefix is removed as well, since SetUp or the row before left a tree there. The
        // staging folder gets mode 700 and, in the next step, the old tree under old.
        QeraTest::runShell("rm -rf " + shellQuote(prefix) + " " + shellQuote(staging) + " && mkdir -m 700 " +
                           shellQuote(staging));
        makeTree(staging + "/old", "1.0.0.0");
        // Built by hand and not with installModeChecker, whose settings and helper lie in the
        // prefix, where there is nothing yet. The settings' relative paths lead to the tree in the
        // staging folder.
        std::unique_ptr<SUUpdateChecker> checker(
            new SUUpdateChecker(staging + "/old/share/QERA Player/SoftwareUpdate.xml", true));
        checker->m_privilegedRunner = runner("pkexec", "exec \"$@\"\n");
        checker->m_installHelper = staging + "/old/bin/qera-update-helper";
        checker->Install(wxString::FromUTF8(c.package));
        // The relaunch is a deferred call: handled while waiting.
        ASSERT_TRUE(QeraTest::waitUntil([&] {
            wxTheApp->ProcessPendingEvents();
            // Either end stops the wait, so a wrong one is reported with its description and not
            // as a timeout.
            return checker->GetStatus() == ERROR || checker->GetStatus() == INSTALLED;
        }));
        EXPECT_EQ(c.end, checker->GetStatus()) << checker->GetStatusDescription();
        EXPECT_EQ(c.version, QeraTest::readFile(prefix + "/VERSION"));
        // The staging folder has to be gone in both rows, after the refusal as well.
        EXPECT_EQ("qera\n", besidePrefix());
    }
    // The new version was started from the prefix.
    struct stat info {};
    ASSERT_TRUE(QeraTest::waitUntil([&] { return stat(dir.file("relaunch.txt").c_str(), &info) == 0; }));
    // This checker was given no relaunch arguments, so the restart switch follows the version
    // directly.
    EXPECT_EQ("2.0.0.0\n--softwareupdate_restart\n", QeraTest::readFile(dir.file("relaunch.txt")));
}

// The real pkexec, asked by polkitd over a system bus of the test's own: in
// a mount namespace (its own /run/dbus) and a process namespace (the bus
// and polkitd end with it). As root no authentication is needed.
TEST_F(SUUpdateInstallTest, TheRealPkexecRunsTheHelperThatInstallsAndTheNewVersionStarts) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the system bus and polkitd of the test's own need root";
    }
    const std::string polkitd = "/usr/lib/polkit-1/polkitd";
    // The test needs both programs: pkexec asks, and polkitd answers over the bus.
    if (access("/usr/bin/pkexec", X_OK) != 0 || access(polkitd.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "pkexec and polkitd are not installed (scripts/setup installs them)";
    }
    // The session of the desktop tests points the system bus at its own
    // session bus: pkexec and polkitd meet on the namespace's own. pkexec
    // refuses a parent that is the namespace's first process: it runs from
    // a shell below it.
    const std::string body =
        "unset DBUS_SYSTEM_BUS_ADDRESS\n"
        "exec unshare --mount --pid --fork --mount-proc --propagation private sh -c '\n"
        "  mount -t tmpfs tmpfs /run/dbus && dbus-daemon --system --fork || exit 90\n"
        "  " + polkitd + " --no-debug &\n"
        "  gdbus wait --system --timeout " + std::to_string(QeraTest::HANG_GUARD_MS / 1000) +
        " org.freedesktop.PolicyKit1 || exit 91\n"
        "  sh -c \"/usr/bin/pkexec \\\"\\$@\\\"; exit \\$?\" sh \"$@\"' sh \"$@\"\n";
    // In the body, polkitd starts in the background, so gdbus waits for its name on the bus before
    // pkexec asks. Codes 90 and 91 tell a failed bus from a missing polkitd. The "exit $?" after
    // pkexec gives the inner shell something left to do: a shell may replace itself with its last
    // command, and pkexec would then be a child of the namespace's first process. The word sh
    // before each "$@" fills $0, so the helper stays $1.
    std::unique_ptr<SUUpdateChecker> checker = installModeChecker(runner("pkexec-in-namespace", body));
    QeraTest::StatusTrail trail(*checker);
    checker->Install(wxString::FromUTF8(package));
    ASSERT_TRUE(QeraTest::waitUntil([&] {
        wxTheApp->ProcessPendingEvents();
        return checker->GetStatus() == ERROR || checker->GetStatus() == INSTALLED;
    }));
    // Fatal, because the files examined below mean nothing if the installation failed.
    ASSERT_EQ(INSTALLED, checker->GetStatus()) << checker->GetStatusDescription();
    EXPECT_EQ((std::vector<int>{VERIFYING, INSTALLING, INSTALLED}), trail.statuses());
    EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
    EXPECT_EQ("qera\n", besidePrefix());
    struct stat info {};
    ASSERT_TRUE(QeraTest::waitUntil([&] { return stat(dir.file("relaunch.txt").c_str(), &info) == 0; }));
    EXPECT_EQ("2.0.0.0\n-contentdisc:/media/Disc One\n--softwareupdate_restart\n",
              QeraTest::readFile(dir.file("relaunch.txt")));
}

// The helper is run directly here, with the package and the text of the signature as arguments.
// This shows that it refuses a package on its own, whatever its caller has checked. Its exit codes
// are 2 for a refused signature, 1 for missing arguments or settings, and 0 for an installation.
TEST_F(SUUpdateInstallTest, TheHelperChecksThePackageWithTheKeyOfItsOwnTree) {
    const std::string helper = prefix + "/bin/qera-update-helper";
    const std::string signature = QeraTest::readFile(package + ".sig");
    const std::string changed = dir.file("changed.pkg");
    QeraTest::runShell("cp " + shellQuote(package) + " " + shellQuote(changed) + " && printf x >> " +
                       shellQuote(changed));
    // Makes sure of the premise: the added byte really invalidates the signature, by openssl's
    // judgement too.
    ASSERT_FALSE(keys->opensslVerifies(changed, signature));
    QeraTest::CommandResult refused = QeraTest::runShell(shellQuote(helper) + " " + shellQuote(changed) + " " +
                                                         shellQuote(signature));
    EXPECT_EQ(2, refused.exitCode) << refused.output;
    EXPECT_EQ("1.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
    // Arguments missing: nothing happens.
    EXPECT_EQ(1, QeraTest::runShell(shellQuote(helper) + " " + shellQuote(package)).exitCode);
    // A helper outside an installed tree has no key to check with.
    const std::string shared = dir.file("elsewhere/bin");
    // Only bin is created, so the copied helper finds no share folder with settings next to it.
    Poco::File(shared).createDirectories();
    QeraTest::runShell("cp " + shellQuote(helper) + " " + shellQuote(shared + "/"));
    QeraTest::CommandResult noSettings = QeraTest::runShell(shellQuote(shared + "/qera-update-helper") + " " +
                                                            shellQuote(package) + " " + shellQuote(signature));
    EXPECT_EQ(1, noSettings.exitCode) << noSettings.output;
    QeraTest::CommandResult installed = QeraTest::runShell(shellQuote(helper) + " " + shellQuote(package) + " " +
                                                           shellQuote(signature));
    EXPECT_EQ(0, installed.exitCode) << installed.output;
    EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
}

TEST_F(SUUpdateInstallTest, TheInstalledVersionComesFromTheTreesVersionFile) {
    SUUpdateChecker checker(installedSettings(), false);
    // An empty version makes the checker read VERSION from the tree that its settings refer to.
    // The newline in the file is not part of the value. The version is known when Check returns,
    // although the check itself then fails for lack of an InfoURL.
    checker.Check(true, "");
    EXPECT_EQ("1.0.0.0", checker.m_installedVersion);
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_ERROR));
    EXPECT_EQ("Update Error: InfoURL not specified", checker.GetStatusDescription());
}

TEST_F(SUUpdateInstallTest, InstallIsRefusedOutsideReadyAndPending) {
    SUUpdateChecker checker(installedSettings(), false);
    // The status is set by hand, so no server or running download is needed.
    checker.SetStatus(SUUpdateChecker::SU_UPDATE_DOWNLOADING, wxString(), 10);
    checker.Install(wxString::FromUTF8(package));
    // Install has to return without any effect: the status stays, and the empty package path shows
    // that the argument was not taken over.
    EXPECT_EQ(SUUpdateChecker::SU_UPDATE_DOWNLOADING, checker.GetStatus());
    EXPECT_EQ("", checker.m_packagePath);
}

// The whole way in one checker outside install mode: check, download, verification, installation
// and start of the new version.
TEST_F(SUUpdateInstallTest, ADownloadedPackageIsInstalledAndTheNewVersionStarts) {
    QeraTest::TempDir serverDir;
    QeraTest::UpdateServer server(serverDir.path(), "");
    QeraTest::UpdateKeys::run("cp " + shellQuote(package) + " " + shellQuote(server.root() + "/update.pkg"));
    // Signed with the fixture's key and not the server's, because the settings in the prefix hold
    // the fixture's public key, and both the checker and the helper rely on those.
    QeraTest::writeFile(server.root() + "/info.xml",
                        QeraTest::UpdateServer::info("2.0.0.0", "update.pkg", keys->sign(package)));
    std::string settings = QeraTest::readFile(installedSettings());
    // Replacing zero characters inserts the InfoURL in front of the key. The file has to be
    // written back before the checker is built, which reads it in its constructor.
    settings.replace(settings.find("<Key>"), 0, "<InfoURL>" + server.nginx().sslUrl("/info.xml") + "</InfoURL>");
    QeraTest::writeFile(installedSettings(), settings);

    SUUpdateChecker checker(installedSettings(), false);
    QeraTest::StatusTrail trail(checker);
    checker.m_privilegedRunner = runner("pkexec", "exec \"$@\"\n");
    checker.m_installHelper = prefix + "/bin/qera-update-helper";
    checker.Check(true, "");
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_READY)) << checker.GetStatusDescription();
    // The package of the download: an empty path installs it.
    checker.Install(wxString());
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_INSTALLED)) << checker.GetStatusDescription();
    // VERIFYING comes once, before READY. Install then goes through INSTALL_PENDING straight to
    // INSTALLING, whereas a checker in install mode begins with VERIFYING.
    EXPECT_EQ((std::vector<int>{SUUpdateChecker::SU_UPDATE_CHECKING, SUUpdateChecker::SU_UPDATE_DOWNLOADING,
                                VERIFYING, SUUpdateChecker::SU_UPDATE_READY, SUUpdateChecker::SU_UPDATE_INSTALL_PENDING,
                                INSTALLING, INSTALLED}),
              trail.statuses());
    EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
    struct stat info {};
    ASSERT_TRUE(QeraTest::waitUntil([&] { return stat(dir.file("relaunch.txt").c_str(), &info) == 0; }));
    // No relaunch arguments: only the restart switch.
    EXPECT_EQ("2.0.0.0\n--softwareupdate_restart\n", QeraTest::readFile(dir.file("relaunch.txt")));
}
