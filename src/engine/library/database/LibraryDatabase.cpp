#include "library/database/LibraryDatabase.h"

#include "base/FileManager.h"
#include "library/database/DBTransaction.h"
#include "platform/FileSystem.h"

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <algorithm>
#include <limits>

using namespace Poco::Data::Keywords;

namespace YEX {

const std::string ACCOUNT_QUORVANE = "quorvane";

namespace {

// The schema of the library, created at every start in this order.
const char* const CREATE_STATEMENTS[] = {
    "CREATE TABLE IF NOT EXISTS Accounts (id INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, type TEXT UNIQUE NULL, "
    "login TEXT  NULL, auth BLOB NULL);",
    "CREATE TABLE IF NOT EXISTS Items (id INTEGER  PRIMARY KEY AUTOINCREMENT NOT NULL, ContentId TEXT  UNIQUE NULL, "
    "ProjectId INTEGER NULL, ServerXML TEXT NULL, ShopId INTEGER NULL, StorageStatus INTEGER NULL, "
    "Type INTEGER DEFAULT '255' NULL, MetaDataValid BOOLEAN NULL, Title TEXT  NULL, LocalFileName TEXT NULL, "
    "Director TEXT NULL, Year INTEGER NULL, ThumbURL TEXT NULL, ThumbFileName TEXT NULL, "
    "ContentDescription INTEGER NULL, LegacyAudio BOOL NULL, ReleaseDate INTEGER NULL, OrderDate INTEGER NULL, "
    "LastAccessDate INTEGER NULL, ResumePosition INTEGER DEFAULT '-1' NULL, ResumeChapter INTEGER DEFAULT '0' NULL, "
    "ResumeData BLOB NULL, Categories BLOB NULL, Visibility INTEGER NULL, ExpirationDate INTEGER NULL, "
    "Summary TEXT NULL);",
    "CREATE TABLE IF NOT EXISTS ItemChapters (id INTEGER NOT NULL PRIMARY KEY, item INTEGER NOT NULL, "
    "title TEXT NOT NULL, runtime INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS ShopCategories (id INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, Shop INTEGER  NULL, "
    "Parent INTEGER  NULL, CloudID INTEGER  NULL, Name TEXT  NULL);",
    "CREATE TABLE IF NOT EXISTS Shops (id INTEGER  NOT NULL PRIMARY KEY, Title TEXT  NULL, Description TEXT NULL, "
    "URL TEXT NULL, Category INTEGER NULL, CategoryDesc TEXT NULL, Icon BLOB NULL, InAppPurchase BOOLEAN NULL);",
    "CREATE TABLE IF NOT EXISTS Sync (type TEXT UNIQUE NULL, version INTEGER, lastSync INTEGER NULL);",
    "CREATE TABLE IF NOT EXISTS Subscriptions (id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Description TEXT, "
    "NextBillingDate INTEGER, ChargeForNextBillingDate DOUBLE, Currency TEXT, NextRenewalDue INTEGER, "
    "CancelationDate INTEGER, Status TEXT, Active BOOL);",
    "CREATE TABLE IF NOT EXISTS UserData (id INTEGER NOT NULL PRIMARY KEY, name TEXT UNIQUE, modified INTEGER, "
    "content TEXT);",
    // Files of titles that left the account, still to be deleted.
    "CREATE TABLE IF NOT EXISTS RevokedFiles (path TEXT UNIQUE NOT NULL);",
};

const int SCHEMA_VERSION = 4;

const char* const ITEM_QUERY =
    "SELECT id, ContentId, ProjectId, ServerXML, ShopId, StorageStatus, Type, MetaDataValid, Title, "
    "LocalFileName, Director, Year, ThumbURL, ThumbFileName, LegacyAudio, ReleaseDate, OrderDate, "
    "LastAccessDate, Categories, Visibility, ExpirationDate, Summary FROM Items";

const std::size_t ITEM_BATCH = 250;

} // namespace

// --- the lock and the access to the session -----------------------------------

LibraryDatabase::Lock::Lock(const LibraryDatabase& database) : _mutex(database._lock) {
    if (!_mutex.tryLock()) {
        database.contended();
        _mutex.lock();
    }
}

LibraryDatabase::Lock::~Lock() { release(); }

void LibraryDatabase::Lock::release() {
    if (_held) {
        _held = false;
        _mutex.unlock();
    }
}

LibraryDatabase::Access::Access(const LibraryDatabase& database)
    : _lock(database), _session(*database.session()) {}

void LibraryDatabase::contended() const {
    std::function<void()> hook;
    {
        Poco::FastMutex::ScopedLock lock(_hookMutex);
        hook = _contentionHook;
    }
    if (hook) {
        hook();
    }
}

void LibraryDatabase::setContentionHook(std::function<void()> hook) const {
    Poco::FastMutex::ScopedLock lock(_hookMutex);
    _contentionHook = std::move(hook);
}

// --- the session ------------------------------------------------------------------

LibraryDatabase::LibraryDatabase() { Poco::Data::SQLite::Connector::registerConnector(); }

LibraryDatabase::~LibraryDatabase() {
    close();
    try {
        Poco::Data::SQLite::Connector::unregisterConnector();
    } catch (...) {
        // The destructor throws nothing; a connector that is gone already
        // leaves nothing to undo.
    }
}

void LibraryDatabase::setFolder(const std::string& folder) {
    Poco::Mutex::ScopedLock lock(_lock);
    _folder = folder;
}

Poco::Data::Session* LibraryDatabase::session() const {
    Poco::Mutex::ScopedLock lock(_lock);
    if (_session != nullptr) {
        return _session;
    }
    if (_folder.empty()) {
        // Without it the library would land in whatever the current folder is.
        throw Poco::IllegalStateException("The status folder is not set");
    }
    // Opening a file in a missing folder would be retried for the whole
    // login timeout before it fails: make the folder, and refuse a status
    // path that is not a folder at once.
    Poco::File folder(_folder);
    folder.createDirectories();
    if (!folder.isDirectory()) {
        throw Poco::CreateFileException("The status folder is not a folder", _folder);
    }
    // The library holds the account (its password enciphered) and the
    // user's data: the folder and the file are the user's alone. SQLite
    // gives its journal the mode of the file.
    QeraPlatform::restrictToOwner(_folder);
    Poco::Path path(_folder);
    path.makeDirectory();
    path.setFileName("content.db");
    const std::string file = path.toString();
    const bool existed = Poco::File(file).exists();
    if (existed) {
        QeraPlatform::restrictToOwner(file);
    } else {
        // Made empty and private before SQLite opens it (an empty file is
        // an empty database).
        QeraPlatform::File(file, QeraPlatform::File::CREATE_PRIVATE).close();
    }
    _session = new Poco::Data::Session("SQLite", file, 60);
    if (!existed) {
        FileManager::setFileStorageType(file, FileManager::FILE_STORAGE_APPLICATION_DATA);
    }
    return _session;
}

void LibraryDatabase::close() {
    Poco::Mutex::ScopedLock lock(_lock);
    if (_session == nullptr) {
        return;
    }
    try {
        _session->close();
    } catch (...) {
        // Closing happens on the way out (the manager's destructor), which
        // throws nothing; the session is deleted all the same.
    }
    delete _session;
    _session = nullptr;
}

// --- schema and upgrades ------------------------------------------------------------

void LibraryDatabase::createOrUpgrade() {
    Access session(*this);

    std::string itemsTable;
    session << "SELECT name FROM sqlite_master WHERE type='table' AND name='Items'", into(itemsTable), now;
    const bool itemsExisted = !itemsTable.empty();

    int version = 0;
    session << "PRAGMA user_version", into(version), now;

    if (!itemsExisted) {
        // A new file gets its tables, its sync row and its version in one
        // transaction: a start cut off half-way leaves a file without tables,
        // which the next start builds again, never tables of the newest shape
        // at version 0.
        DBTransaction transaction(*this);
        for (const char* statement : CREATE_STATEMENTS) {
            session << statement, now;
        }
        updateSyncTime(ACCOUNT_QUORVANE, 0, Poco::Timestamp(0));
        session << "PRAGMA user_version = " + Poco::NumberFormatter::format(SCHEMA_VERSION), now;
        transaction.commit();
        return;
    }
    // Tables missing from an older file come in their newest shape (the
    // upgrade steps then find their columns there already).
    for (const char* statement : CREATE_STATEMENTS) {
        session << statement, now;
    }

    // Each step is one transaction that also records the version it
    // reaches, so a crash leaves the file at the last whole version and
    // the next start goes on from there.
    for (int step = std::max(version, 0); step < SCHEMA_VERSION; ++step) {
        DBTransaction transaction(*this);
        upgradeStep(session, step);
        if (step + 1 == SCHEMA_VERSION) {
            updateSyncTime(ACCOUNT_QUORVANE, 0, Poco::Timestamp(0));
        }
        session << "PRAGMA user_version = " + Poco::NumberFormatter::format(step + 1), now;
        transaction.commit();
    }
}

void LibraryDatabase::upgradeStep(Access& session, int step) const {
    // A column is added only where it is missing: a table that the older
    // file lacked was just made in its newest shape, and a file whose start
    // was cut off after its tables were made (before they were made in one
    // transaction) holds every column at version 0.
    auto addColumn = [&session](const std::string& table, const std::string& column, const std::string& type) {
        Poco::Data::Statement columns(session.session());
        columns << "PRAGMA table_info(" + table + ")", now;
        Poco::Data::RecordSet rows(columns);
        for (bool more = rows.moveFirst(); more; more = rows.moveNext()) {
            if (Poco::icompare(rows["name"].convert<std::string>(), column) == 0) {
                return;
            }
        }
        session << "ALTER TABLE " + table + " ADD COLUMN " + column + " " + type, now;
    };
    switch (step) {
    case 0:
        addColumn("Items", "Categories", "BLOB NULL");
        addColumn("Items", "Visibility", "INTEGER NULL");
        addColumn("Items", "ExpirationDate", "INTEGER NULL");
        break;
    case 1:
        addColumn("Shops", "InAppPurchase", "BOOLEAN NULL");
        break;
    case 2:
        session << "CREATE TABLE IF NOT EXISTS Sync_New (type TEXT UNIQUE NULL, version INTEGER, lastSync INTEGER "
                   "NULL);",
            now;
        // Before this version a type could be stored more than once (each
        // sync added a row); the newest row of a type is the one kept.
        session << "INSERT OR REPLACE INTO Sync_New SELECT type, version, lastSync FROM Sync ORDER BY rowid;", now;
        session << "DROP TABLE Sync", now;
        session << "ALTER TABLE Sync_New RENAME TO Sync;", now;
        break;
    case 3:
        addColumn("Items", "Summary", "TEXT NULL");
        break;
    default:
        break;
    }
}

// --- rows -------------------------------------------------------------------------

void LibraryDatabase::readItemRows(const std::function<void(Poco::Data::RecordSet& rows)>& batch) const {
    Access session(*this);
    Poco::Data::Statement select(session.session());
    select << ITEM_QUERY, limit(ITEM_BATCH);
    while (!select.done()) {
        select.execute();
        Poco::Data::RecordSet rows(select);
        batch(rows);
    }
}

void LibraryDatabase::getSyncTime(const std::string& type, int& version, Poco::Timestamp& time,
                                  Poco::Int64 serverClockOffset, const Poco::Timestamp& current) const {
    time = Poco::Timestamp(0);
    Poco::UInt64 seconds = 0;
    {
        Access session(*this);
        session << "SELECT lastSync, version FROM Sync WHERE type=:type", useRef(type), into(seconds),
            into(version), now;
    }
    if (seconds != 0) {
        // A value beyond any real date (a corrupt or negative row) reads as
        // now, like every time in the future.
        const Poco::Int64 limit = std::numeric_limits<Poco::Int64>::max() / 1000000 - 1;
        const Poco::Int64 whole = seconds > static_cast<Poco::UInt64>(limit) ? limit : static_cast<Poco::Int64>(seconds);
        Poco::Int64 micros = 0;
        if (__builtin_add_overflow(whole * 1000000, serverClockOffset, &micros)) {
            micros = current.epochMicroseconds();
        }
        time = Poco::Timestamp(micros);
    }
    if (time > current) {
        time = current;
    }
}

void LibraryDatabase::updateSyncTime(const std::string& type, int version, const Poco::Timestamp& time) const {
    Access session(*this);
    session << "INSERT OR REPLACE INTO Sync (type, version, lastSync) VALUES(?, ?, ?)", useRef(type), bind(version),
        bind(static_cast<Poco::Int64>(time.epochMicroseconds() / 1000000)), now;
}

Poco::Int64 LibraryDatabase::countShops() const {
    Poco::Int64 shops = 0;
    Access session(*this);
    session << "SELECT COUNT(*) FROM Shops", into(shops), now;
    return shops;
}

} // namespace YEX
