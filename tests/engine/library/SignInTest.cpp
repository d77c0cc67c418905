// Signing in against the fake distribution service (held to the service's
// parameter rules): the stored account and its enciphered password, the
// version check, the sign-in window on the manual clock, refusals and an
// unreachable service, the account task, sign-out, devices, action tokens
// and the small questions about the account.
#include "support/PackageFixtures.h"
#include "support/ServiceLibrary.h"

#include "base/CipherKeyStore.h"
#include "base/Encryptor.h"
#include "library/ContentSoftwareUpdateRequiredException.h"
#include "library/database/Preferences.h"
#include "library/lists/ContentItemList.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPException.h"
#include "net/WebDataStorePoco.h"
#include "support/NginxServer.h"

#include <Poco/File.h>
#include <Poco/String.h>

#include <algorithm>
#include <memory>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::TitleRecord;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

// Whether any text the engine announced (actions, task failures) holds
// the text.
bool announced(ManagerRecorder& recorder, const std::string& text) {
    for (const std::string& event : recorder.events()) {
        if (event.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Whether the file holds the bytes anywhere (read whole; a missing file
// holds nothing).
bool fileHolds(const std::string& path, const std::string& bytes) {
    if (!Poco::File(path).exists()) {
        return false;
    }
    return readFile(path).find(bytes) != std::string::npos;
}

std::unique_ptr<YEX::ContentHelperSOAP> client(ContentManager& manager, ContentManager::LoginType type) {
    return std::unique_ptr<YEX::ContentHelperSOAP>(manager.createContentHelper(type));
}

std::size_t loginCount(const ServiceLibrary& lib) { return lib.service.callsTo("Login").size(); }

TitleRecord title(const std::string& id, const std::string& projectId, const std::string& name) {
    TitleRecord record;
    record.longProjectId = id;
    record.projectId = projectId;
    record.title = name;
    record.serverXML = "<srv id=\"" + projectId + "\"/>";
    record.chapters = {{"One", "60000"}, {"Two", "90000"}};
    return record;
}

} // namespace

TEST(SignInTest, SignInStoresTheAccountWithItsPasswordEnciphered) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) { s.titles.push_back(title("lp-1", "11", "First").cloudTitle()); });
    lib.signIn();

    EXPECT_EQ(lib.manager.doGetUserCredentials(), ServiceLibrary::EMAIL);
    EXPECT_EQ(lib.manager.getCloudStatus(), ContentManager::CLOUD_AVAILABLE);
    EXPECT_TRUE(lib.recorder.waitFor("action:6::"));
    // Asked once for the version; signed in once (the update task comes
    // within the window); every later call carries the session.
    const std::vector<std::string> actions = lib.actions();
    ASSERT_GE(actions.size(), 4u);
    EXPECT_EQ(actions[0], "CheckVersion");
    EXPECT_EQ(actions[1], "Login");
    EXPECT_EQ(loginCount(lib), 1u);
    for (const auto& call : lib.service.calls()) {
        if (call.action != "CheckVersion" && call.action != "Login") {
            EXPECT_EQ(call.account, ServiceLibrary::EMAIL) << call.action;
        }
    }
    for (const char* action : {"GetContent", "GetInvalidContent", "SyncCloudData", "GetSubscriptions"}) {
        EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << action;
    }
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
    EXPECT_NE(lib.manager.findItemByID("lp-1"), nullptr);

    // The row: the login and the marker with one block of ciphertext, read
    // back with sqlite3; deciphered it is the password.
    EXPECT_EQ(query(lib.database, "SELECT type, login, length(auth), substr(auth, 1, 4) FROM Accounts"),
              "quorvane|me@example.com|20|VP1_");
    const std::string auth = query(lib.database, "SELECT hex(auth) FROM Accounts");
    std::string bytes;
    for (std::size_t i = 0; i + 1 < auth.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(auth.substr(i, 2), nullptr, 16));
    }
    std::string password;
    YEX::Encryptor::DecryptString(bytes, &password);
    EXPECT_EQ(password, ServiceLibrary::PASSWORD);
    // The password is nowhere in the library's files nor in what the engine
    // announced; the key is in the private key file (no keyring here).
    for (const std::string& file : {lib.database, lib.database + "-journal",
                                    YEX::CipherKeyStore::keyFilePath(lib.statusPath)}) {
        EXPECT_FALSE(fileHolds(file, ServiceLibrary::PASSWORD)) << file;
    }
    EXPECT_FALSE(announced(lib.recorder, ServiceLibrary::PASSWORD));
    EXPECT_EQ(Poco::trim(runShell("stat -c %a " + shellQuote(YEX::CipherKeyStore::keyFilePath(lib.statusPath)))
                             .output),
              "600");
}

