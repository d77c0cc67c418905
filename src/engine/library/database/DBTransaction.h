// A scoped transaction on the library database: BEGIN at construction,
// COMMIT or ROLLBACK on request, ROLLBACK when it goes out of scope unended.
//
// The library's one SQLite connection is shared by every thread. A
// transaction therefore holds the database's lock from BEGIN to its end:
// statements of other threads wait instead of falling into this
// transaction (and being rolled back with it), and a second BEGIN from
// another thread cannot fail. The lock is recursive, so the owning thread
// runs its own statements (through a LibraryDatabase::Access) under it as
// usual.
#pragma once

#include "library/database/LibraryDatabase.h"

#include <Poco/Data/Session.h>

namespace YEX {

class DBTransaction {
public:
    explicit DBTransaction(const LibraryDatabase& database);
    ~DBTransaction();

    DBTransaction(const DBTransaction&) = delete;
    DBTransaction& operator=(const DBTransaction&) = delete;

    void commit();
    void revert();

    bool ended() const { return _ended; }

private:
    void end(const char* statement);

    LibraryDatabase::Lock _lock; // first: held before BEGIN, given back at the end
    Poco::Data::Session _session;
    bool _ended = false;
};

} // namespace YEX
