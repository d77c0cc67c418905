// Opening, creation and upgrade of the library database, and its sync
// times. The files of older schema versions are written here with the
// sqlite3 tool from plain SQL, the way those versions laid them out, and
// checked afterwards with sqlite3 too.
#include "support/LibraryFixture.h"

#include "library/database/LibraryDatabase.h"
#include "library/item/ContentItem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/String.h>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

const std::string ACCOUNTS =
    "CREATE TABLE Accounts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, type TEXT UNIQUE NULL, "
    "login TEXT NULL, auth BLOB NULL);";
const std::string ITEMS_V0_COLUMNS =
    "id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, ContentId TEXT UNIQUE NULL, ProjectId INTEGER NULL, "
    "ServerXML TEXT NULL, ShopId INTEGER NULL, StorageStatus INTEGER NULL, Type INTEGER DEFAULT '255' NULL, "
    "MetaDataValid BOOLEAN NULL, Title TEXT NULL, LocalFileName TEXT NULL, Director TEXT NULL, Year INTEGER NULL, "
    "ThumbURL TEXT NULL, ThumbFileName TEXT NULL, ContentDescription INTEGER NULL, LegacyAudio BOOL NULL, "
    "ReleaseDate INTEGER NULL, OrderDate INTEGER NULL, LastAccessDate INTEGER NULL, "
    "ResumePosition INTEGER DEFAULT '-1' NULL, ResumeChapter INTEGER DEFAULT '0' NULL, ResumeData BLOB NULL";
const std::string ITEMS_V0 = "CREATE TABLE Items (" + ITEMS_V0_COLUMNS + ");";
const std::string ITEMS_V1 = "CREATE TABLE Items (" + ITEMS_V0_COLUMNS +
                             ", Categories BLOB NULL, Visibility INTEGER NULL, ExpirationDate INTEGER NULL);";
const std::string CHAPTERS =
    "CREATE TABLE ItemChapters (id INTEGER NOT NULL PRIMARY KEY, item INTEGER NOT NULL, title TEXT NOT NULL, "
    "runtime INTEGER NOT NULL);";
const std::string SHOP_CATEGORIES =
    "CREATE TABLE ShopCategories (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, Shop INTEGER NULL, "
    "Parent INTEGER NULL, CloudID INTEGER NULL, Name TEXT NULL);";
const std::string SHOPS_V0 =
    "CREATE TABLE Shops (id INTEGER NOT NULL PRIMARY KEY, Title TEXT NULL, Description TEXT NULL, URL TEXT NULL, "
    "Category INTEGER NULL, CategoryDesc TEXT NULL, Icon BLOB NULL);";
const std::string SHOPS_V2 =
    "CREATE TABLE Shops (id INTEGER NOT NULL PRIMARY KEY, Title TEXT NULL, Description TEXT NULL, URL TEXT NULL, "
    "Category INTEGER NULL, CategoryDesc TEXT NULL, Icon BLOB NULL, InAppPurchase BOOLEAN NULL);";
// Before version 3 the sync type was not unique.
const std::string SYNC_V0 = "CREATE TABLE Sync (type TEXT NULL, version INTEGER, lastSync INTEGER NULL);";
const std::string SYNC_V3 = "CREATE TABLE Sync (type TEXT UNIQUE NULL, version INTEGER, lastSync INTEGER NULL);";

const std::string ROWS_COMMON =
    "INSERT INTO Items (id, ContentId, ProjectId, ServerXML, ShopId, StorageStatus, Type, MetaDataValid, Title, "
    "LocalFileName, Director, Year, ReleaseDate, OrderDate, LastAccessDate) VALUES "
    "(1, 'local-1', 0, NULL, 0, 0, 1, 1, 'Local Film', '/films/Local Film.mp4', 'A. Director', 2001, "
    "1000000000, 1100000000, 1200000000),"
    "(2, 'cloud-2', 99, '<rec/>', 3, 2, 4, 0, 'Cloud Film', NULL, NULL, 0, NULL, NULL, NULL);"
    "INSERT INTO ItemChapters (id, item, title, runtime) VALUES (1, 2, 'Intro', 60000);"
    "INSERT INTO Shops (id, Title) VALUES (5, 'The Shop');"
    "INSERT INTO Sync (type, version, lastSync) VALUES ('quorvane', 5, 1400000000), ('UserCloudData', 1, "
    "1400000001);"
    "INSERT INTO Accounts (type, login, auth) VALUES ('quorvane', 'user@example.com', X'00FF');";