TEST(SignInTest, TheSessionIsRenewedAfter240SecondsWithoutUse) {
    ServiceLibrary lib;
    lib.signIn();
    ASSERT_EQ(loginCount(lib), 1u);
    struct Step {
        double seconds; // the clock moves on by this much before a client is made
        std::size_t logins;
    };
    const Step steps[] = {
        {100, 1},   // within the window
        {239.9, 1}, // within the window that the last use extended
        {240, 2},   // 240 s after the last use: signed in again
        {0, 2},
        {-3600, 2}, // a clock that went back counts as within the window
        {239, 2},
    };
    for (const Step& step : steps) {
        lib.clock.advanceSeconds(step.seconds);
        client(lib.manager, ContentManager::LOGIN_ACCOUNT_REQUIRED);
        EXPECT_EQ(loginCount(lib), step.logins) << step.seconds;
    }
    // Anonymous clients never sign in; LOGIN_WHEN_STORED does as required does.
    lib.clock.advanceSeconds(1000);
    client(lib.manager, ContentManager::LOGIN_ANONYMOUS);
    EXPECT_EQ(loginCount(lib), 2u);
    client(lib.manager, ContentManager::LOGIN_WHEN_STORED);
    EXPECT_EQ(loginCount(lib), 3u);
    EXPECT_EQ(lib.service.callsTo("CheckVersion").size(), 1u);
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
}

TEST(SignInTest, VersionCheckMeasuresTheServerClockOnce) {
    ServiceLibrary lib;
    lib.service.setDate(QeraFake::FakeDistributionService::DateMode::Skewed, 3600);
    client(lib.manager, ContentManager::LOGIN_ANONYMOUS);
    client(lib.manager, ContentManager::LOGIN_ANONYMOUS);
    EXPECT_EQ(lib.service.callsTo("CheckVersion").size(), 1u);
    // Server time minus the (manual) local time: an hour, give or take the
    // second of the answer's date.
    const Poco::Int64 offset = lib.manager.getServerClockOffset();
    EXPECT_NEAR(static_cast<double>(offset) / 1e6, 3600.0 + static_cast<double>(Poco::Timestamp() - lib.clock.now()) / 1e6,
                5.0);

    // A check that fails is asked again by the next client.
    ServiceLibrary failing;
    failing.service.failAction("CheckVersion", "Try later");
    EXPECT_THROW(client(failing.manager, ContentManager::LOGIN_ANONYMOUS), YEX::SOAPException);
    failing.service.failAction("CheckVersion", "");
    client(failing.manager, ContentManager::LOGIN_ANONYMOUS);
    EXPECT_EQ(failing.service.callsTo("CheckVersion").size(), 2u);
}

TEST(SignInTest, ANewerVersionRequiredStopsEveryClient) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) { s.requiredUpdateMessage = "Please update to 2.0"; });
    for (int i = 0; i < 3; ++i) {
        try {
            client(lib.manager, ContentManager::LOGIN_ANONYMOUS);
            FAIL() << "a client was made";
        } catch (const YEX::ContentSoftwareUpdateRequiredException& e) {
            EXPECT_EQ(e.message(), "Software update required");
        }
    }
    EXPECT_EQ(lib.service.callsTo("CheckVersion").size(), 1u);
    EXPECT_EQ(lib.recorder.events("action:"),
              std::vector<std::string>(3, "action:5::Please update to 2.0"));
    // The account task fails with it too.
    lib.recorder.clear();
    lib.manager.login(ServiceLibrary::EMAIL, ServiceLibrary::PASSWORD);
    EXPECT_TRUE(lib.recorder.waitFor("failed:ContentAccountUpdateTask:"));
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentAccountUpdateTask"));
    EXPECT_TRUE(announced(lib.recorder, "Software update required"));
    EXPECT_TRUE(lib.manager.doGetUserCredentials().empty());
}

