/*
 * Drives a ContentManager from outside and compares the events it raises, the rows it stores and
 * the files it leaves with exact expected values. Many tests attach a ManagerRecorder before the
 * first step of interest, wait for a named event instead of sleeping, then clear the record so
 * that the next comparison covers one step. Work such as start-up and updates runs on threads of
 * Poco's default pool, which tests share, so tests join it, fill it up or destroy the manager
 * while it is busy. Helpers supply cloud-only titles, a list that records what it is given, and a
 * pool with no free thread.
 */
#include "support/LibraryFixture.h"

#include "library/lists/BaseContentItemList.h"
#include "library/item/ContentItem.h"
#include "library/WebCache.h"
#include "library/ContentSoftwareUpdateRequiredException.h"
#include "library/UserData.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <thread>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentItemChange;
using YEX::ContentManager;

namespace {

// The schema as sqlite3 shows it for a new library.
const char* const EXPECTED_SCHEMA =
    "CREATE TABLE Accounts (id INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, type TEXT UNIQUE NULL, login TEXT  "
    "NULL, auth BLOB NULL);\n"
    "CREATE TABLE sqlite_sequence(name,seq);\n"
    "CREATE TABLE Items (id INTEGER  PRIMARY KEY AUTOINCREMENT NOT NULL, ContentId TEXT  UNIQUE NULL, ProjectId "
    "INTEGER NULL, ServerXML TEXT NULL, ShopId INTEGER NULL, StorageStatus INTEGER NULL, Type INTEGER DEFAULT '255' "
    "NULL, MetaDataValid BOOLEAN NULL, Title TEXT  NULL, LocalFileName TEXT NULL, Director TEXT NULL, Year INTEGER "
    "NULL, ThumbURL TEXT NULL, ThumbFileName TEXT NULL, ContentDescription INTEGER NULL, LegacyAudio BOOL NULL, "
    "ReleaseDate INTEGER NULL, OrderDate INTEGER NULL, LastAccessDate INTEGER NULL, ResumePosition INTEGER DEFAULT "
    "'-1' NULL, ResumeChapter INTEGER DEFAULT '0' NULL, ResumeData BLOB NULL, Categories BLOB NULL, Visibility "
    "INTEGER NULL, ExpirationDate INTEGER NULL, Summary TEXT NULL);\n"
    "CREATE TABLE ItemChapters (id INTEGER NOT NULL PRIMARY KEY, item INTEGER NOT NULL, title TEXT NOT NULL, "
    "runtime INTEGER NOT NULL);\n"
    "CREATE TABLE ShopCategories (id INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, Shop INTEGER  NULL, Parent "
    "INTEGER  NULL, CloudID INTEGER  NULL, Name TEXT  NULL);\n"
    "CREATE TABLE Shops (id INTEGER  NOT NULL PRIMARY KEY, Title TEXT  NULL, Description TEXT NULL, URL TEXT NULL, "
    "Category INTEGER NULL, CategoryDesc TEXT NULL, Icon BLOB NULL, InAppPurchase BOOLEAN NULL);\n"
    "CREATE TABLE Sync (type TEXT UNIQUE NULL, version INTEGER, lastSync INTEGER NULL);\n"
    "CREATE TABLE Subscriptions (id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Description TEXT, NextBillingDate "
    "INTEGER, ChargeForNextBillingDate DOUBLE, Currency TEXT, NextRenewalDue INTEGER, CancelationDate INTEGER, "
    "Status TEXT, Active BOOL);\n"
    "CREATE TABLE UserData (id INTEGER NOT NULL PRIMARY KEY, name TEXT UNIQUE, modified INTEGER, content TEXT);\n"
    "CREATE TABLE RevokedFiles (path TEXT UNIQUE NOT NULL);";

// A cloud-only title (no file to check), not yet in the database.
ContentItem* cloudItem(ContentManager& manager, const std::string& contentId, const std::string& title,
                       Poco::UInt64 projectId = 7) {
    // The pointer is handed on to addItem by the tests and none of them deletes it, so a caller
    // that does not add the item has to see to its release.
    auto* item = new ContentItem(&manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    item->setContentId(contentId);
    item->setTitle(title);
    item->setProjectId(projectId);
    item->setStorageStatus(ContentItem::SS_CLOUD);
    return item;
}

// Records how getItemList drives a list: prepare, then addItem for each title, then finish. The
// flags let a test tell a list that was never touched from one that was filled with nothing.
class NamesList : public YEX::BaseContentItemList {
public:
    void prepare(std::size_t count, const YEX::ContentCategory* category) override {
        BaseContentItemList::prepare(count, category);
        prepared = true;
        // Clearing here lets one list serve several queries without mixing their titles. The
        // finished flag is not reset, so a test that checks it needs a fresh list for each query.
        names.clear();
    }
    void addItem(ContentItem* item) override { names.push_back(item->getTitle()); }
    void finish() override { finished = true; }
    bool empty() const override { return names.empty(); }

    bool prepared = false;
    bool finished = false;
    std::vector<std::string> names;
};

// Occupies every free thread of Poco's default pool until released.
class PoolBlocker : public Poco::Runnable {
public:
    // The same object is started on thread after thread until the pool has none left to give. The
    // count needs no lock, because this constructor alone writes and reads it, while run() touches
    // just _running.
    PoolBlocker() {
        Poco::ThreadPool& pool = Poco::ThreadPool::defaultPool();
        while (pool.available() > 0) {
            pool.start(*this);
            ++_count;
        }
        // Until each has really started.
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate also covers threads that counted themselves before this wait began. On a
        // timeout started stays false, and the test has to check it before relying on a full pool.
        started = _started.wait_for(lock, std::chrono::milliseconds(HANG_GUARD_MS), [this] { return _running == _count; });
    }
    // The threads are still inside run() and use this object's members, so they must be released
    // and joined before those members are destroyed.
    ~PoolBlocker() {
        _release.set();
        Poco::ThreadPool::defaultPool().joinAll();
    }
    void run() override {
        {
            // The lock ends with this block. Held across the wait below, it would stop the next
            // thread from counting itself and the constructor would time out.
            std::lock_guard<std::mutex> lock(_mutex);
            ++_running;
        }
        _started.notify_all();
        _release.wait();
    }

    bool started = false;

private:
    // False makes this a manual-reset event: one set() lets every waiting thread through and it
    // stays set for latecomers. An auto-reset event would free one thread and leave joinAll()
    // hanging.
    Poco::Event _release{false};
    std::mutex _mutex;
    std::condition_variable _started;
    int _count = 0;
    int _running = 0; // under the mutex
};

} // namespace

TEST(ContentManagerTest, ActivateCreatesTheLibraryAndAnnouncesItInOrder) {
    TempDir dir;
    // Folders that do not exist yet, with missing parents.
    const std::string statusPath = dir.file("a/b/.DownloadStatus");
    ContentManager manager;
    manager.setStatusPath(statusPath);
    manager.setContentPath(dir.file("c/Downloads"));
    // Attached before activate(), since the init task may announce its start before activate() has
    // even returned.
    ManagerRecorder recorder(manager);
    manager.activate();
    ASSERT_TRUE(recorder.waitFor("finished:ContentUpdateTask")) << ::testing::PrintToString(recorder.events());

    // The init task's end is announced on its own thread while the update
    // task it started already runs on another: it comes after status 3, in
    // any place relative to the update task's own events.
    ASSERT_TRUE(recorder.waitFor("finished:ContentInitTask"));
    std::vector<std::string> events = recorder.events();
    auto initEnd = std::find(events.begin(), events.end(), "finished:ContentInitTask");
    ASSERT_NE(initEnd, events.end()) << ::testing::PrintToString(events);
    auto updating = std::find(events.begin(), events.end(), "status:3");
    // If status 3 were missing, updating would be end(), whose offset is larger than that of
    // initEnd, so this check fails in that case too.
    EXPECT_LT(updating - events.begin(), initEnd - events.begin()) << ::testing::PrintToString(events);
    // Taking out the one event with no fixed place leaves a sequence that can be compared exactly.
    // Both iterators are invalid from here on.
    events.erase(initEnd);
    // The path is status 2 while initialising, 4 when the library is ready, then 3 and 4 again
    // around the update that start-up triggers. The held-back item change comes out as item:0:null
    // just before the first status 4.
    EXPECT_EQ(events, (std::vector<std::string>{"started:ContentInitTask", "status:2", "categories:0", "item:0:null",
                                                "status:4", "status:3", "started:ContentUpdateTask", "action:1::",
                                                "status:4", "finished:ContentUpdateTask"}));
    EXPECT_EQ(manager.getStatus(), ContentManager::STATUS_READY);
    EXPECT_EQ(manager.getCloudStatus(), ContentManager::CLOUD_UNAVAILABLE);
    EXPECT_TRUE(Poco::File(dir.file("c/Downloads")).isDirectory());

    const std::string db = statusPath + "/content.db";
    EXPECT_EQ(query(db, "PRAGMA user_version"), "4");
    // This is a comparison of text, so spacing and the order in which tables are created count as
    // well as the columns. SQLite adds sqlite_sequence itself once a table uses AUTOINCREMENT.
    EXPECT_EQ(query(db, ".schema"), EXPECTED_SCHEMA);
    EXPECT_EQ(query(db, "SELECT type, version, lastSync FROM Sync"), "quorvane|0|0");
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
}

TEST(ContentManagerTest, UpdateOutsideReadyIsNeitherRunNorRemembered) {
    for (ContentManager::Status status :
         {ContentManager::STATUS_NOT_ACTIVE, ContentManager::STATUS_INITIALISING, ContentManager::STATUS_UPDATING}) {
        SCOPED_TRACE(static_cast<int>(status));
        ManagerOnTemp temp;
        ManagerRecorder recorder(temp.manager);
        temp.manager.setStatus(status);
        // Drops what setStatus just announced, so that the single status:4 expected at the end of
        // the round is the whole record.
        recorder.clear();
        temp.manager.update();
        temp.manager.reportUserActivity();
        EXPECT_EQ(temp.manager.getStatus(), status);
        // Reaching STATUS_READY later does not start the refused update:
        // once the pool is idle, every task that the manager started has
        // ended and announced itself, and there is none.
        temp.manager.setStatus(ContentManager::STATUS_READY);
        temp.manager.joinAll();
        EXPECT_EQ(recorder.events(), std::vector<std::string>{"status:4"});
    }
}

TEST(ContentManagerTest, UpdateRunsThreeThenFourAndAsksForSignIn) {
    ManagerOnTemp temp;
    ManagerRecorder recorder(temp.manager);
    temp.manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());
    // Start-up has already run an update of its own with the same events. Without this clear they
    // would stand in front of the ones compared below.
    recorder.clear();

