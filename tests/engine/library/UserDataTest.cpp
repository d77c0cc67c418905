// The user-data store: values in the table "UserData" (read back with
// sqlite3), the item's user data, and the synchronisation with the account
// through the fake service's SyncCloudData, its timing (180 s after the
// last write, up to 10 attempts 3 s apart) driven by the manual clock.
#include "support/ServiceLibrary.h"

#include "base/EpochSeconds.h"
#include "library/UserData.h"
#include "library/item/ContentItem.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPException.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>

#include <algorithm>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::ContentItem;
using YEX::UserData;

namespace {

const Poco::Timestamp::TimeDiff SECOND = 1000000;

// The values of one SyncCloudData call as "ID=data", in order.
std::vector<std::string> sent(const SoapNode& request) {
    std::vector<std::string> values;
    if (const SoapNode* data = request.child("data")) {
        for (const SoapNode* value : data->all("CloudData")) {
            values.push_back(value->value("ID") + "=" + value->value("data"));
        }
    }
    return values;
}

std::size_t syncCount(ServiceLibrary& lib) {
    std::size_t count = 0;
    lib.service.withState([&](ServiceState& s) { count = s.syncRequests.size(); });
    return count;
}

SoapNode syncRequest(ServiceLibrary& lib, std::size_t index) {
    SoapNode request;
    lib.service.withState([&](ServiceState& s) { request = s.syncRequests.at(index); });
    return request;
}

// A cloud title of the account in the library (it has a row).
ContentItem* cloudTitle(ServiceLibrary& lib, const std::string& id) {
    lib.service.withState([&](ServiceState& s) {
        QeraFake::TitleRecord record;
        record.longProjectId = id;
        record.projectId = "31";
        record.title = "Title " + id;
        s.titles.push_back(record.cloudTitle());
    });
    EXPECT_EQ(lib.update(), std::vector<std::string>());
    return lib.manager.findItemByID(id);
}

} // namespace

TEST(UserDataTest, ValuesAreTextInTheTable) {
    ServiceLibrary lib;
    UserData* store = lib.manager.userData();
    store->write("__global/playShuffle", "1");
    store->writeInt("a/n", -42);
    store->writeBool("a/b", false);
    EXPECT_EQ(query(lib.database, "SELECT name, content, modified FROM UserData ORDER BY name"),
              "__global/playShuffle|1|" + std::to_string(lib.clock.now().epochTime()) + "\na/b|0|" +
                  std::to_string(lib.clock.now().epochTime()) + "\na/n|-42|" +
                  std::to_string(lib.clock.now().epochTime()));
    const struct {
        const char* content;
        int asInt;
        bool asBool;
    } cases[] = {{"0", 0, false}, {"abc", 0, false}, {"1", 1, true}, {"2", 2, true}, {"1,000", 1000, true}};
    for (const auto& c : cases) {
        store->write("t/v", c.content);
        EXPECT_EQ(store->read("t/v"), c.content);
        EXPECT_EQ(store->readInt("t/v"), c.asInt) << c.content;
        EXPECT_EQ(store->readBool("t/v"), c.asBool) << c.content;
    }
    EXPECT_EQ(store->read("absent"), "");
    EXPECT_FALSE(store->readBool("absent"));
    store->remove("t/v");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM UserData WHERE name='t/v'"), "0");
}

TEST(UserDataTest, TwoWritesAMinuteApartGiveOneSynchronisation180SecondsAfterTheSecond) {
    ServiceLibrary lib;
    lib.signIn();
    const std::size_t before = syncCount(lib); // the update task's own
    UserData* store = lib.manager.userData();
    store->write("x/rating", "3");
    lib.clock.advanceSeconds(60);
    store->write("x/rating", "4");
    store->write("__global/playRepeat", "1");
    const Poco::Timestamp due = lib.clock.now() + 180 * SECOND;
    EXPECT_EQ(store->nextSyncTime(), due);
    ASSERT_TRUE(lib.clock.waitForWaiter(due));
    lib.clock.advanceSeconds(179);
    ASSERT_TRUE(lib.clock.waitForWaiter(due)); // still waiting
    EXPECT_EQ(syncCount(lib), before);
    lib.clock.advanceSeconds(1);
    ASSERT_TRUE(waitUntil([&] { return syncCount(lib) == before + 1; }));
    std::vector<std::string> values = sent(syncRequest(lib, before));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"__global/playRepeat=1", "x/rating=4"}));
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
    // Nothing more without a further write.
    lib.clock.advanceSeconds(1000);
    EXPECT_EQ(syncCount(lib), before + 1);
}

