// The check, the download and the signature check against nginx.
#include "softwareupdate/SUUpdateChecker.h"

#include "StatusTrail.h"
#include "UpdateServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/datetime.h>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

using QeraTest::UpdateServer;

namespace {

// Kept as int so that the status lists in the tests form std::vector<int>, the type they are
// compared with in StatusTrail::statuses().
const int CHECKING = SUUpdateChecker::SU_UPDATE_CHECKING;
const int DOWNLOADING = SUUpdateChecker::SU_UPDATE_DOWNLOADING;
const int VERIFYING = SUUpdateChecker::SU_UPDATE_VERIFYING;
const int ERROR = SUUpdateChecker::SU_UPDATE_ERROR;
const int READY = SUUpdateChecker::SU_UPDATE_READY;
const int UP_TO_DATE = SUUpdateChecker::SU_UPDATE_UP_TO_DATE;

// Locations: a redirect of the information, a package under another name,
// an answer without a length (nginx's substitution filter sends it
// chunked), a package that trickles after its first 400 KiB, and the
// channel's information.
const char* const LOCATIONS =
    "location = /moved/info.xml { return 302 /v2/info.xml; }\n"
    "location = /disposition/download { default_type application/octet-stream; alias $ROOT/update.pkg;\n"
    "  add_header Content-Disposition 'attachment; filename=\"folder/sub/named.pkg\"'; }\n"
    "location /chunked/ { alias $ROOT/; sub_filter 'QERA' 'QERA'; sub_filter_types *; }\n"
    "location /slow/ { alias $ROOT/; limit_rate_after 400k; limit_rate 64k; }\n"
    "location = /channel/info.xml { alias $ROOT/info/current.xml; }\n";

// Each test gets a new fixture with its own folder, server, packages and signatures. A test writes
// the information it wants served, then the settings that lead to it, and only then builds a
// checker, because the checker reads its settings while it is constructed.
class SUUpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest leave out the test body, so no test runs with an
        // empty server pointer.
        ASSERT_TRUE(QeraTest::NginxServer::available()) << "nginx is missing (scripts/setup installs nginx-light)";
        // The configuration outlives the fixture. A check time left by an earlier test could make
        // an unforced check not due, and a left channel would change the query that is sent.
        wxConfigBase::Get()->DeleteEntry("UpdateLastCheck");
        wxConfigBase::Get()->DeleteEntry("ReleaseChannel");
        // The steps below depend on the server: it supplies the root folder they write into and
        // the key that signs the packages.
        server.reset(new UpdateServer(dir.path(), LOCATIONS));
        const std::string root = server->root();
        Poco::File(root + "/info").createDirectories();
        // The copy in /v2/files gives the relative URL one right answer. Resolved against
        // /v2/info.xml, "files/update.pkg" is found here; resolved against /moved/info.xml it
        // would be /moved/files/update.pkg, which does not exist.
        Poco::File(root + "/v2/files").createDirectories();
        package = root + "/update.pkg";
        QeraTest::writeFile(package, QeraTest::randomBytes(300 * 1024, 7));
        QeraTest::runShell("cp " + package + " " + root + "/v2/files/update.pkg");
        signature = server->sign(package);
        // The same package with one byte changed, under the first's signature.
        std::string tampered = QeraTest::readFile(package);
        // The XOR flips the lowest bit, so the byte differs whatever its value was. The length
        // stays the same, which leaves the signature as the means to tell the two packages apart.
        // Offset 150000 lies inside the 307200 bytes.
        tampered[150000] = static_cast<char>(tampered[150000] ^ 0x01);
        QeraTest::writeFile(root + "/tampered.pkg", tampered);
        // 1 MiB is more than the 400 KiB that /slow/ sends at full speed. The other 624 KiB come
        // at 64 KiB a second, about ten seconds in which a test can cancel.
        QeraTest::writeFile(root + "/big.pkg", QeraTest::randomBytes(1024 * 1024, 9));
        bigSignature = server->sign(root + "/big.pkg");
        // Run inside the root so that the archive holds the bare name update.pkg. The archive gets
        // a valid signature of its own, so its refusal can only come from the kind of package.
        UpdateServer::run("cd " + QeraTest::shellQuote(root) + " && zip -q update.zip update.pkg");
        zipSignature = server->sign(root + "/update.zip");
    }

    std::string https(const std::string& path) { return server->nginx().sslUrl(path); }

    // Each call overwrites the same file, so a checker has to be built before the next call
    // changes the URL. The key is the server's, the one that belongs to the signatures made in
    // SetUp.
    std::string settings(const std::string& infoURL) {
        const std::string path = dir.file("SoftwareUpdate.xml");
        QeraTest::writeFile(path, "<SoftwareUpdateInfo><InfoURL>" + infoURL + "</InfoURL><Key>" +
                                      server->publicKeyPem() + "</Key></SoftwareUpdateInfo>");
        return path;
    }

    // The path serves as URL path and as place below the root, so it starts with a slash. Its
    // folder must be one that SetUp created.
    void serveInfo(const std::string& path, const std::string& text) {
        QeraTest::writeFile(server->root() + path, text);
    }

    // Declared first and so destroyed last: the server that works in this folder is gone before
    // the folder object is.
    QeraTest::TempDir dir;
    std::unique_ptr<UpdateServer> server;
    std::string package;
    std::string signature;
    std::string bigSignature;
    std::string zipSignature;
};

} // namespace

