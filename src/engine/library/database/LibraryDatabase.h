// The library database "content.db" in the status folder: the one SQLite
// connection that every thread of the engine shares, the schema with the
// upgrades of files that older versions wrote, the rows of the library's
// items and the sync times of the incremental loads.
//
// Every statement on the connection runs under the database's recursive
// lock: statements of other threads must neither interleave with a
// statement nor fall into a transaction (and be rolled back with it).
// Statements are therefore run through an Access, a copy of the shared
// session that holds the lock for as long as it lives:
//
//     LibraryDatabase::Access session(database);
//     session << "SELECT login FROM Accounts WHERE type=:type", useRef(type), into(login), now;
//
// A Lock holds the lock without a session (a step that orders the
// statements of the whole library against a later lock, the item lock);
// a DBTransaction holds it from BEGIN to its end.
#pragma once

#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Mutex.h>
#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <functional>
#include <string>

namespace Poco {
namespace Data {
class RecordSet;
}
} // namespace Poco

namespace YEX {

// The account type of the service: the key of the account row and of the
// cloud library's sync time.
extern const std::string ACCOUNT_QUORVANE;

class LibraryDatabase {
public:
    // Holds the lock of the connection while it lives (or until release).
    class Lock {
    public:
        explicit Lock(const LibraryDatabase& database);
        ~Lock();

        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        // Gives the lock back before the end of the scope; once only.
        void release();

    private:
        Poco::Mutex& _mutex;
        bool _held = true;
    };

    // A copy of the shared session with the lock held: statements are
    // built on it as on a Poco::Data::Session. Opens the file on first use.
    class Access {
    public:
        explicit Access(const LibraryDatabase& database);

        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

        template <typename T>
        Poco::Data::Statement operator<<(const T& text) {
            return _session << text;
        }
        // For a Poco::Data::Statement made apart (a batched select).
        Poco::Data::Session& session() { return _session; }

    private:
        Lock _lock; // first: taken before the copy is made, given back after it goes
        Poco::Data::Session _session;
    };

    // Registers the SQLite connector, which every session needs.
    LibraryDatabase();
    // Closes the session and unregisters the connector.
    ~LibraryDatabase();

    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    // The folder of "content.db". Read once, when the file is opened: a
    // later change leaves an open session on the file it has.
    void setFolder(const std::string& folder);

    // The shared session, opened on the first call (the folder is made;
    // a folder that is not set, or a status path that is not a folder, is
    // refused). A copy of it alone does not hold the lock: statements go
    // through an Access.
    Poco::Data::Session* session() const;
    // Closes and forgets the session (the destructor does it too).
    void close();

    // Creates the tables of a new file in one transaction, or brings an
    // older file up to the current version step by step, each step one
    // transaction that records the version it reaches. The cloud library's
    // sync time is reset whenever the version changes, so that the next
    // load fetches the whole library.
    void createOrUpgrade();

    // Reads every item row in batches (a record set of each) and hands
    // each batch to the callback, under the lock.
    void readItemRows(const std::function<void(Poco::Data::RecordSet& rows)>& batch) const;

    // The last sync of the type: the stored whole seconds plus the server's
    // clock offset (microseconds); the epoch without a row, now for a time
    // ahead of the local clock (also a value beyond any real date). Without
    // a row the version keeps the caller's value. current: the local
    // clock's time (the engine's clock, which tests move).
    void getSyncTime(const std::string& type, int& version, Poco::Timestamp& time, Poco::Int64 serverClockOffset,
                     const Poco::Timestamp& current = Poco::Timestamp()) const;
    // Stores the time in whole seconds (truncated).
    void updateSyncTime(const std::string& type, int version, const Poco::Timestamp& time) const;

    // The number of stored shops (what the shop list will read).
    Poco::Int64 countShops() const;

    // Called on a thread that finds the lock held by another thread, just
    // before it waits for it: lets a caller see that statements wait (the
    // tests do). Null for none; may be changed while threads use the
    // database (an observer, like the manager's events: const).
    void setContentionHook(std::function<void()> hook) const;

private:
    void upgradeStep(Access& session, int step) const;
    void contended() const;

    std::string _folder; // under the lock
    mutable Poco::Data::Session* _session = nullptr;
    mutable Poco::Mutex _lock; // recursive
    mutable Poco::FastMutex _hookMutex;
    mutable std::function<void()> _contentionHook; // under the hook mutex
};

} // namespace YEX