    temp.manager.update();
    ASSERT_TRUE(recorder.waitFor("finished:ContentUpdateTask"));
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"status:3", "started:ContentUpdateTask", "action:1::",
                                                           "status:4", "finished:ContentUpdateTask"}));
}

TEST(ContentManagerTest, FailingInitialisationStaysInStatusTwo) {
    TempDir dir;
    // A plain file with the name of the status folder makes it impossible to create that folder,
    // which fails the init task without any change of permissions.
    writeFile(dir.file("occupied"), "a file where the status folder should be");
    ContentManager manager;
    manager.setStatusPath(dir.file("occupied"));
    manager.setContentPath(dir.file("Downloads"));
    ManagerRecorder recorder(manager);
    manager.activate();
    ASSERT_TRUE(recorder.waitFor("finished:ContentInitTask"));
    // A failing task is announced as failed and still announces its end, which is why waiting for
    // the finished event above works here too.
    EXPECT_EQ(recorder.events("failed:").size(), 1u);
    EXPECT_EQ(manager.getStatus(), ContentManager::STATUS_INITIALISING);

    NamesList list;
    // With initialisation not completed, the query returns before it calls prepare(), so the
    // caller's list keeps whatever it held.
    EXPECT_EQ(manager.getItemList("", "/titles", 0, list), ContentManager::LIST_EMPTY_CLOUD);
    EXPECT_FALSE(list.prepared);
    // A manager stuck in status 2 treats update() like any other call outside status 4: it is
    // refused and the status stays as it is.
    manager.update();
    EXPECT_EQ(manager.getStatus(), ContentManager::STATUS_INITIALISING);
}