TEST(UserDataTest, SyncAsyncRunsAtOnceWhileTheWorkerWaits) {
    ServiceLibrary lib;
    lib.signIn();
    const std::size_t before = syncCount(lib);
    UserData* store = lib.manager.userData();
    store->write("x/rating", "5");
    ASSERT_TRUE(lib.clock.waitForWaiter(lib.clock.now() + 180 * SECOND));
    store->syncAsync();
    ASSERT_TRUE(waitUntil([&] { return syncCount(lib) == before + 1; }));
    EXPECT_EQ(sent(syncRequest(lib, before)), std::vector<std::string>{"x/rating=5"});
}

TEST(UserDataTest, WithoutALoginTenAttemptsThreeSecondsApartAndNoRequest) {
    ServiceLibrary lib;
    UserData* store = lib.manager.userData();
    store->write("x/rating", "1");
    lib.clock.advanceSeconds(180);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        ASSERT_TRUE(lib.clock.waitForWaiter(lib.clock.now() + 3 * SECOND)) << attempt;
        lib.clock.advanceSeconds(3);
    }
    // After the tenth the worker waits for the next write: no timed wait.
    const int waits = lib.clock.waitsBegun();
    lib.clock.advanceSeconds(60);
    EXPECT_FALSE(lib.clock.waitForWaiter(lib.clock.now() + 3 * SECOND, 300));
    EXPECT_EQ(lib.clock.waitsBegun(), waits);
    EXPECT_TRUE(lib.service.callsTo("SyncCloudData").empty());
}

// Failed attempts store nothing and send the same rows again; a fault of
// the service is a failed attempt too, and the worker goes on after it.
TEST(UserDataTest, FailedAttemptsLoseNothingAndTheWorkerLivesOn) {
    ServiceLibrary lib;
    lib.signIn();
    const std::string syncRow = query(lib.database, "SELECT * FROM Sync WHERE type='UserCloudData'");
    UserData* store = lib.manager.userData();
    store->write("x/rating", "2");
    lib.service.setHttpFailure(503);
    lib.service.clearCalls();
    EXPECT_FALSE(store->sync(nullptr)); // the network failed: false
    EXPECT_EQ(query(lib.database, "SELECT * FROM Sync WHERE type='UserCloudData'"), syncRow);
    lib.service.setHttpFailure(0);
    lib.service.failAction("SyncCloudData", "Busy");
    EXPECT_THROW(store->sync(nullptr), YEX::SOAPException);
    EXPECT_EQ(query(lib.database, "SELECT * FROM Sync WHERE type='UserCloudData'"), syncRow);

    // The worker: the fault fails its first attempt; the second succeeds.
    const std::size_t before = syncCount(lib);
    lib.clock.advanceSeconds(180);
    ASSERT_TRUE(lib.clock.waitForWaiter(lib.clock.now() + 3 * SECOND));
    lib.service.failAction("SyncCloudData", "");
    lib.clock.advanceSeconds(3);
    ASSERT_TRUE(waitUntil([&] { return syncCount(lib) == before + 1; }));
    EXPECT_EQ(sent(syncRequest(lib, before)), std::vector<std::string>{"x/rating=2"});
    EXPECT_NE(query(lib.database, "SELECT * FROM Sync WHERE type='UserCloudData'"), syncRow);
}

