// A scoped transaction on a library session: BEGIN at construction, COMMIT
// or ROLLBACK on request, ROLLBACK when it goes out of scope unended.
//
// The library's one SQLite connection is shared by every thread. A
// transaction therefore holds the session's lock from BEGIN to its end:
// statements of other threads wait instead of falling into this
// transaction (and being rolled back with it), and a second BEGIN from
// another thread cannot fail. The lock is recursive, so the owning thread
// runs its own statements under it as usual.
#pragma once

#include <Poco/Mutex.h>

namespace Poco {
namespace Data {
class Session;
}
} // namespace Poco

namespace YEX {

class DBTransaction {
public:
    // sessionLock is the lock that every statement on the session's
    // connection takes (ContentManager::getSessionLock for the library).
    DBTransaction(Poco::Data::Session& session, Poco::Mutex& sessionLock);
    ~DBTransaction();

    DBTransaction(const DBTransaction&) = delete;
    DBTransaction& operator=(const DBTransaction&) = delete;

    void commit();
    void revert();

    bool ended() const { return _ended; }

private:
    void end(const char* statement);

    Poco::Data::Session& _session;
    Poco::Mutex& _lock;
    bool _ended = false;
};

} // namespace YEX