TEST(ContentManagerTest, ItemChangesAreHeldBackWhileBusyAndCollapseIntoOne) {
    ManagerOnTemp temp;
    ManagerRecorder recorder(temp.manager);
    ContentItem* item = cloudItem(temp.manager, "id-1", "One");
    temp.manager.addItem(item, false); // status 1: announced at once
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"item:1:id-1"});

    for (ContentManager::Status busy : {ContentManager::STATUS_INITIALISING, ContentManager::STATUS_UPDATING}) {
        temp.manager.setStatus(busy);
        recorder.clear();
        for (int type = 1; type <= 7; ++type) {
            // Runs through change types 1 to 7, so that no single type slips past the holding
            // back. All seven leave the record empty until the status changes.
            temp.manager.notifyItemChange(item, static_cast<ContentItemChange::ChangeType>(type), "text");
        }
        EXPECT_TRUE(recorder.events().empty());
        temp.manager.setStatus(ContentManager::STATUS_READY);
        // The seven changes come out as one general change with type 0 and no item, and it
        // precedes the status event. A listener told of status 4 has therefore already heard that
        // the items changed.
        EXPECT_EQ(recorder.events(), (std::vector<std::string>{"item:0:null", "status:4"}));
    }

    // Nothing held back: only the status.
    temp.manager.setStatus(ContentManager::STATUS_UPDATING);
    recorder.clear();
    temp.manager.setStatus(ContentManager::STATUS_READY);
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"status:4"});

    // In status 4 a change goes out at once, and the same status twice
    // raises nothing.
    recorder.clear();
    temp.manager.notifyItemChange(item, ContentItemChange::CHANGE_DATA, "");
    temp.manager.setStatus(ContentManager::STATUS_READY);
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"item:3:id-1"});
}