// A password refused by the service is tried once: every later try would
// ask the user again and may lock the account. Nothing is tried until the
// credentials are stored anew; the values written meanwhile go then. A
// network failure still gets its further attempts.
TEST(UserDataTest, ARefusedPasswordIsTriedOnceUntilTheCredentialsAreStoredAnew) {
    ServiceLibrary lib;
    lib.signIn();
    UserData* store = lib.manager.userData();
    lib.service.withState([](ServiceState& s) { s.accounts[ServiceLibrary::EMAIL] = "pw 2"; });
    lib.service.clearCalls();
    lib.recorder.clear();
    const auto logins = [&] { return lib.service.callsTo("Login").size(); };
    // A write, waited for by the worker at its deadline: the worker has
    // ended what it did before.
    const auto writeAndWait = [&](const std::string& rating) {
        store->write("x/rating", rating);
        return lib.clock.waitForWaiter(lib.clock.now() + 180 * SECOND);
    };

    store->write("x/rating", "1");
    lib.clock.advanceSeconds(300); // past the sign-in window
    ASSERT_TRUE(waitUntil([&] { return logins() == 1u; }));
    ASSERT_TRUE(writeAndWait("2"));
    lib.clock.advanceSeconds(180);
    ASSERT_TRUE(writeAndWait("3"));
    EXPECT_FALSE(store->sync(nullptr));
    EXPECT_TRUE(store->credentialsRefused());
    EXPECT_EQ(logins(), 1u);
    EXPECT_EQ(lib.recorder.events("action:2:"), std::vector<std::string>{"action:2::"});
    EXPECT_EQ(lib.manager.getCloudStatus(), YEX::ContentManager::CLOUD_REJECTED);
    EXPECT_TRUE(lib.service.callsTo("SyncCloudData").empty());

    // Stored anew: the worker's next synchronisation sends what waited.
    const std::size_t before = syncCount(lib);
    lib.manager.setUserCredentials(ServiceLibrary::EMAIL, "pw 2");
    EXPECT_FALSE(store->credentialsRefused());
    lib.clock.advanceSeconds(180);
    ASSERT_TRUE(waitUntil([&] { return syncCount(lib) == before + 1; }));
    EXPECT_EQ(sent(syncRequest(lib, before)), std::vector<std::string>{"x/rating=3"});
    EXPECT_EQ(logins(), 2u); // the one of storing them

    // The network fails: the worker tries again 3 s later.
    ASSERT_TRUE(writeAndWait("4"));
    lib.service.setHttpFailure(503);
    lib.clock.advanceSeconds(180);
    ASSERT_TRUE(lib.clock.waitForWaiter(lib.clock.now() + 3 * SECOND));
    lib.service.setHttpFailure(0);
    lib.clock.advanceSeconds(3);
    ASSERT_TRUE(waitUntil([&] { return syncCount(lib) == before + 2; }));
    EXPECT_EQ(sent(syncRequest(lib, before + 1)), std::vector<std::string>{"x/rating=4"});
    EXPECT_EQ(lib.recorder.events("action:2:").size(), 1u);
}

// A value written while the service is asked is sent the next time, and
// the library is not held meanwhile (the write would wait for it).
TEST(UserDataTest, AValueWrittenDuringASynchronisationIsSentNextTime) {
    ServiceLibrary lib;
    lib.signIn();
    UserData* store = lib.manager.userData();
    std::vector<std::vector<std::string>> requests;
    lib.service.setHandler("SyncCloudData", [&](const QeraFake::ReceivedCall& call, ServiceState&) {
        requests.push_back(sent(call.params));
        if (requests.size() == 1) {
            store->write("x/during", "late");
        }
        return QeraFake::SoapAnswer::items({});
    });
    store->write("x/before", "early");
    lib.clock.advanceSeconds(1);
    ASSERT_TRUE(store->sync(nullptr));
    lib.clock.advanceSeconds(1);
    ASSERT_TRUE(store->sync(nullptr));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], std::vector<std::string>{"x/before=early"});
    EXPECT_EQ(requests[1], std::vector<std::string>{"x/during=late"});
}

