// The account's subscriptions: read from the service's records, kept in the
// table "Subscriptions" (checked with the sqlite3 tool) and read back by
// title; a failing refresh keeps what was stored.
#include "library/lists/ContentItemList.h"
#include "library/ContentSubscription.h"
#include "base/XMLDoc.h"
#include "net/ContentHelperSOAP.h"
#include "net/WebDataStorePoco.h"

#include "fakes/FakeDistributionService.h"
#include "support/LibraryFixture.h"

#include <Poco/Data/DataException.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using QeraFake::FakeDistributionService;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using QeraTest::ManagerOnTemp;
using QeraTest::ManagerRecorder;
using QeraTest::query;
using YEX::ContentSubscription;

namespace {

// Tests how subscription records become ContentSubscription values, then table rows, then values
// again. The parsing test reads XML text directly, with neither a library nor a service. Apart
// from the test of a library that is not open, the others run on an Account: offer puts records
// into the fake service, updateSubscriptions fetches them through the signed-in client and
// replaces the table's rows, and SQL queries and getSubscriptions show the result. The last test
// holds the service's answer back to see that another thread can still list items during a
// refresh.
const char* const EMAIL = "reader@example.org";
const char* const PASSWORD = "s3cret";

// An empty id or charge leaves its element out altogether, so a test can see what a missing value
// becomes: a charge of "" ends up as -0.01 in the table. The three dates have three forms: an
// offset with a fraction, a Z, and no zone at all.
SoapNode record(const std::string& id, const std::string& title, const std::string& charge) {
    SoapNode node("stSubscription");
    if (!id.empty()) {
        node.add("ID", id);
    }
    node.add("Title", title)
        .add("Description", title + " monthly")
        .add("NextBillingDate", "2027-01-15T10:20:30.75+02:00")
        .add("Currency", "EUR")
        .add("NextRenewalDue", "2027-01-14T00:00:00Z")
        .add("CancelationDate", "2027-06-30T12:00:00")
        .add("Status", "Running")
        .add("Active", "true");
    if (!charge.empty()) {
        node.add("ChargeForNextBillingDate", charge);
    }
    return node;
}

// 2027-01-15T08:20:30Z, the UTC instant of the billing date above.
const Poco::Int64 BILLING_SECONDS = 1800001230;

// A temporary library with a signed-in client. Members are destroyed in reverse order, so the
// client goes before the store it points to and the service it talks to, and the manager in the
// base outlives the recorder.
struct Account : ManagerOnTemp {
    FakeDistributionService service;
    YEX::WebDataStorePoco store;
    std::unique_ptr<YEX::ContentHelperSOAP> client{new YEX::ContentHelperSOAP(service.url())};
    ManagerRecorder recorder{manager};

    // The order matters: the service must know the account, and the client must have its data
    // store, before Login. Waiting for the start-up lets a test use the manager at once. The check
    // is an EXPECT because the ASSERT macros cannot be used in a constructor.
    Account() {
        service.withState([](ServiceState& s) { s.accounts[EMAIL] = PASSWORD; });
        client->soap.dataStore = &store;
        client->Login(EMAIL, PASSWORD);
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
    }

    // Replaces the service's whole list instead of adding to it.
    void offer(const std::vector<SoapNode>& records) {
        service.withState([&](ServiceState& s) { s.lists["stSubscription"] = records; });
    }
};

// Reads the first record that the path matches. The tests use the result after doc is gone, so the
// constructor must have taken the values out of it.
ContentSubscription parse(const std::string& recordXml) {
    YEX::XMLDoc doc(recordXml, false);
    YEX::XMLEnum records(doc, "/r/stSubscription");
    return ContentSubscription(records);
}

} // namespace