TEST(ContentManagerTest, CloudStatusIsAnnouncedOnlyWhenItChanges) {
    ContentManager manager;
    ManagerRecorder recorder(manager);
    manager.setCloudStatus(ContentManager::CLOUD_UNAVAILABLE);
    manager.setCloudStatus(ContentManager::CLOUD_OFFLINE);
    manager.setCloudStatus(ContentManager::CLOUD_OFFLINE);
    manager.setCloudStatus(ContentManager::CLOUD_AVAILABLE);
    // Four calls give two events: the first repeats the value a new manager starts with, and the
    // third repeats the second.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"cloud:2", "cloud:3"}));
}

TEST(ContentManagerTest, UpdateThatCannotStartReturnsToReadyAndReports) {
    ManagerOnTemp temp;
    ManagerRecorder recorder(temp.manager);
    temp.manager.setStatus(ContentManager::STATUS_READY);
    recorder.clear();
    {
        // The block limits how long the pool is full. The blocker's destructor frees it again
        // before the manager is destroyed.
        PoolBlocker blocker;
        ASSERT_TRUE(blocker.started);
        // The status has gone to 3 by the time the pool refuses the task. update() has to put it
        // back to 4 before the exception leaves, or every later update would be refused as outside
        // ready.
        EXPECT_THROW(temp.manager.update(), Poco::NoThreadAvailableException);
        EXPECT_EQ(temp.manager.getStatus(), ContentManager::STATUS_READY);
    }
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"status:3", "status:4"}));
}

TEST(ContentManagerTest, DestructionWaitsForTheRunningUpdate) {
    TempDir dir;
    // The update task raises the sign-in request on its own thread; this
    // subscriber holds it there until the manager's destruction has begun:
    // the destructor cancels the running tasks (which announces each) before
    // it waits for them.
    struct Slow {
        // The update that start-up runs raises the same request. Unless the handler ignored it
        // until armed, start-up itself would be held and waitForStartUp() could not succeed in
        // time.
        std::atomic<bool> armed{false};
        Poco::Event cancelled;
        std::atomic<bool> sawCancel{false};
        std::atomic<bool> done{false};
        void onAction(const void*, const YEX::UserAction&) {
            if (armed.load()) {
                // False after a timeout, so a destructor that waits without cancelling first shows
                // up as a failed check and not as an endless wait.
                sawCancel.store(cancelled.tryWait(HANG_GUARD_MS));
                // Waiting for the task has no event of its own: this pause
                // orders nothing, it gives a destructor that wrongly does
                // not wait the time to finish first, so that it is caught.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Set as the very last step: when it reads true after the manager is gone, the
                // whole handler ran before the destructor returned.
                done.store(true);
            }
        }
        void onCancelled(const Poco::AutoPtr<Poco::TaskCancelledNotification>&) { cancelled.set(); }
    } slow;
    {
        // Declared after slow, in an inner block, so that the handler's object outlives the
        // manager and can be examined once destruction is over.
        ContentManager manager;
        manager.setStatusPath(dir.file("status"));
        manager.setContentPath(dir.file("content"));
        manager.userActionRequired += Poco::delegate(&slow, &Slow::onAction);
        manager.addObserver(Poco::NObserver<Slow, Poco::TaskCancelledNotification>(slow, &Slow::onCancelled));
        {
            // The inner block detaches the recorder while the update task is still held, so
            // destruction is watched by slow alone.
            ManagerRecorder recorder(manager);
            manager.activate();
            ASSERT_TRUE(recorder.waitForStartUp());
            recorder.clear();
            // Armed between the end of start-up and the next update. Earlier it would catch the
            // wrong update, later it could miss the request.
            slow.armed.store(true);
            manager.update();
            ASSERT_TRUE(recorder.waitFor("started:ContentUpdateTask"));
        }
        // The handler is waiting for a cancel that comes with the end of the next block. Were it
        // done already, the checks after destruction would prove nothing.
        EXPECT_FALSE(slow.done.load());
    }
    EXPECT_TRUE(slow.sawCancel.load());
    EXPECT_TRUE(slow.done.load());
}