TEST(UserDataTest, TheServicesValuesAreStoredAndTheirItemsRefreshedOnce) {
    ServiceLibrary lib;
    lib.signIn();
    ContentItem* item = cloudTitle(lib, "lp-9");
    ASSERT_NE(item, nullptr);
    const Poco::Timestamp accessed(Poco::Timestamp::TimeVal(1600000000) * SECOND);
    lib.service.withState([&](ServiceState& s) {
        // Later than the last synchronisation of the update task.
        const Poco::Timestamp modified = lib.clock.now() + 5 * SECOND;
        s.cloudData["__global/playShuffle"] = {"1", modified};
        s.cloudData["noslash"] = {"v", modified};
        s.cloudData["lp-9/Visibility"] = {"1", modified};
        s.cloudData["lp-9/LastAccess"] = {
            Poco::DateTimeFormatter::format(accessed, "%Y-%m-%dT%H:%M:%SZ"), modified};
        s.cloudData["lp-9/rating"] = {"4.5", modified};
        s.cloudData["unknown-item/rating"] = {"2", modified};
    });
    lib.recorder.clear();
    lib.clock.advanceSeconds(10);
    ASSERT_TRUE(lib.manager.userData()->sync(nullptr));
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM UserData"), "6");
    EXPECT_EQ(query(lib.database, "SELECT content FROM UserData WHERE name='noslash'"), "v");
    EXPECT_EQ(item->getVisibility(), ContentItem::HIDDEN);
    EXPECT_EQ(item->getLastAccessDate().epochTime(), accessed.epochTime());
    EXPECT_DOUBLE_EQ(item->getUserRating(), 4.5);
    EXPECT_EQ(query(lib.database, "SELECT Visibility, LastAccessDate FROM Items WHERE ContentId='lp-9'"),
              "1|" + std::to_string(accessed.epochTime()));
    // One change of the item, one of the whole library.
    EXPECT_EQ(lib.recorder.events("item:"), (std::vector<std::string>{"item:2:lp-9", "item:0:null"}));
}

TEST(UserDataTest, ItemUserDataGoesToTheStoreUnderTheContentId) {
    ServiceLibrary lib;
    lib.signIn();
    ContentItem* item = cloudTitle(lib, "lp-5");
    ASSERT_NE(item, nullptr);
    item->setUserRating(3.5);
    EXPECT_DOUBLE_EQ(item->getUserRating(), 3.5);
    EXPECT_EQ(query(lib.database, "SELECT content FROM UserData WHERE name='lp-5/rating'"), "3.5");
    item->writeUserData("rating", "not a number");
    EXPECT_DOUBLE_EQ(item->getUserRating(), 0.0);
    item->markAccess();
    EXPECT_EQ(query(lib.database, "SELECT content FROM UserData WHERE name='lp-5/LastAccess'"),
              Poco::DateTimeFormatter::format(lib.clock.now(), "%Y-%m-%dT%H:%M:%SZ"));

    // Removed with hide: a hidden cloud-only title, its visibility written.
    lib.recorder.clear();
    item->remove(true);
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_CLOUD);
    EXPECT_EQ(item->getVisibility(), ContentItem::HIDDEN);
    EXPECT_EQ(lib.recorder.events("item:"), (std::vector<std::string>{"item:3:lp-5", "item:2:lp-5"}));
    EXPECT_EQ(query(lib.database, "SELECT content FROM UserData WHERE name='lp-5/Visibility'"), "1");
    item->setVisibility(ContentItem::HIDDEN); // the same: nothing
    EXPECT_EQ(lib.recorder.events("item:").size(), 2u);
    // Each write moved the next synchronisation to 180 s after it.
    EXPECT_EQ(lib.manager.userData()->nextSyncTime(), lib.clock.now() + 180 * SECOND);

    // A feedback request once 300 s of playback have passed, then no more;
    // none once the title is rated.
    lib.manager.reportItemPlaybackStarted(item);
    lib.clock.advanceSeconds(299);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), nullptr);
    lib.manager.reportItemPlaybackStarted(item);
    lib.clock.advanceSeconds(300);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), item);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), nullptr);
    item->setUserRating(2);
    lib.manager.reportItemPlaybackStarted(item);
    lib.clock.advanceSeconds(300);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), nullptr);
}
