// The install step of the update helper and its polkit action, run on this
// build tree into a temporary prefix and DESTDIR: the action names the
// helper where this install put it, and lies where polkit reads actions.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

using QeraTest::shellQuote;

TEST(UpdatePolicyInstallTest, ThePolicyNamesTheHelperAtThePrefixOfTheInstall) {
    QeraTest::TempDir dir;
    const std::string destdir = dir.file("root");
    for (const std::string& prefix : {dir.file("x"), std::string("/opt/qera player")}) {
        SCOPED_TRACE(prefix);
        const QeraTest::CommandResult result =
            QeraTest::runShell("DESTDIR=" + shellQuote(destdir) + " " + shellQuote(QERA_CMAKE) + " --install " +
                               shellQuote(QERA_BUILD_DIR) + " --component update_helper --prefix " +
                               shellQuote(prefix) + " 2>&1");
        ASSERT_EQ(0, result.exitCode) << result.output;
        EXPECT_TRUE(Poco::File(destdir + prefix + "/bin/qera-update-helper").exists()) << result.output;
        const std::string policy =
            QeraTest::readFile(destdir + "/usr/share/polkit-1/actions/org.qera.player.update.policy");
        EXPECT_NE(std::string::npos,
                  policy.find("<annotate key=\"org.freedesktop.policykit.exec.path\">" + prefix +
                              "/bin/qera-update-helper</annotate>"))
            << policy;
    }
}
