#include "library/UserData.h"

#include "base/EpochSeconds.h"
#include "library/CloudDataTypeHandler.h"
#include "library/ContentManager.h"
#include "library/ContentSoftwareUpdateRequiredException.h"
#include "library/database/DBTransaction.h"
#include "library/item/ContentItem.h"
#include "library/item/UserDataText.h"
#include "net/ContentHelperSOAP.h"
#include "net/NetworkCancel.h"
#include "net/SOAPException.h"

#include <Poco/Data/LOB.h>
#include <Poco/Net/NetException.h>
#include <Poco/StringTokenizer.h>

#include <memory>
#include <mutex>
#include <set>

using namespace Poco::Data::Keywords;

namespace YEX {

const std::string UserData::ACCOUNT_CLOUD_DATA = "UserCloudData";

namespace {

const Poco::Timestamp::TimeDiff SECOND = 1000000;
const Poco::Timestamp::TimeDiff WRITE_DELAY = 180 * SECOND;
const Poco::Timestamp::TimeDiff ATTEMPT_PAUSE = 3 * SECOND;
const int ATTEMPTS = 10;

} // namespace

UserData::UserData(ContentManager* manager)
    : _manager(manager), _worker(*this, &UserData::handleChanges), _syncTime(manager->clock().now()) {
    _thread.setName("User Data");
    _thread.start(_worker);
}

UserData::~UserData() {
    _running.store(false);
    schedule(_manager->clock().now());
    _thread.join();
}

// --- values -----------------------------------------------------------------

void UserData::write(const std::string& name, const std::string& content, bool withoutSync) {
    const Poco::Timestamp written = _manager->clock().now();
    {
        LibraryDatabase::Access session(_manager->database());
        session << "INSERT OR REPLACE INTO UserData (name, modified, content) VALUES(?, ?, ?)", useRef(name),
            bind(toEpochSeconds(written)), useRef(content), now;
    }
    if (!withoutSync) {
        schedule(written + WRITE_DELAY);
    }
}

void UserData::writeInt(const std::string& name, int value, bool withoutSync) {
    write(name, UserDataText::formatInt(value), withoutSync);
}

void UserData::writeBool(const std::string& name, bool value, bool withoutSync) {
    writeInt(name, value ? 1 : 0, withoutSync);
}

std::string UserData::read(const std::string& name) const {
    std::string content;
    LibraryDatabase::Access session(_manager->database());
    session << "SELECT content FROM UserData WHERE name=?", useRef(name), into(content), now;
    return content;
}

int UserData::readInt(const std::string& name) const { return UserDataText::parseInt(read(name)); }

bool UserData::readBool(const std::string& name) const { return UserDataText::parseBool(read(name)); }

void UserData::remove(const std::string& name) {
    LibraryDatabase::Access session(_manager->database());
    session << "DELETE FROM UserData WHERE name=?", useRef(name), now;
}

// --- scheduling -------------------------------------------------------------

void UserData::schedule(const Poco::Timestamp& time) {
    {
        Poco::FastMutex::ScopedLock lock(_timeMutex);
        _syncTime = time;
    }
    _wakeUp.set();
}

void UserData::triggerSync(int seconds) { schedule(_manager->clock().now() + seconds * SECOND); }

void UserData::syncAsync() { schedule(_manager->clock().now()); }

Poco::Timestamp UserData::nextSyncTime() const {
    Poco::FastMutex::ScopedLock lock(_timeMutex);
    return _syncTime;
}

void UserData::handleChanges() {
    Clock& clock = _manager->clock();
    while (_running.load()) {
        _wakeUp.wait();
        // Until the deadline, which a write during the wait moves.
        for (;;) {
            if (!_running.load()) {
                return;
            }
            const Poco::Timestamp due = nextSyncTime();
            if (due <= clock.now()) {
                break;
            }
            clock.waitUntil(_wakeUp, due);
        }
        for (int attempt = 0; attempt < ATTEMPTS && !credentialsRefused(); ++attempt) {
            bool done = false;
            try {
                done = sync(nullptr);
            } catch (...) {
                // A fault of the service or a database error: a failed
                // attempt like any other, and the worker goes on.
                done = false;
            }
            if (!_running.load()) {
                return;
            }
            if (done || credentialsRefused()) {
                // A refused password is not tried again: each try would
                // ask the user again and may lock the account.
                break;
            }
            clock.waitUntil(_wakeUp, clock.now() + ATTEMPT_PAUSE);
            if (!_running.load()) {
                return;
            }
        }
    }
}

// --- one synchronisation ----------------------------------------------------

bool UserData::sync(ContentHelperSOAP* client) {
    if (!_manager->hasUserCredentials()) {
        return false;
    }
    // Another thread's synchronisation may be waiting for the service: a
    // cancelled caller (a preparation being ended) stops waiting for it.
    while (!_syncMutex.tryLock(100)) {
        NetworkCancel::throwIfCancelled();
    }
    std::unique_lock<Poco::FastMutex> syncLock(_syncMutex, std::adopt_lock);
    // Taken before the local changes are read: a value written while the
    // service is asked has a modified time not before it, so the next
    // synchronisation sends it.
    const Poco::Timestamp start = _manager->clock().now();

    // The local rows are selected by the stored time as the local clock
    // wrote it; the service is asked from that time on its own clock.
    int version = 0;
    Poco::Timestamp lastLocal(0);
    _manager->database().getSyncTime(ACCOUNT_CLOUD_DATA, version, lastLocal, 0, start);
    Poco::Timestamp since(0);
    _manager->getSyncTime(ACCOUNT_CLOUD_DATA, version, since);

    std::vector<ContentHelperSOAP::CloudData> answer;
    const bool given = client != nullptr;
    try {
        std::unique_ptr<ContentHelperSOAP> owned;
        if (client == nullptr) {
            owned.reset(createClient());
            if (!owned) {
                return false; // signed out meanwhile, or the password was refused
            }
            client = owned.get();
        }
        std::vector<ContentHelperSOAP::CloudData> changed;
        {
            LibraryDatabase::Access session(_manager->database());
            session << "SELECT name, content, modified FROM UserData WHERE modified >= :lastsync",
                bind(toEpochSeconds(lastLocal)), into(changed), now;
        }
        answer = client->SyncCloudData(changed, since);
    } catch (const Poco::Net::NetException&) {
        return false;
    } catch (const ContentSoftwareUpdateRequiredException&) {
        return false;
    }

    if (given) {
        // The caller signed in with the stored credentials: they hold.
        Poco::FastMutex::ScopedLock lock(_refusalMutex);
        _refusedAccount.clear();
    }
    std::vector<std::string> names;
    {
        DBTransaction transaction(_manager->database());
        if (!answer.empty()) {
            LibraryDatabase::Access session(_manager->database());
            session << "INSERT OR REPLACE INTO UserData (name, content, modified) VALUES (?, ?, ?)", useRef(answer),
                now;
        }
        _manager->updateSyncTime(ACCOUNT_CLOUD_DATA, 1, start);
        transaction.commit();
    }
    for (const auto& value : answer) {
        names.push_back(value.name);
    }
    refreshItems(names);
    return true;
}

// --- the sign-in ---------------------------------------------------------------

std::string UserData::storedAccount() const {
    // Storing an account or a new password replaces its row, which gives
    // it a new id: the id tells a renewed password from the refused one
    // even when the text is the same.
    Poco::Int64 id = 0;
    std::string login;
    Poco::Data::BLOB auth;
    LibraryDatabase::Access session(_manager->database());
    Poco::Data::Statement select = (session << "SELECT id, login, auth FROM Accounts WHERE type=:type",
                                    useRef(ACCOUNT_QUORVANE), into(id), into(login), into(auth));
    if (select.execute() == 0) {
        return std::string();
    }
    return std::to_string(id) + "\n" + login + "\n" +
           std::string(reinterpret_cast<const char*>(auth.rawContent()), auth.size());
}

bool UserData::credentialsRefused() const {
    std::string refused;
    {
        Poco::FastMutex::ScopedLock lock(_refusalMutex);
        refused = _refusedAccount;
    }
    return !refused.empty() && refused == storedAccount();
}

ContentHelperSOAP* UserData::createClient() {
    if (credentialsRefused()) {
        return nullptr;
    }
    const std::string account = storedAccount();
    try {
        return _manager->createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED);
    } catch (const SOAPException&) {
        // The sign-in sets CLOUD_REJECTED when the service refuses the
        // password (or it cannot be read), and has asked the user to
        // renew it; any other refusal goes to the caller.
        if (_manager->getCloudStatus() != ContentManager::CLOUD_REJECTED || account.empty()) {
            throw;
        }
        Poco::FastMutex::ScopedLock lock(_refusalMutex);
        _refusedAccount = account;
        return nullptr;
    }
}

void UserData::refreshItems(const std::vector<std::string>& names) {
    // After the commit: an item's refresh raises its change, which no
    // event may do while the library's lock is held.
    std::set<std::string> seen;
    bool changed = false;
    for (const std::string& name : names) {
        // The parts of the name between "/" (empty ones do not count): a
        // content id and a key, or "__global" and a key.
        const Poco::StringTokenizer parts(name, "/", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
        if (parts.count() < 2 || parts[0] == "__global") {
            continue;
        }
        const std::string contentId = parts[0];
        if (!seen.insert(contentId).second) {
            continue;
        }
        if (ContentItem* item = _manager->findItemByID(contentId)) {
            changed = item->updateFromCloudData() || changed;
        }
    }
    if (changed) {
        _manager->notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    }
}

} // namespace YEX