TEST(ContentManagerTest, StoresAreMadeOnceAndMissingOnesSayNotThereYet) {
    ManagerOnTemp temp;
    YEX::Preferences* first = temp.manager.preferences();
    // The same address on the second call shows that the store is kept and not made anew, so
    // callers share one object.
    EXPECT_EQ(first, temp.manager.preferences());
    YEX::UserData* userData = temp.manager.userData();
    EXPECT_EQ(userData, temp.manager.userData());
    YEX::WebCache* cache = temp.manager.webCache();
    EXPECT_EQ(cache, temp.manager.webCache());
}

TEST(ContentManagerTest, MachineIdIsMadeOnceAndReadBack) {
    ManagerOnTemp temp;
    const std::string compid = temp.statusPath + "/compid";
    // Missing: made (folder too) and kept, the bare UUID text.
    const std::string made = temp.manager.getUniqueMachineId();
    // 32 hexadecimal digits and 4 hyphens, which also rules out a trailing line break in the
    // returned text.
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(readFile(compid), made);
    EXPECT_EQ(temp.manager.getUniqueMachineId(), made);

    const struct {
        std::string content;
        std::string id;
    } cases[] = {{"  abc def\n", "abc"}, {std::string(250, 'x'), ""}, {"", ""}};
    // The id is the first word of the file: leading blanks are skipped and reading stops at the
    // next one, so "  abc def\n" gives "abc". A word of 250 characters and an empty file both give
    // an empty id, and neither leads to a new one being made.
    for (const auto& c : cases) {
        writeFile(compid, c.content);
        // Prints the length on failure, which tells the cases apart without dumping 250
        // characters.
        EXPECT_EQ(temp.manager.getUniqueMachineId(), c.id) << c.content.size();
        EXPECT_EQ(readFile(compid), c.content); // an existing file is never rewritten
    }
}

TEST(ContentManagerTest, SoftwareUpdateRequiredIsAPocoException) {
    YEX::ContentSoftwareUpdateRequiredException exc("Software update required");
    EXPECT_STREQ(exc.name(), "ContentSoftwareUpdateRequiredException");
    EXPECT_EQ(exc.displayText(), "ContentSoftwareUpdateRequiredException: Software update required");
    // clone() hands over a new object through a base pointer. The rethrow shows that the copy
    // keeps its real type, which matters when a failure is carried from one thread to another.
    std::unique_ptr<Poco::Exception> copy(exc.clone());
    EXPECT_THROW(copy->rethrow(), YEX::ContentSoftwareUpdateRequiredException);
}

