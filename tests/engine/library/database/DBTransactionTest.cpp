#include "support/LibraryFixture.h"

#include "library/database/DBTransaction.h"

#include <Poco/Data/Session.h>
#include <Poco/Event.h>

#include <thread>

using namespace QeraTest;
using namespace Poco::Data::Keywords;
using YEX::DBTransaction;

namespace {

void insert(YEX::ContentManager& manager, const std::string& value) {
    Poco::Data::Session session(*manager.getSession());
    Poco::Mutex::ScopedLock lock(manager.getSessionLock());
    session << "INSERT INTO Scratch (value) VALUES (?)", useRef(value), now;
}

} // namespace

TEST(DBTransactionTest, CommitKeepsAndEverythingElseRollsBack) {
    ManagerOnTemp temp;
    Poco::Data::Session session(*temp.manager.getSession());
    session << "CREATE TABLE Scratch (value TEXT)", now;
    {
        DBTransaction transaction(session, temp.manager.getSessionLock());
        insert(temp.manager, "committed");
        transaction.commit();
        EXPECT_TRUE(transaction.ended());
    }
    {
        DBTransaction transaction(session, temp.manager.getSessionLock());
        insert(temp.manager, "reverted");
        transaction.revert();
    }
    {
        DBTransaction transaction(session, temp.manager.getSessionLock());
        insert(temp.manager, "abandoned");
    }
    EXPECT_EQ(query(temp.database, "SELECT value FROM Scratch"), "committed");
    // The lock is free again: another thread gets through.
    std::thread other([&] { insert(temp.manager, "later"); });
    other.join();
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Scratch"), "2");
}

TEST(DBTransactionTest, StatementsOfOtherThreadsStayOutOfAnOpenTransaction) {
    ManagerOnTemp temp;
    Poco::Data::Session session(*temp.manager.getSession());
    session << "CREATE TABLE Scratch (value TEXT)", now;

    Poco::Event otherStarted;
    std::atomic<bool> otherDone{false};
    std::thread other;
    {
        DBTransaction transaction(session, temp.manager.getSessionLock());
        insert(temp.manager, "mine");
        other = std::thread([&] {
            otherStarted.set();
            insert(temp.manager, "theirs");
            otherDone.store(true);
        });
        otherStarted.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The other thread's statement waits for this transaction to end...
        EXPECT_FALSE(otherDone.load());
        transaction.revert();
    }
    other.join();
    // ...so it is not rolled back with it.
    EXPECT_EQ(query(temp.database, "SELECT value FROM Scratch"), "theirs");
}