TEST_F(SUUpdateDownloadTest, EachCheckEndsInTheStatusThatItsAnswerCalls) {
    const std::string root = server->root();
    // The package URLs come in three forms: absolute here, relative to the information's folder in
    // the next line, and from the root of the host in those after it.
    serveInfo("/info/current.xml", UpdateServer::info("2.0.0.0", https("/update.pkg"), signature));
    serveInfo("/v2/info.xml", UpdateServer::info("2.0.0.0", "files/update.pkg", signature));
    serveInfo("/info/disposition.xml", UpdateServer::info("2.0.0.0", "/disposition/download", signature));
    serveInfo("/info/chunked.xml", UpdateServer::info("2.0.0.0", "/chunked/update.pkg", signature));
    serveInfo("/info/zip.xml", UpdateServer::info("2.0.0.0", "/update.zip", zipSignature));
    serveInfo("/info/unsigned.xml", UpdateServer::info("2.0.0.0", "/update.pkg", ""));
    serveInfo("/info/tampered.xml", UpdateServer::info("2.0.0.0", "/tampered.pkg", signature));
    serveInfo("/info/future.xml",
              UpdateServer::info("2.0.0.0", "/update.pkg", signature, "<FormatVersion>2</FormatVersion>"));
    serveInfo("/info/noversion.xml", UpdateServer::info("", "/update.pkg", signature));
    // One row of the table: what is asked, with which installed version, and what must come out. A
    // null savedAs means that no download was kept, and the checks of the file and folder are left
    // out.
    struct Case {
        const char* name;
        std::string infoURL;
        const char* installed;
        // Must not be empty: the last entry is also the status that the loop waits for.
        std::vector<int> statuses;
        // Compared as the beginning of the real text, so a row can leave out a part that depends
        // on the server, as "information missing" does.
        const char* description;
        // The package as served and as named in the download folder, when
        // the download was kept; its signature for openssl's verdict.
        std::string served;
        const char* savedAs;
        std::string signature;
    };
    const Case cases[] = {
        {"up to date", https("/info/current.xml"), "2.0.0.0", {CHECKING, UP_TO_DATE},
         "Latest version is already installed", "", nullptr, ""},
        {"newer installed", https("/info/current.xml"), "2.0.0.1", {CHECKING, UP_TO_DATE},
         "Latest version is already installed", "", nullptr, ""},
        {"older installed", https("/info/current.xml"), "1.9.0.0", {CHECKING, DOWNLOADING, VERIFYING, READY},
         "Restart to finish update", package, "update.pkg", signature},
        {"plain HTTP", server->nginx().url("/info/current.xml"), "1.9.0.0",
         {CHECKING, DOWNLOADING, VERIFYING, READY}, "Restart to finish update", package, "update.pkg", signature},
        {"302 and a relative URL", https("/moved/info.xml"), "1.9.0.0", {CHECKING, DOWNLOADING, VERIFYING, READY},
         "Restart to finish update", root + "/v2/files/update.pkg", "update.pkg", signature},
        {"Content-Disposition with folders", https("/info/disposition.xml"), "1.9.0.0",
         {CHECKING, DOWNLOADING, VERIFYING, READY}, "Restart to finish update", package, "named.pkg", signature},
        {"chunked answer", https("/info/chunked.xml"), "1.9.0.0", {CHECKING, ERROR},
         "Update Error: Content length unknown", "", nullptr, ""},
        {"zip package", https("/info/zip.xml"), "1.9.0.0", {CHECKING, DOWNLOADING, ERROR},
         "Update Error: Unsupported update package", root + "/update.zip", "update.zip", zipSignature},
        {"empty signature", https("/info/unsigned.xml"), "1.9.0.0", {CHECKING, DOWNLOADING, ERROR},
         "Update Error: Update signature could not be verified", package, "update.pkg", ""},
        {"one tampered byte", https("/info/tampered.xml"), "1.9.0.0", {CHECKING, DOWNLOADING, VERIFYING, ERROR},
         "Update Error: Update signature could not be verified", root + "/tampered.pkg", "tampered.pkg", signature},
        {"newer format", https("/info/future.xml"), "1.9.0.0", {CHECKING, ERROR},
         "Update Error: Software update version 2 unsupported", "", nullptr, ""},
        {"no latest version", https("/info/noversion.xml"), "1.9.0.0", {CHECKING, ERROR},
         "Update Error: Application exception: Invalid version string", "", nullptr, ""},
        {"information missing", https("/info/missing.xml"), "1.9.0.0", {CHECKING, ERROR}, "Update Error: ", "",
         nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows use unforced checks, and a row that read its information has stored the time.
        // Without this the next row would be not due.
        wxConfigBase::Get()->DeleteEntry("UpdateLastCheck");
        SUUpdateChecker checker(settings(c.infoURL), false);
        // Attached before Check, so that CHECKING is in the trail as well.
        QeraTest::StatusTrail trail(checker);
        checker.Check(false, c.installed);
        const auto final = static_cast<SUUpdateChecker::UpdateStatus>(c.statuses.back());
        ASSERT_TRUE(QeraTest::waitForEnd(checker, final)) << checker.GetStatusDescription();
        EXPECT_EQ(c.statuses, trail.statuses());
        // A position of 0 means that the text starts with the expected words.
        EXPECT_EQ(0u, checker.GetStatusDescription().find(c.description)) << checker.GetStatusDescription();
        if (c.savedAs != nullptr) {
            // The name is appended directly, so the folder's path ends in a separator. For the
            // header's "folder/sub/named.pkg" only "named.pkg" may remain, directly in the
            // download folder.
            const std::string saved = checker.m_downloadFolder.utf8_string() + c.savedAs;
            EXPECT_EQ(saved, checker.m_packagePath.utf8_string());
            // This holds for the error rows too: a refused package stays in the folder, byte for
            // byte as served.
            EXPECT_EQ(QeraTest::readFile(c.served), QeraTest::readFile(saved));
            // openssl's verdict on what was served decides the outcome of
            // every signature that was checked.
            const bool checked = c.signature.empty() ||
                                 std::find(c.statuses.begin(), c.statuses.end(), VERIFYING) != c.statuses.end();
            // The zip row is left out here. Its signature is good, so openssl would accept it,
            // while the checker ends in an error over the package type.
            if (checked) {
                EXPECT_EQ(server->opensslVerifies(saved, c.signature), final == READY);
            }
            // Only the user can enter the download folder.
            struct stat info {};
            ASSERT_EQ(0, stat(checker.m_downloadFolder.utf8_string().c_str(), &info));
            // The mask drops the file type from st_mode and keeps the permission bits.
            EXPECT_EQ(0700u, info.st_mode & 0777u);
        }
        // The check is recorded once information of a known format was read.
        const bool informed = c.description != std::string("Update Error: ") &&
                              c.description != std::string("Update Error: Software update version 2 unsupported");
        // An error does not by itself prevent the record: the tampered package and the missing
        // version still leave a check time, since their information was read.
        EXPECT_EQ(informed, !wxConfigBase::Get()->Read("UpdateLastCheck", wxString()).empty());
    }
    // The relative URL was resolved against the redirected information.
    bool fetchedRelative = false;
    for (const QeraTest::NginxLogEntry& entry : server->nginx().log()) {
        fetchedRelative = fetchedRelative || entry["uri"] == "/v2/files/update.pkg";
    }
    EXPECT_TRUE(fetchedRelative);
}

// The stored "beta" turns Player into _BETA_Player. The second "Component=" is part of the value
// of Other and must stay as it is.
TEST_F(SUUpdateDownloadTest, TheReleaseChannelGoesIntoTheFirstComponent) {
    serveInfo("/info/current.xml", UpdateServer::info("2.0.0.0", "/update.pkg", signature));
    wxConfigBase::Get()->Write("ReleaseChannel", "beta");
    SUUpdateChecker checker(settings(https("/channel/info.xml?Component=Player&Other=Component=x")), false);
    // The installed version equals the served one, so no package is fetched and the information is
    // the single request in the log.
    checker.Check(true, "2.0.0.0");
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_UP_TO_DATE));
    const std::vector<QeraTest::NginxLogEntry> log = server->nginx().log(1);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("Component=_BETA_Player&Other=Component=x", log[0]["args"]);
}