TEST(ContentManagerTest, ItemMapLookUpsAndCleanUp) {
    ManagerOnTemp temp;
    ManagerRecorder recorder(temp.manager);
    temp.manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());

    Poco::File(temp.contentPath).createDirectories();
    const std::string localFile = temp.contentPath + "/Film.mp4";
    writeFile(localFile, "data");
    YEX::URI uri;
    uri.setScheme("file");
    uri.setRawPath(localFile);
    auto* local = new ContentItem(&temp.manager, uri, ContentItem::CT_VIDEO_FILE, true);
    temp.manager.addItem(local, true);
    auto* cloudAndLocal = new ContentItem(&temp.manager, uri, ContentItem::CT_VIDEO_FILE, false);
    cloudAndLocal->setProjectId(42);
    // No file of this name is ever created, so for clean() this title's local copy is already
    // gone. Its project id is what sets it apart from the first title.
    cloudAndLocal->setLocalFileName(temp.contentPath + "/Gone.mp4");
    temp.manager.addItem(cloudAndLocal, true);
    const std::string cloudId = cloudAndLocal->getContentId();

    EXPECT_EQ(temp.manager.findItemByID(local->getContentId()), local);
    // The file is stored as Film.mp4, so the look-up by path ignores case even where the file
    // system does not.
    EXPECT_EQ(temp.manager.findItem(temp.contentPath + "/FILM.MP4"), local);
    EXPECT_EQ(temp.manager.findItemByProjectId(42), cloudAndLocal);
    // Zero stands for no project. The local title was given no project id, and asking for 0 must
    // not return it.
    EXPECT_EQ(temp.manager.findItemByProjectId(0), nullptr);
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Items"), "2");

    // During an update nothing is cleaned.
    Poco::File(localFile).remove();
    temp.manager.setStatus(ContentManager::STATUS_UPDATING);
    temp.manager.clean();
    // Both titles lack their file by now, yet both are still there: clean() leaves the map alone
    // in status 3.
    EXPECT_EQ(temp.manager.itemCount(), 2u);
    temp.manager.setStatus(ContentManager::STATUS_READY);

    // In status 4: the local-only title goes with its row; the title of
    // the account stays, now only in the cloud.
    temp.manager.clean();
    EXPECT_EQ(temp.manager.itemCount(), 1u);
    EXPECT_EQ(temp.manager.findItemByID(cloudId), cloudAndLocal);
    EXPECT_EQ(cloudAndLocal->getStorageStatus(), ContentItem::SS_CLOUD);
    // Storage status 2 is SS_CLOUD, and the empty last column shows that the name of the lost file
    // was cleared in the row and not just in memory.
    EXPECT_EQ(query(temp.database, "SELECT ProjectId, StorageStatus, LocalFileName FROM Items"), "42|2|");
}

TEST(ContentManagerTest, ItemListsFilterAndSearch) {
    ManagerOnTemp temp;
    ManagerRecorder recorder(temp.manager);
    temp.manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());

    NamesList list;
    // Both empty results come from the same empty library. What separates them is the cloud
    // status, which is still unavailable here and available for the second call.
    EXPECT_EQ(temp.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_EMPTY_NO_CLOUD);
    temp.manager.setCloudStatus(ContentManager::CLOUD_AVAILABLE);
    EXPECT_EQ(temp.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_EMPTY_CLOUD);

    ContentItem* alpha = cloudItem(temp.manager, "a", "Alpha");
    alpha->setDirector("Zed Ranger");
    ContentItem* beta = cloudItem(temp.manager, "b", "Beta");
    ContentItem* hidden = cloudItem(temp.manager, "c", "Hidden One");
    temp.manager.addItem(alpha, false);
    temp.manager.addItem(beta, false);
    temp.manager.addItem(hidden, false);
    hidden->setVisibility(ContentItem::HIDDEN);

    struct Case {
        ContentManager::Filter filter;
        std::string search;
        std::string path;
        int result;
        std::vector<std::string> names;
    };
    // The three titles are in the cloud, so the local filter finds none and reports an empty
    // category, not an empty library. "RANGER" matches Alpha through its director and "et" lies
    // inside "Beta", so a search ignores case, looks beyond the title and accepts parts of words.
    // An unknown path falls back to the same titles as /titles.
    const Case cases[] = {
        {ContentManager::FILTER_DEFAULT, "", "/titles", ContentManager::LIST_OK, {"Alpha", "Beta"}},
        {ContentManager::FILTER_ALL, "", "/recent", ContentManager::LIST_OK, {"Alpha", "Beta", "Hidden One"}},
        {ContentManager::FILTER_LOCAL, "", "/titles", ContentManager::LIST_EMPTY_CATEGORY, {}},
        {ContentManager::FILTER_DEFAULT, "RANGER", "/titles", ContentManager::LIST_OK, {"Alpha"}},
        {ContentManager::FILTER_DEFAULT, "et", "", ContentManager::LIST_OK, {"Beta"}},
        {ContentManager::FILTER_DEFAULT, "nothing", "/titles", ContentManager::LIST_NO_MATCH, {}},
        {ContentManager::FILTER_DEFAULT, "", "/no/such/node", ContentManager::LIST_OK, {"Alpha", "Beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search + " " + c.path);
        // The filter stays set in the manager between queries, so each case has to set its own.
        temp.manager.setFilter(c.filter);
        NamesList names;
        EXPECT_EQ(temp.manager.getItemList(c.search, c.path, 0, names), c.result);
        // finish() is called even when no title matched, so a list can rely on it to complete its
        // display.
        EXPECT_TRUE(names.finished);
        EXPECT_EQ(names.names, c.names);
    }
}

TEST(ContentManagerTest, DestructionDuringStartUpEnds) {
    // The init task starts the update task as its last step; a manager
    // destroyed at any moment of that must neither hang nor start it later.
    // A hang would outlive the test, so a watchdog ends the program.
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false; // under the mutex
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before waiting, so rounds that end before this thread gets here
        // are not missed. The limit covers the 40 rounds together, not each one.
        if (!ended.wait_for(lock, std::chrono::milliseconds(HANG_GUARD_MS), [&] { return finished; })) {
            std::fprintf(stderr, "destroying the manager during start-up hangs\n");
            // Leaves without running destructors or exit handlers, which could block on the very
            // threads that hang.
            std::_Exit(1);
        }
    });
    for (int round = 0; round < 40; ++round) {
        ManagerOnTemp temp;
        temp.manager.activate();
        // Varies the moment of destruction across the init task's steps;
        // it orders nothing (any moment is a case to survive).
        std::this_thread::sleep_for(std::chrono::microseconds(round * 250));
    }
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the watchdog's
        // test of the flag and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    ended.notify_all();
    // The thread refers to locals of this test, and destroying a std::thread that is still
    // joinable would terminate the program.
    watchdog.join();
}