// The file of one older version, as that version wrote it.
std::string fixtureSql(int version) {
    std::string sql = ACCOUNTS + CHAPTERS + SHOP_CATEGORIES;
    sql += version == 0 ? ITEMS_V0 : ITEMS_V1;
    sql += version >= 2 ? SHOPS_V2 : SHOPS_V0;
    sql += version >= 3 ? SYNC_V3 : SYNC_V0;
    if (version < 3) {
        // Each sync of these versions added a row: older rows of the same
        // types come first; the newest of each is the one that counts.
        sql += "INSERT INTO Sync (type, version, lastSync) VALUES ('UserCloudData', 1, 1300000000), "
               "('quorvane', 2, 1200000000);";
    }
    sql += ROWS_COMMON;
    if (version >= 1) {
        // Categories 12 and 1000 (little-endian), hidden.
        sql += "UPDATE Items SET Categories = X'0C000000E8030000', Visibility = 1, ExpirationDate = 1300000000 "
               "WHERE id = 2;";
    }
    sql += "PRAGMA user_version = " + std::to_string(version) + ";";
    return sql;
}

std::vector<std::string> columns(const std::string& db, const std::string& table) {
    std::vector<std::string> result;
    std::string out = query(db, "SELECT name FROM pragma_table_info('" + table + "')");
    std::string::size_type start = 0;
    while (start <= out.size()) {
        std::string::size_type end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        result.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

int count(const std::vector<std::string>& list, const std::string& name) {
    return static_cast<int>(std::count(list.begin(), list.end(), name));
}

} // namespace

TEST(LibraryDatabaseTest, OlderVersionsAreUpgradedInPlaceWithTheirRows) {
    for (int version = 0; version <= 3; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        ManagerOnTemp temp;
        Poco::File(temp.statusPath).createDirectories();
        ASSERT_EQ(sqlite(temp.database, fixtureSql(version)).exitCode, 0);

        temp.manager.initDataBase();

        EXPECT_EQ(query(temp.database, "PRAGMA user_version"), "4");
        EXPECT_EQ(query(temp.database, "PRAGMA integrity_check"), "ok");
        const std::vector<std::string> items = columns(temp.database, "Items");
        for (const char* added : {"Categories", "Visibility", "ExpirationDate", "Summary"}) {
            EXPECT_EQ(count(items, added), 1) << added;
        }
        EXPECT_EQ(count(columns(temp.database, "Shops"), "InAppPurchase"), 1);
        // Missing tables of the newer schema are there.
        EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                       "('Subscriptions','UserData')"),
                  "2");

        // The rows are kept; the cloud library's sync time is reset so that
        // the next load fetches everything, the others stay.
        EXPECT_EQ(query(temp.database, "SELECT id, ContentId, Title, StorageStatus FROM Items ORDER BY id"),
                  "1|local-1|Local Film|0\n2|cloud-2|Cloud Film|2");
        EXPECT_EQ(query(temp.database, "SELECT type, version, lastSync FROM Sync ORDER BY type"),
                  "UserCloudData|1|1400000001\nquorvane|0|0");
        EXPECT_NE(query(temp.database, "SELECT sql FROM sqlite_master WHERE name='Sync'").find("UNIQUE"),
                  std::string::npos);
        EXPECT_EQ(query(temp.database, "SELECT item, title, runtime FROM ItemChapters"), "2|Intro|60000");
        EXPECT_EQ(query(temp.database, "SELECT id, Title FROM Shops"), "5|The Shop");
        EXPECT_EQ(query(temp.database, "SELECT login, hex(auth) FROM Accounts"), "user@example.com|00FF");

        // Every row became an item.
        ASSERT_EQ(temp.manager.itemCount(), 2u);
        ContentItem* local = temp.manager.findItemByID("local-1");
        ContentItem* cloud = temp.manager.findItemByID("cloud-2");
        ASSERT_NE(local, nullptr);
        ASSERT_NE(cloud, nullptr);
        EXPECT_EQ(local->localFileName(), "/films/Local Film.mp4");
        EXPECT_EQ(local->getDirector(), "A. Director");
        EXPECT_EQ(local->getYear(), 2001);
        EXPECT_TRUE(local->isMetaDataValid());
        EXPECT_EQ(local->getOrderDate().epochMicroseconds(), Poco::Int64(1100000000) * 1000000);
        EXPECT_EQ(local->getVisibility(), ContentItem::VISIBLE);
        EXPECT_TRUE(local->getCategories().empty());
        EXPECT_EQ(cloud->getProjectId(), 99u);
        EXPECT_EQ(cloud->getShopId(), 3);
        EXPECT_EQ(cloud->getContentType(), ContentItem::CT_DVD);
        EXPECT_EQ(cloud->getServerRecord(), "<rec/>");
        EXPECT_EQ(cloud->getReleaseDate().epochMicroseconds(), 0);
        EXPECT_TRUE(cloud->getSummary().empty());
        if (version >= 1) {
            EXPECT_EQ(cloud->getCategories(), (std::vector<Poco::UInt32>{12, 1000}));
            EXPECT_EQ(cloud->getVisibility(), ContentItem::HIDDEN);
            EXPECT_EQ(cloud->getExpirationDate().epochMicroseconds(), Poco::Int64(1300000000) * 1000000);
        }
    }
}