TEST_F(SUUpdateDownloadTest, CancelDuringTheDownloadEndsCancelledAndKeepsThePartialFile) {
    serveInfo("/info/slow.xml", UpdateServer::info("2.0.0.0", "/slow/big.pkg", bigSignature));
    SUUpdateChecker checker(settings(https("/info/slow.xml")), false);
    QeraTest::StatusTrail trail(checker);
    int cancelledAt = -1;
    // Handlers bound later run first in wxWidgets, and Skip passes the event on to those bound
    // earlier.
    checker.Bind(wxEVT_SU_UPDATE_PROGRESS, [&](wxCommandEvent& e) {
        e.Skip();
        // 40 percent of 1 MiB is about 410 KiB, just past the part sent at full speed, so much of
        // the file is still to come. The test for a negative value keeps the first progress value
        // that qualified.
        if (cancelledAt < 0 && e.GetInt() >= 40) {
            cancelledAt = e.GetInt();
            // This only sets a flag. The checker ends the download itself, which is why the test
            // then waits for the status.
            checker.m_cancel = true;
        }
    });
    checker.Check(true, "1.0.0.0");
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_CANCELLED));
    EXPECT_EQ((std::vector<int>{CHECKING, DOWNLOADING, SUUpdateChecker::SU_UPDATE_CANCELLED}), trail.statuses());
    EXPECT_GE(cancelledAt, 40);
    EXPECT_LT(cancelledAt, 100);
    // The partial file stays in the folder; no package was named.
    EXPECT_EQ("", checker.m_packagePath);
    // The star stands outside the quotes so that the shell expands it to the files in the folder;
    // stat prints their sizes in bytes.
    const QeraTest::CommandResult listing =
        QeraTest::runShell("stat -c %s " + QeraTest::shellQuote(checker.m_downloadFolder.utf8_string()) + "*");
    ASSERT_EQ(0, listing.exitCode) << listing.output;
    const long partial = std::stol(listing.output);
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, 1024 * 1024);
}