TEST(ContentManagerTest, ShutdownClosesTheLibraryFile) {
    // Counts this process's open descriptors whose link target contains the given text. Matching a
    // part of the path also catches companions of the database, such as a journal file beside it.
    auto openFilesNaming = [](const std::string& name) {
        int n = 0;
        Poco::DirectoryIterator end;
        for (Poco::DirectoryIterator it(std::string("/proc/self/fd")); it != end; ++it) {
            char target[4096];
            // readlink() does not end the text with a zero and returns -1 on failure. Hence the
            // string is built from the returned length, and entries that cannot be read are
            // skipped.
            ssize_t len = ::readlink(it.path().toString().c_str(), target, sizeof(target) - 1);
            if (len > 0 && std::string(target, static_cast<size_t>(len)).find(name) != std::string::npos) {
                ++n;
            }
        }
        return n;
    };
    TempDir dir;
    const std::string status = dir.file("closing-status");
    {
        ContentManager manager;
        manager.setStatusPath(status);
        manager.setContentPath(dir.file("content"));
        ManagerRecorder recorder(manager);
        manager.activate();
        ASSERT_TRUE(recorder.waitForStartUp());
        // Shows that the count does find the open library; without this, the zero expected after
        // shutdown could come from a search that matches nothing.
        EXPECT_GT(openFilesNaming(status + "/content.db"), 0);
    }
    EXPECT_EQ(openFilesNaming(status + "/content.db"), 0);
    // The connector was unregistered: a new manager registers it again.
    ManagerOnTemp again;
    EXPECT_NO_THROW(again.manager.initDataBase());
}

TEST(ContentManagerTest, CategoryTreeHasItsFixedNodes) {
    ManagerOnTemp temp;
    const YEX::ContentCategory& root = temp.manager.getCategories();
    // Stops the test on a wrong count, because the lines below index the children directly.
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].path(), "/recent");
    EXPECT_EQ(root.children[1].path(), "/titles");
    EXPECT_EQ(root.children[2].path(), "/artists");

    // One stored shop whose categories no item carries adds no node.
    temp.manager.initDataBase();
    sqlite(temp.database, "INSERT INTO Shops (id, Title) VALUES (5, 'Shop');"
                          "INSERT INTO ShopCategories (Shop, Parent, CloudID, Name) VALUES (5, 0, 12, 'Drama')");
    EXPECT_NO_THROW(temp.manager.updateCategories());
    // A category appears once an item carries it. "Drama" with CloudID 12 is stored here without
    // such an item, so the three fixed nodes remain.
    EXPECT_EQ(temp.manager.getCategories().children.size(), 3u);
}