TEST(LibraryDatabaseTest, CurrentVersionIsLeftAlone) {
    ManagerOnTemp first;
    first.manager.initDataBase();
    ASSERT_EQ(sqlite(first.database, "UPDATE Sync SET version = 9, lastSync = 1400000000 WHERE type = 'quorvane';"
                                     "INSERT INTO Items (ContentId, Title, Categories, StorageStatus) "
                                     "VALUES ('seven', 'Seven Bytes', X'0C000000010203', 2);")
                  .exitCode,
              0);
    const std::string schema = query(first.database, ".schema");

    ContentManager second;
    second.setStatusPath(first.statusPath);
    second.initDataBase();
    EXPECT_EQ(query(first.database, ".schema"), schema);
    EXPECT_EQ(query(first.database, "SELECT version, lastSync FROM Sync WHERE type='quorvane'"), "9|1400000000");
    // Bytes beyond the last whole four are ignored.
    ContentItem* item = second.findItemByID("seven");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getCategories(), std::vector<Poco::UInt32>{12});
}

TEST(LibraryDatabaseTest, FailedUpgradeStepLeavesTheFileAtItsVersion) {
    ManagerOnTemp temp;
    Poco::File(temp.statusPath).createDirectories();
    // A version-0 file with a view of the Sync table: the step that rebuilds
    // that table drops it and then fails to give the new table its name (the
    // view stands on the dropped one), after the steps before it committed.
    ASSERT_EQ(sqlite(temp.database, fixtureSql(0) + "CREATE VIEW SyncTypes AS SELECT type FROM Sync;").exitCode, 0);

    EXPECT_ANY_THROW(temp.manager.initDataBase());

    EXPECT_EQ(query(temp.database, "PRAGMA user_version"), "2");
    EXPECT_EQ(count(columns(temp.database, "Items"), "Categories"), 1);
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Items"), "2");
    // The dropped table is back, rows and all, and the new one is gone.
    EXPECT_EQ(query(temp.database, "SELECT type, version, lastSync FROM Sync ORDER BY type, lastSync"),
              "UserCloudData|1|1300000000\nUserCloudData|1|1400000001\nquorvane|2|1200000000\nquorvane|5|1400000000");
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM sqlite_master WHERE name='Sync_New'"), "0");
    EXPECT_EQ(query(temp.database, "PRAGMA integrity_check"), "ok");
}