TEST(SignInTest, RefusedCredentialsAreNotStoredAndNotShown) {
    ServiceLibrary lib;
    const std::string wrong = "wrong secret 7";
    lib.manager.login(ServiceLibrary::EMAIL, wrong);
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentAccountUpdateTask"));
    EXPECT_EQ(lib.recorder.events("failed:"),
              std::vector<std::string>{"failed:ContentAccountUpdateTask:SOAP Error: Invalid e-mail address or password"});
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Accounts"), "0");
    EXPECT_FALSE(announced(lib.recorder, wrong));
    EXPECT_FALSE(fileHolds(lib.database, wrong));
    // The service's own log of what it received holds it, as it should.
    EXPECT_EQ(lib.service.callsTo("Login").back().params.value("sPassword"), wrong);
    EXPECT_TRUE(lib.recorder.events("started:ContentUpdateTask").empty());
}

TEST(SignInTest, FailuresOfTheStoredAccountsSignIn) {
    struct Case {
        const char* name;
        std::function<void(ServiceLibrary&)> breakService;
        std::vector<std::string> actions; // the user actions, in order
        int cloud;
        const char* failure; // start of the update task's failure text
    };
    const Case cases[] = {
        {"password changed on the service",
         [](ServiceLibrary& lib) {
             lib.service.withState([](ServiceState& s) { s.accounts[ServiceLibrary::EMAIL] = "changed"; });
         },
         {"action:2::"}, ContentManager::CLOUD_REJECTED, "failed:ContentUpdateTask:SOAP Error: Invalid e-mail address"},
        {"stored password damaged (it no longer deciphers)",
         [](ServiceLibrary& lib) {
             // Fifteen bytes after the prefix: no whole cipher block, so
             // it is refused whatever the installation's key is (a whole
             // block of damage passes the padding check with one key in
             // about 256 and gives a random password).
             ASSERT_EQ(sqlite(lib.database, "UPDATE Accounts SET auth=X'5650315F00112233445566778899AABBCCDDEE'")
                           .exitCode,
                       0);
         },
         {"action:2::"}, ContentManager::CLOUD_REJECTED, "failed:ContentUpdateTask:SOAP Error: "},
        {"service unreachable (its port closed)", [](ServiceLibrary& lib) { lib.service.close(); },
         {"action:3::", "action:3:"}, ContentManager::CLOUD_OFFLINE, "failed:ContentUpdateTask:"},
        {"service answers 503",
         [](ServiceLibrary& lib) { lib.service.setHttpFailure(503); },
         {"action:3::", "action:3:"}, ContentManager::CLOUD_OFFLINE, "failed:ContentUpdateTask:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceLibrary lib;
        lib.signIn();
        // The session lapses; the stored account signs in again and fails.
        lib.clock.advanceSeconds(300);
        c.breakService(lib);
        const std::vector<std::string> failures = lib.update();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].compare(0, std::string(c.failure).size(), c.failure), 0) << failures[0];
        const std::vector<std::string> actions = lib.recorder.events("action:");
        ASSERT_EQ(actions.size(), c.actions.size());
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i].compare(0, c.actions[i].size(), c.actions[i]), 0) << actions[i];
        }
        if (c.actions.size() == 2) {
            EXPECT_GT(actions[1].size(), std::string("action:3::").size()); // the error's display text
        }
        EXPECT_EQ(static_cast<int>(lib.manager.getCloudStatus()), c.cloud);
        EXPECT_EQ(lib.manager.getStatus(), ContentManager::STATUS_READY);
        EXPECT_FALSE(announced(lib.recorder, ServiceLibrary::PASSWORD));
        EXPECT_EQ(lib.manager.doGetUserCredentials(), ServiceLibrary::EMAIL); // kept for the next try
    }
}

// A start with an account stored by an earlier run whose service cannot be
// reached: the first client (the version check) fails, and the user hears
// that the cloud update failed.
TEST(SignInTest, StartWithAStoredAccountAndNoServiceAsksTheUser) {
    TempDir root;
    {
        ServiceLibrary lib;
        lib.signIn();
        Poco::File(lib.statusPath).copyTo(root.file("status"));
    }
    ContentManager manager;
    ManagerRecorder recorder(manager);
    manager.setStatusPath(root.file("status"));
    manager.setContentPath(root.file("content"));
    manager.setServiceURL("http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/MobileHelper.asmx");
    manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());
    const std::vector<std::string> actions = recorder.events("action:");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].compare(0, 9, "action:3:"), 0);
    EXPECT_GT(actions[0].size(), 10u);
    EXPECT_EQ(recorder.events("cloud:"), std::vector<std::string>{"cloud:2"});
    EXPECT_EQ(recorder.events("failed:").size(), 1u);
    EXPECT_EQ(manager.getStatus(), ContentManager::STATUS_READY);
}