// The user's Update after a cancel or a failure: a forced check runs again,
// and the cancel of the first download does not end the second.
TEST_F(SUUpdateDownloadTest, AForcedCheckAfterACancelOrAnErrorRunsAgainToTheEnd) {
    serveInfo("/info/slow.xml", UpdateServer::info("2.0.0.0", "/slow/big.pkg", bigSignature));
    SUUpdateChecker checker(settings(https("/info/slow.xml")), false);
    // The handler stays bound for the whole test. Without this flag it would cancel the later
    // downloads as well.
    bool cancelOnce = true;
    checker.Bind(wxEVT_SU_UPDATE_PROGRESS, [&](wxCommandEvent& e) {
        e.Skip();
        if (cancelOnce && e.GetInt() > 0 && e.GetInt() < 100) {
            cancelOnce = false;
            checker.m_cancel = true;
        }
    });
    checker.Check(true, "1.0.0.0");
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_CANCELLED));
    for (const char* after : {"cancel", "error"}) {
        SCOPED_TRACE(after);
        if (std::string(after) == "error") {
            // The round before ended in READY, so the error state is set by hand, without a fault
            // of the server.
            checker.SetStatus(SUUpdateChecker::SU_UPDATE_ERROR, "HTTP read error", -1);
        }
        // A trail for each round, made after SetStatus so that the forced ERROR is not part of it.
        QeraTest::StatusTrail trail(checker);
        checker.Check(true, "1.0.0.0");
        ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_READY)) << checker.GetStatusDescription();
        EXPECT_EQ((std::vector<int>{CHECKING, DOWNLOADING, SUUpdateChecker::SU_UPDATE_VERIFYING,
                                    SUUpdateChecker::SU_UPDATE_READY}),
                  trail.statuses());
    }
}

