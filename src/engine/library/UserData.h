// The user's own values (ratings, bookmarks, positions, visibility, last
// access, player options) as named texts in the table "UserData", kept in
// step with the account through the service's SyncCloudData.
//
// Names are a content id, "/" and a key (a value of one item), or
// "__global/" and a key (a value of the player). A row whose modified time
// (whole seconds, the engine's clock) is not earlier than the start of the
// last synchronisation is a local change still to be sent.
//
// Every write schedules a synchronisation 180 s later on the store's worker,
// and a later write moves it; the worker tries up to 10 times, 3 s apart,
// and then waits for the next write or syncAsync. A refused password ends
// the attempts at once, and none is made until the credentials are stored
// anew (a successful synchronisation through a caller's client also ends
// the refusal). The update task and item
// preparation synchronise directly with sync. The timings follow the
// manager's clock.
#pragma once

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <string>
#include <vector>

namespace YEX {

class ContentHelperSOAP;
class ContentManager;

class UserData {
public:
    // The sync type of the last synchronisation's time.
    static const std::string ACCOUNT_CLOUD_DATA; // "UserCloudData"

    // Starts the worker.
    explicit UserData(ContentManager* manager);
    // Stops and joins the worker; a synchronisation under way ends first.
    ~UserData();

    UserData(const UserData&) = delete;
    UserData& operator=(const UserData&) = delete;

    void write(const std::string& name, const std::string& content, bool withoutSync = false);
    void writeInt(const std::string& name, int value, bool withoutSync = false);
    void writeBool(const std::string& name, bool value, bool withoutSync = false);
    // "" when there is no row.
    std::string read(const std::string& name) const;
    // 0 when absent or not a decimal integer ("," as thousands separator).
    int readInt(const std::string& name) const;
    // True when the text is an integer other than 0.
    bool readBool(const std::string& name) const;
    // The local row only: nothing is scheduled or sent.
    void remove(const std::string& name);

    // The next synchronisation in that many seconds.
    void triggerSync(int seconds);
    // The next synchronisation at once (after one that runs).
    void syncAsync();

    // One synchronisation on the caller's thread, with the given client or
    // (null) one made for it: the local changes go to the service, its
    // changes come back and are stored with the new sync time in one
    // transaction, and the items concerned take their values. True when it
    // completed; false without a stored login, when the network failed,
    // the service wants a newer application or refused the stored password
    // (see createClient; nothing is stored then,
    // and the same rows go next time). Faults of the service and database
    // errors are thrown (nothing is stored either).
    bool sync(ContentHelperSOAP* client);

    // When the worker synchronises next.
    Poco::Timestamp nextSyncTime() const;

    // A signed-in client for a synchronisation (owned by the caller); null
    // without a stored login and while the stored password is refused. A
    // sign-in that the service refuses (CLOUD_REJECTED) is remembered and
    // gives null: no sign-in is tried again, by the worker or by item
    // preparation, until the credentials are stored anew. Throws what the
    // sign-in throws otherwise.
    ContentHelperSOAP* createClient();
    // The stored password was refused and has not been stored anew since.
    bool credentialsRefused() const;

private:
    void handleChanges();
    void schedule(const Poco::Timestamp& time);
    // The stored account's row (id, login, cipher text); "" without one.
    std::string storedAccount() const;
    // Item refreshes of the stored answer.
    void refreshItems(const std::vector<std::string>& names);

    std::atomic<bool> _running{true};
    ContentManager* _manager; // not owned
    Poco::Thread _thread;
    Poco::Event _wakeUp; // auto-reset
    Poco::RunnableAdapter<UserData> _worker;
    Poco::Timestamp _syncTime; // under _timeMutex
    mutable Poco::FastMutex _timeMutex;
    Poco::FastMutex _syncMutex;
    std::string _refusedAccount; // under _refusalMutex; "" when none was refused
    mutable Poco::FastMutex _refusalMutex;
};

} // namespace YEX
