#include "support/LibraryFixture.h"

#include "library/database/DBTransaction.h"
#include "library/database/LibraryDatabase.h"

#include <Poco/Event.h>

#include <thread>

using namespace QeraTest;
using namespace Poco::Data::Keywords;
using YEX::DBTransaction;
using YEX::LibraryDatabase;

namespace {

void insert(const LibraryDatabase& database, const std::string& value) {
    LibraryDatabase::Access session(database);
    session << "INSERT INTO Scratch (value) VALUES (?)", useRef(value), now;
}

void createScratch(const LibraryDatabase& database) {
    LibraryDatabase::Access session(database);
    session << "CREATE TABLE Scratch (value TEXT)", now;
}

} // namespace

TEST(DBTransactionTest, CommitKeepsAndEverythingElseRollsBack) {
    ManagerOnTemp temp;
    const LibraryDatabase& database = temp.manager.database();
    createScratch(database);
    {
        DBTransaction transaction(database);
        insert(database, "committed");
        transaction.commit();
        EXPECT_TRUE(transaction.ended());
    }
    {
        DBTransaction transaction(database);
        insert(database, "reverted");
        transaction.revert();
    }
    {
        DBTransaction transaction(database);
        insert(database, "abandoned");
    }
    EXPECT_EQ(query(temp.database, "SELECT value FROM Scratch"), "committed");
    // The lock is free again: another thread gets through.
    std::thread other([&] { insert(database, "later"); });
    other.join();
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Scratch"), "2");
}

TEST(DBTransactionTest, StatementsOfOtherThreadsStayOutOfAnOpenTransaction) {
    ManagerOnTemp temp;
    const LibraryDatabase& database = temp.manager.database();
    createScratch(database);

    // Set by the other thread when it finds the lock held and begins to
    // wait for it.
    Poco::Event otherWaits;
    database.setContentionHook([&] { otherWaits.set(); });
    std::atomic<bool> otherDone{false};
    std::thread other;
    {
        DBTransaction transaction(database);
        insert(database, "mine");
        other = std::thread([&] {
            insert(database, "theirs");
            otherDone.store(true);
        });
        ASSERT_TRUE(otherWaits.tryWait(HANG_GUARD_MS));
        // The other thread's statement waits for this transaction to end...
        EXPECT_FALSE(otherDone.load());
        transaction.revert();
    }
    other.join();
    database.setContentionHook(nullptr);
    // ...so it is not rolled back with it.
    EXPECT_EQ(query(temp.database, "SELECT value FROM Scratch"), "theirs");
}

// A commit gives the lock back at once, not only when the transaction
// object goes: a thread that waited for it gets through while the object
// still lives.
TEST(DBTransactionTest, CommitReleasesTheLockBeforeTheObjectGoes) {
    ManagerOnTemp temp;
    const LibraryDatabase& database = temp.manager.database();
    createScratch(database);
    Poco::Event otherWaits;
    database.setContentionHook([&] { otherWaits.set(); });
    Poco::Event otherDone;
    std::thread other;
    {
        DBTransaction transaction(database);
        other = std::thread([&] {
            insert(database, "after the commit");
            otherDone.set();
        });
        ASSERT_TRUE(otherWaits.tryWait(HANG_GUARD_MS));
        transaction.commit();
        EXPECT_TRUE(otherDone.tryWait(HANG_GUARD_MS));
    }
    other.join();
    database.setContentionHook(nullptr);
    EXPECT_EQ(query(temp.database, "SELECT value FROM Scratch"), "after the commit");
}