TEST_F(SUUpdateDownloadTest, ACheckThatIsNotDueAsksNothing) {
    serveInfo("/info/current.xml", UpdateServer::info("2.0.0.0", "/update.pkg", signature));
    // Three hours ago is recent enough for an unforced check to be skipped.
    wxConfigBase::Get()->Write("UpdateLastCheck",
                               (wxDateTime::Now() - wxTimeSpan::Hours(3)).FormatISOCombined('T'));
    SUUpdateChecker checker(settings(https("/info/current.xml")), false);
    checker.Check(false, "1.0.0.0");
    // Read without waiting: Check has decided this by the time it returns.
    EXPECT_EQ(SUUpdateChecker::SU_UPDATE_NOT_DUE, checker.GetStatus());
    // A forced check runs and reaches the server.
    checker.Check(true, "2.0.0.0");
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_UP_TO_DATE));
    EXPECT_EQ(1u, server->nginx().log(1).size());
}

TEST_F(SUUpdateDownloadTest, AnUnreachableServerEndsInAnErrorWithTheConnectionsText) {
    // Nothing listens on this port, so the connection is refused at once and the test needs no
    // timeout.
    const int closed = QeraTest::freeLoopbackPort();
    SUUpdateChecker checker(settings("https://127.0.0.1:" + std::to_string(closed) + "/info.xml"), false);
    checker.Check(false, "1.0.0.0");
    ASSERT_TRUE(QeraTest::waitForEnd(checker, SUUpdateChecker::SU_UPDATE_ERROR));
    EXPECT_EQ(0u, checker.GetStatusDescription().find("Update Error: Connection refused"))
        << checker.GetStatusDescription();
    // Nothing was fetched: the next start checks again.
    EXPECT_EQ("", wxConfigBase::Get()->Read("UpdateLastCheck", wxString()));
}

// Outside install mode the constructor keeps the reason as status text instead of throwing. Check
// then fails before it returns, with that same text behind "Update Error: ".
TEST_F(SUUpdateDownloadTest, UnreadableSettingsLeaveTheCheckerIdleAndEveryCheckFails) {
    SUUpdateChecker checker(dir.file("missing.xml"), false);
    EXPECT_EQ(SUUpdateChecker::SU_UPDATE_IDLE, checker.GetStatus());
    EXPECT_FALSE(checker.CanUpdate());
    EXPECT_NE("", checker.GetStatusText());
    checker.Check(true, "1.0.0.0");
    EXPECT_EQ(SUUpdateChecker::SU_UPDATE_ERROR, checker.GetStatus());
    EXPECT_EQ("Update Error: " + checker.GetStatusText(), checker.GetStatusDescription());
    // Install mode needs its settings: there the file's error goes on.
    EXPECT_THROW(SUUpdateChecker(dir.file("missing.xml"), true), Poco::Exception);
}