TEST(ContentSubscriptionTest, RecordValues) {
    // Taken before any record is read, so a date filled in with the current time cannot be
    // earlier.
    const Poco::Timestamp before;
    // The charge comes in hundredths: 999 becomes 9.99, and 1,250 is read as 1250, giving 12.5. A
    // missing or unreadable number counts as -1, hence the id -1 and the charge -0.01, while a
    // real -3 is kept. Of the texts tried, just the exact "true" makes a subscription active;
    // "TRUE" and "1" do not.
    struct Case {
        const char* xml;
        int id;
        double charge;
        bool active;
    } cases[] = {
        {"<ID>7</ID><ChargeForNextBillingDate>999</ChargeForNextBillingDate><Active>true</Active>", 7, 9.99, true},
        {"<ID>x</ID><Active>TRUE</Active>", -1, -0.01, false},
        {"<ChargeForNextBillingDate>1,250</ChargeForNextBillingDate><Active>1</Active>", -1, 12.5, false},
        {"<ID>-3</ID><ChargeForNextBillingDate>5</ChargeForNextBillingDate>", -3, 0.05, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const ContentSubscription s = parse(std::string("<r><stSubscription>") + c.xml + "</stSubscription></r>");
        EXPECT_EQ(s.id, c.id);
        EXPECT_DOUBLE_EQ(s.chargeForNextBillingDate, c.charge);
        EXPECT_EQ(s.active, c.active);
        EXPECT_EQ(s.title, "");
        EXPECT_EQ(s.status, "");
        // Missing dates are the moment of reading.
        EXPECT_GE(s.nextBillingDate, before);
        EXPECT_GE(s.cancelationDate, before);
    }

    const ContentSubscription full = parse(
        "<r><stSubscription><Title>Cinema</Title><NextBillingDate>2027-01-15T10:20:30.75+02:00</NextBillingDate>"
        "<Status>on hold</Status><Currency>EUR</Currency></stSubscription>"
        "<stSubscription><Title>second</Title></stSubscription></r>");
    EXPECT_EQ(full.title, "Cinema");
    EXPECT_EQ(full.status, "on hold");
    EXPECT_EQ(full.currency, "EUR");
    // The offset is taken off and the fraction kept: 10:20:30.75 at +02:00 is 08:20:30.75 UTC.
    EXPECT_EQ(full.nextBillingDate.epochMicroseconds(), BILLING_SECONDS * 1000000 + 750000);

    // init sets the id, the charge and the flag back but leaves the title and the billing date
    // alone. Its id of 0 differs from the -1 of a record without an ID.
    ContentSubscription reset = full;
    reset.id = 4;
    reset.chargeForNextBillingDate = 3.5;
    reset.active = true;
    reset.init();
    EXPECT_EQ(reset.id, 0);
    EXPECT_EQ(reset.chargeForNextBillingDate, 0);
    EXPECT_FALSE(reset.active);
    EXPECT_EQ(reset.title, "Cinema");
    EXPECT_EQ(reset.nextBillingDate, full.nextBillingDate);
}

TEST(SubscriptionsTest, RefreshStoresTheRecordsAndReadsThemBackByTitle) {
    Account account;
    EXPECT_TRUE(account.manager.getSubscriptions().empty());
    // The records arrive in reverse title order with the ids 2, 1, 3, so the order read back can
    // come neither from the sending nor from the id.
    account.offer({record("2", "Series", "999"), record("1", "Cinema", ""), record("3", "Audio books", "1500")});
    account.manager.updateSubscriptions(account.client.get());

    // Whole seconds of the UTC instant, the charge in currency units.
    EXPECT_EQ(query(account.database,
                    "SELECT id, Title, NextBillingDate, ChargeForNextBillingDate, Currency, Status, Active "
                    "FROM Subscriptions ORDER BY id"),
              "1|Cinema|" + std::to_string(BILLING_SECONDS) + "|-0.01|EUR|Running|1\n"
              "2|Series|" + std::to_string(BILLING_SECONDS) + "|9.99|EUR|Running|1\n"
              "3|Audio books|" + std::to_string(BILLING_SECONDS) + "|15.0|EUR|Running|1");

    const std::vector<ContentSubscription> stored = account.manager.getSubscriptions();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].title, "Audio books");
    EXPECT_EQ(stored[1].title, "Cinema");
    EXPECT_EQ(stored[2].title, "Series");
    EXPECT_EQ(stored[2].id, 2);
    EXPECT_EQ(stored[2].description, "Series monthly");
    EXPECT_DOUBLE_EQ(stored[2].chargeForNextBillingDate, 9.99);
    // The table keeps whole seconds, so the 750000 microseconds seen when a record is parsed
    // directly are gone here.
    EXPECT_EQ(stored[2].nextBillingDate.epochMicroseconds(), BILLING_SECONDS * 1000000);
    // The record gives 2027-06-30T12:00:00 without a zone, and it is taken as UTC.
    EXPECT_EQ(stored[2].cancelationDate.epochMicroseconds(), Poco::Int64(1814356800) * 1000000);
    EXPECT_EQ(stored[2].status, "Running");
    EXPECT_TRUE(stored[2].active);
}