// A version-0 file that already has some of the columns an upgrade step
// adds (a column the step would add twice): the step adds only the others.
TEST(LibraryDatabaseTest, UpgradeAddsOnlyTheMissingColumns) {
    ManagerOnTemp temp;
    Poco::File(temp.statusPath).createDirectories();
    std::string sql = fixtureSql(0);
    sql.replace(sql.find(ITEMS_V0), ITEMS_V0.size(),
                "CREATE TABLE Items (" + ITEMS_V0_COLUMNS + ", Visibility INTEGER NULL);");
    ASSERT_EQ(sqlite(temp.database, sql).exitCode, 0);

    temp.manager.initDataBase();

    EXPECT_EQ(query(temp.database, "PRAGMA user_version"), "4");
    const std::vector<std::string> items = columns(temp.database, "Items");
    for (const char* column : {"Categories", "Visibility", "ExpirationDate", "Summary"}) {
        EXPECT_EQ(count(items, column), 1) << column;
    }
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Items"), "2");
}

TEST(LibraryDatabaseTest, LargeLibraryIsLoadedWhole) {
    ManagerOnTemp temp;
    temp.manager.initDataBase();
    ASSERT_EQ(sqlite(temp.database,
                     "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 601) "
                     "INSERT INTO Items (ContentId, Title, StorageStatus, ProjectId) "
                     "SELECT 'id-' || x, 'Title ' || x, 2, x FROM n;")
                  .exitCode,
              0);
    ContentManager second;
    second.setStatusPath(temp.statusPath);
    second.initDataBase();
    EXPECT_EQ(second.itemCount(), 601u);
    for (int i : {1, 250, 251, 500, 501, 601}) {
        ContentItem* item = second.findItemByID("id-" + std::to_string(i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->getTitle(), "Title " + std::to_string(i));
    }
}

// A new file gets its tables first and its version last. A start that
// ends between the two (a crash, the power going) leaves every table of
// the current schema at version 0; the next start must still open it.
TEST(LibraryDatabaseTest, NewFileCutOffBeforeItsVersionStillOpens) {
    ManagerOnTemp first;
    first.manager.initDataBase();
    // What the file holds when the start ended after the tables were made.
    ASSERT_EQ(sqlite(first.database, "PRAGMA user_version = 0; DELETE FROM Sync;").exitCode, 0);

    ContentManager second;
    second.setStatusPath(first.statusPath);
    EXPECT_NO_THROW(second.initDataBase());
    EXPECT_EQ(query(first.database, "PRAGMA user_version"), "4");
}

TEST(LibraryDatabaseTest, CorruptSyncTimesReadAsNow) {
    ManagerOnTemp temp;
    temp.manager.initDataBase();
    ASSERT_EQ(sqlite(temp.database, "INSERT INTO Sync (type, version, lastSync) VALUES ('Negative', 1, -5), "
                                    "('Huge', 1, 9223372036854775807);")
                  .exitCode,
              0);
    temp.manager.setServerClockOffset(Poco::Int64(3600) * 1000000);
    for (const char* type : {"Negative", "Huge"}) {
        SCOPED_TRACE(type);
        int version = 0;
        Poco::Timestamp before;
        Poco::Timestamp time(0);
        temp.manager.getSyncTime(type, version, time);
        EXPECT_GE(time.epochMicroseconds(), before.epochMicroseconds());
        EXPECT_LE(time.epochMicroseconds(), Poco::Timestamp().epochMicroseconds());
    }
}

TEST(LibraryDatabaseTest, SyncTimes) {
    ManagerOnTemp temp;
    temp.manager.initDataBase();

    int version = 17;
    Poco::Timestamp time;
    temp.manager.getSyncTime("never", version, time);
    EXPECT_EQ(version, 17);
    EXPECT_EQ(time.epochMicroseconds(), 0);

    // Stored in whole seconds, truncated.
    temp.manager.updateSyncTime("BlogPost", 3, Poco::Timestamp(1500000900000));
    EXPECT_EQ(query(temp.database, "SELECT version, lastSync FROM Sync WHERE type='BlogPost'"), "3|1500000");
    temp.manager.setServerClockOffset(250000);
    temp.manager.getSyncTime("BlogPost", version, time);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(time.epochMicroseconds(), 1500000250000);

    // A time that, with the server's offset, lies ahead of the local clock
    // reads as now.
    Poco::Timestamp now;
    temp.manager.updateSyncTime("UserCloudData", 1, now);
    temp.manager.setServerClockOffset(Poco::Int64(3600) * 1000000);
    temp.manager.getSyncTime("UserCloudData", version, time);
    EXPECT_LE(time.epochMicroseconds(), Poco::Timestamp().epochMicroseconds());
    EXPECT_GE(time.epochMicroseconds(), now.epochMicroseconds());
}

// The file opens on first use in the folder set then, made with its
// parents; an unset folder or a status path that is a file is refused
// before anything is written.
TEST(LibraryDatabaseTest, SessionOpensInTheFolderSetAtFirstUse) {
    TempDir dir;
    {
        YEX::LibraryDatabase database;
        EXPECT_THROW(database.session(), Poco::IllegalStateException);
    }
    writeFile(dir.file("occupied"), "a file");
    {
        YEX::LibraryDatabase database;
        database.setFolder(dir.file("occupied"));
        EXPECT_THROW(database.createOrUpgrade(), Poco::CreateFileException);
        EXPECT_EQ(readFile(dir.file("occupied")), "a file");
    }
    const std::string file = dir.file("a/b/status/content.db");
    {
        YEX::LibraryDatabase database;
        database.setFolder(dir.file("a/b/status"));
        database.createOrUpgrade();
        // An open session stays on its file.
        database.setFolder(dir.file("elsewhere"));
        database.updateSyncTime("BlogPost", 2, Poco::Timestamp(0));
    }
    EXPECT_EQ(query(file, "PRAGMA user_version"), "4");
    EXPECT_EQ(query(file, "SELECT type, version FROM Sync ORDER BY type"), "BlogPost|2\nquorvane|0");
    EXPECT_FALSE(Poco::File(dir.file("elsewhere")).exists());
}

// The library keeps the account and the user's data: its folder and its
// files (journal included) are the user's alone, also when an earlier run
// left them open to others, and whatever the umask.
TEST(LibraryDatabaseTest, FolderAndFilesBelongToTheOwnerAlone) {
    auto mode = [](const std::string& path) { return Poco::trim(runShell("stat -c %a " + shellQuote(path)).output); };
    TempDir dir;
    const std::string folder = dir.file("status");
    {
        ASSERT_EQ(runShell("umask 000 && mkdir " + shellQuote(folder)).exitCode, 0);
        YEX::LibraryDatabase database;
        database.setFolder(folder);
        database.createOrUpgrade();
        EXPECT_EQ(mode(folder), "700");
        EXPECT_EQ(mode(folder + "/content.db"), "600");
        database.updateSyncTime("BlogPost", 1, Poco::Timestamp(0));
    }
    // A journal (kept here after its transaction) takes the file's mode.
    EXPECT_EQ(sqlite(folder + "/content.db",
                     "PRAGMA journal_mode=PERSIST; BEGIN; DELETE FROM Sync WHERE type='quorvane'; COMMIT;")
                  .exitCode,
              0);
    EXPECT_EQ(mode(folder + "/content.db-journal"), "600");
    EXPECT_EQ(query(folder + "/content.db", "SELECT type FROM Sync"), "BlogPost");

    ASSERT_EQ(runShell("chmod 755 " + shellQuote(folder) + " && chmod 644 " + shellQuote(folder + "/content.db"))
                  .exitCode,
              0);
    YEX::LibraryDatabase database;
    database.setFolder(folder);
    database.createOrUpgrade();
    EXPECT_EQ(mode(folder), "700");
    EXPECT_EQ(mode(folder + "/content.db"), "600");
    EXPECT_EQ(query(folder + "/content.db", "SELECT type FROM Sync"), "BlogPost"); // the rows stay
}
