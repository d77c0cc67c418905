#include "library/database/DBTransaction.h"

#include <Poco/Data/Session.h>

using namespace Poco::Data::Keywords;

namespace YEX {

DBTransaction::DBTransaction(Poco::Data::Session& session, Poco::Mutex& sessionLock)
    : _session(session), _lock(sessionLock) {
    _lock.lock();
    try {
        _session << "BEGIN TRANSACTION", now;
    } catch (...) {
        _lock.unlock();
        throw;
    }
}

DBTransaction::~DBTransaction() {
    if (!_ended) {
        try {
            _session << "ROLLBACK TRANSACTION", now;
        } catch (...) {
            // A failing rollback here is ignored: the destructor never throws.
        }
        _ended = true;
        _lock.unlock();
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
    _lock.unlock();
}

void DBTransaction::commit() { end("COMMIT TRANSACTION"); }

void DBTransaction::revert() { end("ROLLBACK TRANSACTION"); }

} // namespace YEX