// A NULL charge reads as 0, unlike a record without a charge, which gives -0.01.
TEST(SubscriptionsTest, RowsWithNullColumnsAndInactiveFlags) {
    Account account;
    ASSERT_EQ(QeraTest::sqlite(account.database,
                               "INSERT INTO Subscriptions (id, Title, Active) VALUES (5, 'Bare', NULL);"
                               "INSERT INTO Subscriptions (id, Title, Active) VALUES (6, 'Off', 0);")
                  .exitCode,
              0);
    const std::vector<ContentSubscription> stored = account.manager.getSubscriptions();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].title, "Bare");
    EXPECT_EQ(stored[0].id, 5);
    EXPECT_EQ(stored[0].description, "");
    EXPECT_EQ(stored[0].chargeForNextBillingDate, 0);
    EXPECT_FALSE(stored[0].active);
    EXPECT_FALSE(stored[1].active);
}

// The steps build on one another: the row stored first must survive a failing insert and a failing
// request, and goes only with an answer that succeeds and is empty.
TEST(SubscriptionsTest, FailedRefreshKeepsTheStoredOnesAndAnEmptyListClearsThem) {
    Account account;
    account.offer({record("1", "Cinema", "500")});
    account.manager.updateSubscriptions(account.client.get());

    // The id is the key: two records of one id fail the insert, and the
    // delete before it is rolled back with it.
    account.offer({record("8", "A", "1"), record("8", "B", "2")});
    EXPECT_THROW(account.manager.updateSubscriptions(account.client.get()), Poco::Data::DataException);
    EXPECT_EQ(query(account.database, "SELECT id, Title FROM Subscriptions"), "1|Cinema");

    // A service fault ends the refresh the same way.
    account.service.setAnswer("GetSubscriptions", QeraFake::SoapAnswer::failure("Service unavailable"));
    EXPECT_ANY_THROW(account.manager.updateSubscriptions(account.client.get()));
    EXPECT_EQ(query(account.database, "SELECT id, Title FROM Subscriptions"), "1|Cinema");

    // The statements after the failures still run on the session.
    account.service.setAnswer("GetSubscriptions", QeraFake::SoapAnswer::items({}).named("Subscription"));
    account.manager.updateSubscriptions(account.client.get());
    EXPECT_EQ(query(account.database, "SELECT COUNT(*) FROM Subscriptions"), "0");
    EXPECT_TRUE(account.manager.getSubscriptions().empty());
}

// The manager is not activated here, and asking it gives an empty list instead of an exception.
TEST(SubscriptionsTest, NoneBeforeTheLibraryIsOpen) {
    ManagerOnTemp library;
    EXPECT_TRUE(library.manager.getSubscriptions().empty());
}

// The refresh waits for the service: the library's other readers and
// writers must not wait with it (the user interface lists the library
// meanwhile). The list must be there while the service still holds its
// answer back.
TEST(SubscriptionsTest, SlowServiceDoesNotHoldTheLibrary) {
    Account account;
    account.offer({record("1", "Cinema", "500")});
    // Held only now, because the login in Account's constructor needs its answer.
    account.service.holdAnswers();
    std::thread refresh([&] { account.manager.updateSubscriptions(account.client.get()); });
    // Once the call has arrived, the refresh is in the middle of its request; a listing started
    // earlier might not overlap it. This is no ASSERT, since leaving the test with the thread
    // unjoined would end the whole process.
    EXPECT_TRUE(QeraTest::waitUntil([&] { return !account.service.callsTo("GetSubscriptions").empty(); }));
    // Runs on its own thread, so a blocked listing shows as a timeout and does not hang the test.
    auto listed = std::async(std::launch::async, [&] {
        YEX::ContentItemList list;
        account.manager.getItemList("", "/titles", 0, list);
    });
    const bool returned =
        listed.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)) == std::future_status::ready;
    // Released before the result is judged: otherwise the refresh, and a listing stuck behind it,
    // could not end, and the wait and the join below would hang.
    account.service.releaseAnswers();
    EXPECT_TRUE(returned) << "the item list waited for the service";
    listed.wait();
    refresh.join();
    EXPECT_EQ(query(account.database, "SELECT Title FROM Subscriptions"), "Cinema");
}
