#include "library/database/DBTransaction.h"

using namespace Poco::Data::Keywords;

namespace YEX {

// A BEGIN that fails leaves the constructor by the exception: the members
// go, and the lock with them.
DBTransaction::DBTransaction(const LibraryDatabase& database)
    : _lock(database), _session(*database.session()) {
    _session << "BEGIN TRANSACTION", now;
}

DBTransaction::~DBTransaction() {
    if (!_ended) {
        try {
            _session << "ROLLBACK TRANSACTION", now;
        } catch (...) {
            // A failing rollback here is ignored: the destructor never throws.
        }
        _ended = true;
    }
}

void DBTransaction::end(const char* statement) {
    if (_ended) {
        return;
    }
    _session << statement, now;
    // Only a statement that went through ends the transaction; after a
    // failed COMMIT the destructor still rolls back and releases the lock.
    _ended = true;
    _lock.release();
}

void DBTransaction::commit() { end("COMMIT TRANSACTION"); }

void DBTransaction::revert() { end("ROLLBACK TRANSACTION"); }

} // namespace YEX