TEST(SignInTest, AnotherLoginSignsTheFirstOneOut) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) {
        s.accounts["other@example.com"] = "pw 2";
        s.titles.push_back(title("lp-1", "11", "First").cloudTitle());
    });
    lib.signIn();
    ASSERT_NE(lib.manager.findItemByID("lp-1"), nullptr);
    // The same login again: no sign-out.
    lib.signIn();
    EXPECT_TRUE(lib.recorder.events("action:1:").empty());
    EXPECT_EQ(query(lib.database, "SELECT login FROM Accounts"), ServiceLibrary::EMAIL);

    lib.service.withState([](ServiceState& s) { s.titles.clear(); });
    lib.signIn("other@example.com", "pw 2");
    EXPECT_FALSE(lib.recorder.events("action:1:").empty());
    EXPECT_EQ(query(lib.database, "SELECT login FROM Accounts"), "other@example.com");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items WHERE ContentId='lp-1'"), "0");
}

TEST(SignInTest, AccountTaskWithoutCredentialsUsesTheStoredAccount) {
    ServiceLibrary lib;
    // Nothing stored: success, sign-in asked for, no update.
    lib.manager.login("", "");
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentAccountUpdateTask"));
    EXPECT_TRUE(lib.recorder.events("failed:").empty());
    EXPECT_EQ(lib.recorder.events("action:"), std::vector<std::string>{"action:1::"});
    EXPECT_TRUE(lib.recorder.events("started:ContentUpdateTask").empty());

    lib.signIn();
    lib.clock.advanceSeconds(500);
    const std::size_t logins = loginCount(lib);
    lib.recorder.clear();
    lib.manager.login(ServiceLibrary::EMAIL, "");
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    EXPECT_TRUE(lib.recorder.events("failed:").empty());
    EXPECT_EQ(loginCount(lib), logins + 1); // the lapsed session, renewed
    EXPECT_FALSE(lib.recorder.waitFor("action:6", 0));
}

TEST(SignInTest, SignOutForgetsTheAccountAndKeepsLocalTitles) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) {
        s.titles.push_back(title("lp-1", "11", "Downloaded").cloudTitle());
        s.titles.push_back(title("lp-2", "12", "Only In The Cloud").cloudTitle());
        s.lists["stSubscription"].push_back(QeraFake::SoapNode("stSubscription").add("ID", "3").add("Title", "Plan"));
    });
    lib.signIn();
    lib.manager.preferences()->write("deviceId", "dev-1");
    // A package of the account's title and a package of the user's own.
    Poco::File(lib.contentPath).createDirectories();
    const std::string accounts = lib.contentPath + "/Downloaded.vellmobile";
    const std::string own = lib.contentPath + "/Mine.vellmobile";
    pythonZip(lib.dir.file("work"), accounts, {{"Version.xml", versionXml("QT", "")}});
    writeFile(accounts + ".fmd", "<metadata><ContentID>lp-1</ContentID></metadata>");
    pythonZip(lib.dir.file("work"), own, {{"Version.xml", versionXml("QT", "")}});
    ASSERT_EQ(lib.update(), std::vector<std::string>());
    ContentItem* downloaded = lib.manager.findItemByID("lp-1");
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->getStorageStatus(), ContentItem::SS_LOCAL);
    ContentItem* mine = lib.manager.findItem(own);
    ASSERT_NE(mine, nullptr);
    mine->setUserRating(4);
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM ItemChapters"), "4");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Subscriptions"), "1");
    ASSERT_EQ(sqlite(lib.database, "INSERT INTO Shops (id, Title) VALUES (1, 'Shop');"
                                   "INSERT INTO ShopCategories (Shop, Name) VALUES (1, 'Films');")
                  .exitCode,
              0);

    lib.recorder.clear();
    lib.service.clearCalls();
    lib.manager.doLogout();

    EXPECT_EQ(lib.manager.getStatus(), ContentManager::STATUS_READY);
    EXPECT_EQ(lib.manager.getCloudStatus(), ContentManager::CLOUD_UNAVAILABLE);
    EXPECT_EQ(lib.recorder.events("status:"), (std::vector<std::string>{"status:3", "status:4"}));
    EXPECT_EQ(lib.recorder.events("action:"), std::vector<std::string>{"action:1::"});
    // The device left the account's list.
    ASSERT_EQ(lib.service.callsTo("RegisterDevice").size(), 1u);
    EXPECT_EQ(lib.service.callsTo("RegisterDevice")[0].params.value("sGUID"), "dev-1");
    EXPECT_EQ(lib.service.callsTo("RegisterDevice")[0].params.value("Register"), "false");
    EXPECT_EQ(lib.manager.preferences()->read("deviceId"), "");
    // The rows, read back with sqlite3.
    for (const char* table : {"Accounts", "Sync", "UserData", "Shops", "ShopCategories", "Subscriptions"}) {
        EXPECT_EQ(query(lib.database, std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    }
    EXPECT_EQ(query(lib.database, "SELECT LocalFileName, ProjectId, StorageStatus FROM Items"), own + "|0|0");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM ItemChapters"), "0");
    // The account's package went with the account; the user's own stays.
    EXPECT_FALSE(Poco::File(accounts).exists());
    EXPECT_FALSE(Poco::File(accounts + ".fmd").exists());
    EXPECT_TRUE(Poco::File(own).exists());
    YEX::ContentItemList list;
    lib.manager.getItemList("", 0, list);
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_EQ(lib.manager.findItemByID("lp-1"), nullptr);
    EXPECT_EQ(lib.manager.findItem(own), mine);
    // The session is gone: an account-bound call is refused.
    EXPECT_EQ(lib.manager.getCookieStore()->size(), 0u);
    EXPECT_TRUE(lib.manager.doGetUserCredentials().empty());
}

TEST(SignInTest, SignOutWithoutALocalTitleLeavesNoChapters) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) { s.titles.push_back(title("lp-1", "11", "Film").cloudTitle()); });
    lib.signIn();
    ASSERT_EQ(query(lib.database, "SELECT COUNT(*) FROM ItemChapters"), "2");
    // Chapters of a row that went long ago stay orphans no longer either.
    ASSERT_EQ(sqlite(lib.database, "INSERT INTO ItemChapters (item, title, runtime) VALUES (999, 'Orphan', 1)")
                  .exitCode,
              0);
    lib.manager.doLogout();
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "0");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM ItemChapters"), "0");
}

TEST(SignInTest, DevicesNeedAnAccountAndReplaceEachOther) {
    ServiceLibrary lib;
    lib.manager.registerDevice("host", "dev-1");
    EXPECT_EQ(lib.recorder.events("action:"), std::vector<std::string>{"action:1::"});
    EXPECT_TRUE(lib.service.callsTo("RegisterDevice").empty());

    lib.signIn();
    auto devices = [&] {
        std::map<std::string, std::string> copy;
        lib.service.withState([&](ServiceState& s) { copy = s.devices; });
        return copy;
    };
    lib.manager.registerDevice("host", "dev-1");
    EXPECT_EQ(devices(), (std::map<std::string, std::string>{{"dev-1", "host"}}));
    lib.manager.registerDevice("host", "dev-1"); // the same id: nothing to do
    EXPECT_EQ(lib.service.callsTo("RegisterDevice").size(), 1u);
    lib.manager.registerDevice("laptop", "dev-2");
    EXPECT_EQ(devices(), (std::map<std::string, std::string>{{"dev-2", "laptop"}}));
    const auto calls = lib.service.callsTo("RegisterDevice");
    ASSERT_EQ(calls.size(), 3u);
    // Unregistering sends no machine name.
    EXPECT_EQ(calls[1].params.childNames(), (std::vector<std::string>{"CloudType", "sGUID", "Register"}));
    EXPECT_EQ(calls[1].params.value("CloudType"), "None");
    EXPECT_EQ(lib.manager.preferences()->read("deviceId"), "dev-2");

    lib.recorder.clear();
    lib.manager.registerDeviceAsync("desk", "dev-3");
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentRegisterDevice"));
    EXPECT_TRUE(lib.recorder.events("failed:").empty());
    EXPECT_EQ(devices(), (std::map<std::string, std::string>{{"dev-3", "desk"}}));

    lib.manager.unregisterDevice("");
    EXPECT_TRUE(devices().empty());
    EXPECT_EQ(lib.manager.preferences()->read("deviceId"), "");
    const std::size_t sent = lib.service.callsTo("RegisterDevice").size();
    lib.manager.unregisterDevice(""); // nothing stored: nothing sent
    EXPECT_EQ(lib.service.callsTo("RegisterDevice").size(), sent);
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
}

TEST(SignInTest, ActionTokensWithAndWithoutAnAccount) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) {
        s.actionTokens["t-signin"] = {{"action", "signin"}, {"email", "new@example.com"}};
        s.actionTokens["t-signup"] = {{"action", "signup"}, {"email", "fresh@example.com"}};
    });
    lib.manager.activateActionToken("t-signin");
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    lib.manager.activateActionToken("t-unknown"); // refused by the service: dropped
    ASSERT_TRUE(waitUntil([&] { return lib.recorder.events("finished:ContentUpdateTask").size() == 2; }));
    lib.manager.activateActionToken("t-signup");
    ASSERT_TRUE(waitUntil([&] { return lib.recorder.events("finished:ContentUpdateTask").size() == 3; }));
    EXPECT_TRUE(lib.manager.getPendingActionTokens().empty());
    const std::vector<std::string> actions = lib.recorder.events("action:");
    EXPECT_NE(std::find(actions.begin(), actions.end(), "action:7::"), actions.end());
    EXPECT_NE(std::find(actions.begin(), actions.end(), "action:8::"), actions.end());
    EXPECT_EQ(lib.manager.getDisplayUserCredentials(), "fresh@example.com");
    // Anonymous: no session cookie travelled.
    for (const auto& call : lib.service.callsTo("ActivateActionToken")) {
        EXPECT_EQ(call.account, "");
    }
    EXPECT_EQ(lib.service.callsTo("ActivateActionToken").size(), 3u);

    // With an account stored only the service is told.
    lib.signIn();
    lib.recorder.clear();
    lib.manager.activateActionToken("t-signin");
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    EXPECT_TRUE(lib.recorder.events("action:7").empty());
    EXPECT_EQ(lib.service.callsTo("ActivateActionToken").size(), 4u);
    EXPECT_EQ(lib.manager.getDisplayUserCredentials(), ServiceLibrary::EMAIL);
}

TEST(SignInTest, AccountQuestionsEnvironmentsAndDeviceIds) {
    ServiceLibrary lib;
    EXPECT_EQ(lib.manager.getUserID(), "");
    lib.signIn();
    const CommandResult sha = runShell("printf %s " + shellQuote(ServiceLibrary::EMAIL) + " | sha1sum");
    EXPECT_EQ(lib.manager.getUserID(), sha.output.substr(0, 40));
    EXPECT_EQ(lib.manager.getDeviceCloudType(), "None");

    const auto environments = ContentManager::getAvailableEnvironments();
    ASSERT_EQ(environments.size(), 3u);
    EXPECT_EQ(environments[0], std::make_pair(std::string("Default"), std::string()));
    EXPECT_EQ(environments[1].first, "Sandbox");
    EXPECT_EQ(environments[2].first, "Development");
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(Poco::URI(environments[i].second).getScheme(), "https");
        EXPECT_EQ(Poco::URI(environments[i].second).getPath(), "/MobileHelper.asmx");
    }
    // Changing the service signs out first.
    EXPECT_EQ(lib.manager.getDisplayEnvironment(), "127.0.0.1");
    lib.manager.setServiceURL(environments[1].second);
    EXPECT_TRUE(lib.manager.doGetUserCredentials().empty());
    EXPECT_EQ(lib.manager.getDisplayEnvironment(), "Sandbox");
    lib.manager.setServiceURL("");
    EXPECT_EQ(lib.manager.getDisplayEnvironment(), "");

    const unsigned char bytes[40] = {0x00, 0x1f, 0xab, 0xff};
    const std::string id = ContentManager::createDeviceId(bytes, sizeof bytes);
    EXPECT_EQ(id.substr(0, 8), "001FABFF");
    EXPECT_EQ(id.size(), 81u); // 72 digits, a line break, 8 digits
    EXPECT_EQ(id[72], '\n');
}

TEST(SignInTest, UserActivityRefreshesTwelveHoursAfterTheLastLoad) {
    ServiceLibrary lib;
    lib.signIn();
    lib.recorder.clear();
    lib.clock.advanceSeconds(43199);
    lib.manager.reportUserActivity();
    EXPECT_TRUE(lib.recorder.events("started:").empty());
    lib.clock.advanceSeconds(1);
    lib.manager.reportUserActivity();
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
}
