// Library items and their downloads, against nginx on loopback with
// packages that python3 zipfile writes: links that become download items,
// completion and identification, restarts over the files of earlier runs,
// removal, failed starts, suspension after failures, and the reports of
// titles of the account.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "fakes/FakeDistributionService.h"

#include "library/item/ContentItem.h"
#include "library/lists/ContentItemList.h"
#include "net/Download.h"
#include "net/DownloadManager.h"
#include "net/SOAPException.h"
#include "support/NginxServer.h"
#include "support/SilentServer.h"

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;
using YEX::Download;

namespace {

const Poco::UInt64 CHUNK = 524288;
// A package that tests catch while its download runs: eight seconds at
// /slow/'s rate, so that a loaded machine still finds it running.
const Poco::UInt64 MIDWAY_SIZE = 16 * CHUNK;

// nginx serving the packages: /fast/ at full speed, /slow/ at 1 MiB/s
// (a 2 MiB package takes about two seconds), /flaky/ answering only the
// probe and 503 to every range after it.
struct Peer {
    TempDir dir;
    std::unique_ptr<NginxServer> nginx;

    Peer() {
        for (const char* folder : {"www/fast", "www/slow", "www/flaky", "nginx", "work"}) {
            Poco::File(dir.file(folder)).createDirectories();
        }
        NginxServer::Options options;
        options.root = dir.file("www");
        options.serverConfig = "location /slow/ { limit_rate 1m; }\n"
                               "location /flaky/ { if ($http_range != \"bytes=0-1\") { return 503; } }\n";
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }

    // A package with the marker of an HTML package, a description and a
    // stored entry of the given size (checked by the download's CRCs).
    void package(const std::string& path, std::size_t dataSize) {
        pythonZip(dir.file("work"), dir.file("www/" + path),
                  {{"VellPackage.xml", packageXml("1")},
                   {"INFO/content.xml", contentXml("utf-8", "Web Pages", "2020", "Ann", "")},
                   {"CONTENT/data.bin", randomBytes(dataSize, 7)}},
                  false);
    }

    std::string url(const std::string& path) const { return nginx->url("/" + path); }

    // The start offsets of the data requests (not the probes) for a path,
    // from the log entry at index `from` on.
    std::vector<Poco::UInt64> dataRequestStarts(const std::string& path, std::size_t from = 0) const {
        std::vector<Poco::UInt64> starts;
        const std::vector<NginxLogEntry> entries = nginx->log();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const std::string range = entries[i]["range"];
            if (entries[i]["uri"] != "/" + path || range.empty() || range == "bytes=0-1") {
                continue;
            }
            const std::string value = range.substr(6, range.find('-') - 6); // after "bytes="
            starts.push_back(Poco::NumberParser::parseUnsigned64(value));
        }
        return starts;
    }
};

// A content manager on folders below root, activated and idle (status 4
// after its update task), with a recorder.
struct Library {
    std::string statusPath;
    std::string contentPath;
    std::string database;
    ContentManager manager;
    ManagerRecorder recorder{manager};

    explicit Library(const std::string& root, bool activate = true)
        : statusPath(root + "/status"), contentPath(root + "/content"), database(statusPath + "/content.db") {
        manager.setStatusPath(statusPath);
        manager.setContentPath(contentPath);
        if (activate) {
            start();
        }
    }

    void start() {
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
        EXPECT_EQ(recorder.events("failed:"), std::vector<std::string>());
        EXPECT_EQ(manager.getStatus(), ContentManager::STATUS_READY);
        recorder.clear();
    }

    ContentItem* request(const std::string& url, const std::string& contentId = "") {
        return manager.requestItemForURL(YEX::URI(url), contentId, "", false, true);
    }

    // The item changes of the item, as their type numbers in order.
    std::vector<int> changesOf(const ContentItem* item) {
        std::vector<int> types;
        for (const std::string& event : recorder.events("item:")) {
            const std::string::size_type colon = event.find(':', 5);
            if (event.substr(colon + 1) == item->getContentId()) {
                types.push_back(std::stoi(event.substr(5, colon - 5)));
            }
        }
        return types;
    }

    void clean() {
        YEX::ContentItemList list;
        manager.getItemList("", 0, list);
    }

    // Names in the content folder that belong to a download of the name.
    std::vector<std::string> downloadFiles(const std::string& name) {
        std::vector<std::string> names;
        Poco::File folder(contentPath);
        if (folder.exists()) {
            folder.list(names);
        }
        std::vector<std::string> result;
        for (const std::string& n : names) {
            if (n.compare(0, name.size(), name) == 0) {
                result.push_back(n);
            }
        }
        return result;
    }
};

// The texts of the download-problem changes, in order.
class ProblemTexts {
public:
    explicit ProblemTexts(ContentManager& manager) : _manager(manager) {
        _manager.itemChanged += Poco::delegate(this, &ProblemTexts::on);
    }
    ~ProblemTexts() { _manager.itemChanged -= Poco::delegate(this, &ProblemTexts::on); }

    std::size_t count() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _texts.size();
    }
    std::string text(std::size_t index) {
        std::lock_guard<std::mutex> lock(_mutex);
        return index < _texts.size() ? _texts[index] : std::string();
    }

private:
    void on(const void*, const YEX::ContentItemChange& change) {
        if (change.type == YEX::ContentItemChange::CHANGE_DOWNLOAD_PROBLEM) {
            std::lock_guard<std::mutex> lock(_mutex);
            _texts.push_back(change.text);
        }
    }

    ContentManager& _manager;
    std::mutex _mutex;
    std::vector<std::string> _texts;
};

// Holds the first update of an Items row that a thread other than the
// arming one makes on the library's connection, inside the statement (so
// with the session lock held), until it is released: the test then knows
// where that thread is. Declared before the library, so that it outlives
// the connection that calls it.
class RowWriteGate {
public:
    ~RowWriteGate() { release(); }

    void arm(Poco::Data::Session& session) {
        _armedBy = std::this_thread::get_id();
        sqlite3_update_hook(Poco::Data::SQLite::Utility::dbHandle(session), &RowWriteGate::onUpdate, this);
    }
    bool waitHeld(long timeoutMs = HANG_GUARD_MS) { return _held.tryWait(timeoutMs); }
    void release() { _release.set(); }

private:
    static void onUpdate(void* self, int operation, const char*, const char* table, sqlite3_int64) {
        RowWriteGate* gate = static_cast<RowWriteGate*>(self);
        if (operation != SQLITE_UPDATE || std::string(table) != "Items" ||
            std::this_thread::get_id() == gate->_armedBy || gate->_taken.exchange(true)) {
            return;
        }
        gate->_held.set();
        // A safety bound only: a failed test must not hold the writer forever.
        gate->_release.tryWait(HANG_GUARD_MS);
    }

    std::thread::id _armedBy;
    std::atomic<bool> _taken{false};
    Poco::Event _held;
    Poco::Event _release;
};

int countOf(const std::vector<int>& types, int type) {
    return static_cast<int>(std::count(types.begin(), types.end(), type));
}

} // namespace

TEST(ContentItemDownloadTest, LinkBecomesADownloadItemIdentifiedOnCompletion) {
    Peer peer;
    peer.package("slow/x.vellpackage", 2 * CHUNK);
    TempDir root;
    Library lib(root.path());
    const std::string url = peer.url("slow/x.vellpackage");
    const std::string base = lib.contentPath + "/x.vellpackage";

    ContentItem* item = lib.request(url, "web-1");
    ASSERT_NE(item, nullptr);
    Download* download = item->getDownload();
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_DOWNLOADING);
    EXPECT_EQ(item->getContentId(), download->id());
    EXPECT_EQ(item->getContentId(), "web-1");
    EXPECT_EQ(item->getTitle(), "x");
    EXPECT_EQ(item->getContentType(), ContentItem::CT_UNKNOWN);
    EXPECT_EQ(item->getLocation().toString(), url);
    EXPECT_EQ(item->localFileName(), base);
    EXPECT_EQ(download->baseName(), base);
    EXPECT_EQ(lib.manager.getDownloadManager()->count(), 1);
    EXPECT_EQ(query(lib.database, "SELECT StorageStatus, ContentId, Title, LocalFileName FROM Items"),
              "1|web-1|x|" + base);
    // The same link again is the same item.
    EXPECT_EQ(lib.request(url), item);
    EXPECT_EQ(lib.manager.itemCount(), 1u);

    lib.recorder.clear();
    item->startDownload();
    ASSERT_TRUE(lib.recorder.waitFor("item:5:web-1")) << download->errorText();
    EXPECT_EQ(download->status(), Download::STATUS_COMPLETED);
    EXPECT_EQ(item->getDownload(), download); // the package is read through it
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
    EXPECT_EQ(item->getContentType(), ContentItem::CT_PACKAGE);
    EXPECT_EQ(item->getTitle(), "Web Pages");
    EXPECT_EQ(item->getYear(), 2020);
    EXPECT_EQ(query(lib.database, "SELECT StorageStatus, Type, Title, MetaDataValid, LocalFileName FROM Items"),
              "0|3|Web Pages|1|" + base);

    // Running first, progress while the data came, the state change last.
    const std::vector<int> changes = lib.changesOf(item);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), 4);
    EXPECT_EQ(changes.back(), 5);
    EXPECT_GE(countOf(changes, 6), 1);
    EXPECT_LT(std::find(changes.begin(), changes.end(), 4), std::find(changes.begin(), changes.end(), 6));
    EXPECT_EQ(countOf(changes, 7), 0);
    EXPECT_EQ(lib.recorder.events("action:"), std::vector<std::string>()); // no report for a link

    // The storage check keeps an item whose package lies in its download.
    lib.clean();
    EXPECT_EQ(lib.manager.findItemByID("web-1"), item);
    // Starting a stored item again does nothing.
    const std::size_t requests = peer.nginx->log().size();
    item->startDownload();
    EXPECT_EQ(peer.nginx->log().size(), requests);
}

TEST(ContentItemDownloadTest, OneDownloadBelongsToOneItem) {
    TempDir root;
    Library lib(root.path());
    const std::string url = "http://127.0.0.1:9/y.vellpackage";
    // The row drops the download's "-00"; asking with the download's own id
    // finds the download, and with it the item.
    ContentItem* item = lib.request(url, "dl-9-00");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentId(), "dl-9");
    EXPECT_EQ(lib.manager.requestItemForURL(YEX::URI(url + "?again"), "dl-9-00", "", false, true), item);
    // A sync (a new content folder setting) attaches nothing twice.
    lib.manager.setContentPath(lib.contentPath);
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_EQ(lib.manager.getDownloadManager()->count(), 1);
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "1");

    // A link without an id gets an item with a fresh content id.
    ContentItem* other = lib.request("http://127.0.0.1:9/z.vellpackage");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getContentId().size(), 36u);
    EXPECT_EQ(other->getDownload()->id(), "");
    EXPECT_EQ(lib.manager.findItemByID(other->getContentId()), other);
}

TEST(ContentItemDownloadTest, RestartReattachesAnIncompleteDownloadAndResumesIt) {
    struct Case {
        const char* name;
        std::string contentId; // "" : found again by its file name
    };
    const Case cases[] = {{"by download id", "dl-7"}, {"by file name", ""}};
    Peer peer;
    peer.package("slow/x.vellpackage", MIDWAY_SIZE);
    const std::string url = peer.url("slow/x.vellpackage");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        std::string contentId;
        const std::size_t beforeFirst = peer.nginx->log().size();
        {
            Library first(root.path());
            ContentItem* item = first.request(url, c.contentId);
            ASSERT_NE(item, nullptr);
            contentId = item->getContentId();
            item->startDownload();
            // At least one whole chunk, then the program ends mid-way.
            ASSERT_TRUE(waitUntil([&] { return item->getDownload()->bytesDone() >= CHUNK + 1000; }));
            ASSERT_EQ(item->getDownload()->status(), Download::STATUS_DOWNLOADING);
        }
        Library second(root.path(), false);
        EXPECT_EQ(second.downloadFiles("x.vellpackage"), std::vector<std::string>{"x.vellpackage.dlcache"});
        second.start();
        ContentItem* item = second.manager.findItemByID(contentId);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(second.manager.itemCount(), 1u);
        ASSERT_NE(item->getDownload(), nullptr);
        EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_DOWNLOADING);
        EXPECT_EQ(item->getDownload()->id(), c.contentId);
        EXPECT_EQ(second.manager.getDownloadManager()->count(), 1);

        // nginx logs the first run's cut-off request only when it notices the
        // closed connection: wait for it, so that it is not taken for one of
        // the second run's.
        ASSERT_TRUE(waitUntil([&] { return !peer.dataRequestStarts("slow/x.vellpackage", beforeFirst).empty(); }));
        const std::size_t logged = peer.nginx->log().size();
        item->startDownload();
        ASSERT_TRUE(second.recorder.waitFor("item:5:" + contentId)) << item->getDownload()->errorText();
        EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
        EXPECT_EQ(item->getContentType(), ContentItem::CT_PACKAGE);
        // What the first run fetched is not fetched again.
        const std::vector<Poco::UInt64> starts = peer.dataRequestStarts("slow/x.vellpackage", logged);
        ASSERT_FALSE(starts.empty());
        EXPECT_GE(starts.front(), CHUNK);
        EXPECT_EQ(query(second.database, "SELECT COUNT(*), StorageStatus, Type FROM Items"), "1|0|3");
    }
}

TEST(ContentItemDownloadTest, CompleteDownloadOfAnEarlierRunIsTheStoredPackage) {
    Peer peer;
    peer.package("fast/x.vellpackage", CHUNK + 100);
    TempDir root;
    {
        Library first(root.path());
        ContentItem* item = first.request(peer.url("fast/x.vellpackage"), "done-1");
        item->startDownload();
        ASSERT_TRUE(first.recorder.waitFor("item:5:done-1"));
    }
    {
        // With its row: the row says stored, the download is attached again
        // and the storage check keeps the item although no file has the
        // package's name.
        Library second(root.path());
        ContentItem* item = second.manager.findItemByID("done-1");
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->getDownload(), nullptr);
        EXPECT_EQ(item->getDownload()->status(), Download::STATUS_COMPLETED);
        EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
        second.clean();
        EXPECT_EQ(second.manager.findItemByID("done-1"), item);
        item->setContentType(ContentItem::CT_UNKNOWN);
        item->refreshFileInformation(); // reads the package through the download
        EXPECT_EQ(item->getContentType(), ContentItem::CT_PACKAGE);
    }
    // Without a row (the library was lost): the download makes a new item,
    // identified at once.
    Poco::File(root.path() + "/status/content.db").remove();
    Library third(root.path());
    ContentItem* item = third.manager.findItemByID("done-1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
    EXPECT_EQ(item->getContentType(), ContentItem::CT_PACKAGE);
    EXPECT_EQ(item->getTitle(), "Web Pages");
    EXPECT_EQ(query(third.database, "SELECT ContentId, StorageStatus, Type FROM Items"), "done-1|0|3");
}

TEST(ContentItemDownloadTest, RowsOfDownloadingTitles) {
    TempDir root;
    Library lib(root.path(), false);
    lib.manager.initDataBase();
    YEX::DownloadManager* downloads = lib.manager.getDownloadManager();
    // Downloads that the download manager has before the rows are read:
    // one with the id of a row plus "-00", one without an id.
    Download* withId = downloads->requestDownload("http://127.0.0.1:9/r.vellpackage", "row-1-00", "", false);
    Download* withoutId = downloads->requestDownload("http://127.0.0.1:9/e.vellpackage", "", "", false);
    ASSERT_EQ(sqlite(lib.database,
                     "INSERT INTO Items (ContentId, ProjectId, StorageStatus, Type, Title, LocalFileName) VALUES "
                     "('row-1', 0, 1, 255, 'R', '" + withId->baseName() + "'), "
                     "('cloud-2', 5, 1, 0, 'Cloud', '/gone/c.vellmobile'), "
                     "('gone-3', 0, 1, 255, 'Gone', '/gone/g.vellpackage'), "
                     "(NULL, 0, 1, 255, 'No id', '/gone/n.vellpackage')")
                  .exitCode,
              0);
    lib.start();

    ContentItem* row = lib.manager.findItemByID("row-1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getDownload(), withId);
    EXPECT_EQ(row->getStorageStatus(), ContentItem::SS_DOWNLOADING);
    // A row without a content id matches no download; the download without
    // an id got an item of its own from the sync.
    ContentItem* noId = lib.manager.findItem("/gone/n.vellpackage");
    ASSERT_NE(noId, nullptr);
    EXPECT_EQ(noId->getDownload(), nullptr);
    ContentItem* fromSync = lib.manager.findItem(withoutId->baseName());
    ASSERT_NE(fromSync, nullptr);
    EXPECT_EQ(fromSync->getDownload(), withoutId);
    // Rows whose download is gone: nothing is attached...
    ContentItem* cloud = lib.manager.findItemByID("cloud-2");
    ContentItem* gone = lib.manager.findItemByID("gone-3");
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(cloud->getDownload(), nullptr);
    EXPECT_EQ(gone->getDownload(), nullptr);
    EXPECT_EQ(gone->getStorageStatus(), ContentItem::SS_DOWNLOADING);

    // ...and the storage check gives the title of the account back to the
    // cloud and drops the rest, which has no data left.
    lib.clean();
    EXPECT_EQ(cloud->getStorageStatus(), ContentItem::SS_CLOUD);
    EXPECT_EQ(lib.manager.findItemByID("gone-3"), nullptr);
    EXPECT_EQ(lib.manager.findItemByID("row-1"), row);
    EXPECT_EQ(query(lib.database, "SELECT ContentId, StorageStatus FROM Items WHERE ContentId IN "
                                  "('cloud-2', 'gone-3', 'row-1') ORDER BY ContentId"),
              "cloud-2|2\nrow-1|1");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items WHERE ContentId IS NULL OR ContentId = 'gone-3'"),
              "0");
}

TEST(ContentItemDownloadTest, RowOfADownloadingTitleTakesItsDownload) {
    struct Case {
        const char* name;
        std::string contentId;
        int storageStatus;
        bool attached;
    };
    const Case cases[] = {
        {"downloading, id without the download's -00", "row-1", 1, true},
        {"stored", "row-1", 0, false},
        {"downloading, another id", "row-1-00", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        Library lib(root.path(), false);
        lib.manager.initDataBase();
        YEX::DownloadManager* downloads = lib.manager.getDownloadManager();
        Download* download = downloads->requestDownload("http://127.0.0.1:9/r.vellpackage", "row-1-00", "", false);
        ASSERT_EQ(sqlite(lib.database, "INSERT INTO Items (ContentId, StorageStatus, Type, Title, LocalFileName) "
                                       "VALUES ('" + c.contentId + "', " + std::to_string(c.storageStatus) +
                                           ", 255, 'R', '" + download->baseName() + "')")
                      .exitCode,
                  0);
        {
            YEX::LibraryDatabase::Access session(lib.manager.database());
            Poco::Data::Statement select(session.session());
            select << "SELECT * FROM Items", Poco::Data::Keywords::now;
            Poco::Data::RecordSet row(select);
            ASSERT_TRUE(row.moveFirst());
            ContentItem item(&lib.manager, row);
            EXPECT_EQ(item.getDownload(), c.attached ? download : nullptr);
            EXPECT_EQ(static_cast<int>(item.getStorageStatus()), c.storageStatus);
            EXPECT_EQ(item.getTitle(), "R");
        }
        // An item that goes takes its download with it.
        EXPECT_EQ(downloads->count(), c.attached ? 0 : 1);
    }
}

TEST(ContentItemDownloadTest, ManagerGoesWhileAHandlerOfItsDownloadReadsTheLibrary) {
    // An observer that looks at the library from a download's progress
    // event (as a window refreshing its list would) while the manager is
    // being destroyed: the item's download is let go only once the handler
    // is done, and the handler can still read the item map.
    Peer peer;
    peer.package("slow/x.vellpackage", 4 * CHUNK);
    TempDir root;
    struct Observer {
        ContentManager* manager = nullptr;
        std::atomic<bool> inside{false};
        std::atomic<bool> destructorBegun{false};
        std::atomic<bool> done{false};
        void on(const void*, const YEX::ContentItemChange& change) {
            if (change.type != YEX::ContentItemChange::CHANGE_DOWNLOAD_PROGRESS || inside.exchange(true)) {
                return;
            }
            // The destructor empties the item map before it deletes the
            // items (deleting this one waits for this handler): once the
            // map is empty, the destructor is under way.
            destructorBegun = waitUntil([&] { return manager->itemCount() == 0; });
            manager->itemCount();
            done = true;
        }
    } observer;
    auto lib = std::unique_ptr<Library>(new Library(root.path()));
    observer.manager = &lib->manager;
    lib->manager.itemChanged += Poco::delegate(&observer, &Observer::on);
    ContentItem* item = lib->request(peer.url("slow/x.vellpackage"), "obs-1");
    ASSERT_NE(item, nullptr);
    item->startDownload();
    ASSERT_TRUE(waitUntil([&] { return observer.inside.load(); }));
    std::atomic<bool> destroyed{false};
    std::thread destroy([&] {
        lib.reset();
        destroyed = true;
    });
    const bool finished = waitUntil([&] { return destroyed.load(); });
    if (!finished) {
        destroy.detach(); // deadlocked: nothing sensible is left to do
        FAIL() << "the manager's destruction did not end";
    }
    destroy.join();
    EXPECT_TRUE(observer.destructorBegun.load());
    EXPECT_TRUE(observer.done.load());
}

TEST(ContentItemDownloadTest, ManagerGoesWhileACompletedDownloadIsIdentified) {
    // The completion handler is held at its row write (inside the
    // statement, under the database lock) while the manager is destroyed
    // on another thread: the item lets its download go only after the
    // handler (which identifies the package through a stream over the
    // download) is done.
    Peer peer;
    peer.package("slow/x.vellpackage", CHUNK);
    TempDir root;
    RowWriteGate gate;
    auto lib = std::unique_ptr<Library>(new Library(root.path()));
    ContentManager* manager = &lib->manager;
    ContentItem* item = lib->request(peer.url("slow/x.vellpackage"), "end-1");
    ASSERT_NE(item, nullptr);
    // The download's handlers are the only writers on other threads: the
    // first row they write is the storage status of the completion.
    gate.arm(*manager->database().session());
    item->startDownload(); // about half a second of data
    ASSERT_TRUE(gate.waitHeld());
    EXPECT_EQ(item->getDownload()->status(), Download::STATUS_COMPLETED);
    std::atomic<bool> destroyed{false};
    std::thread destroy([&] {
        lib.reset();
        destroyed = true;
    });
    // The destructor empties the item map before it deletes the items;
    // deleting this one then waits for the handler, whatever the timing,
    // so the manager stays while the handler is held.
    EXPECT_TRUE(waitUntil([&] { return manager->itemCount() == 0; }));
    gate.release();
    const bool finished = waitUntil([&] { return destroyed.load(); });
    if (!finished) {
        destroy.detach();
        FAIL() << "the manager's destruction did not end";
    }
    destroy.join();
    // The finished package stays in its download file for the next run.
    EXPECT_TRUE(Poco::File(root.path() + "/content/x.vellpackage.dlcache").exists());
}

TEST(ContentItemDownloadTest, RemoveCancelsTheDownloadAndDeletesItsFiles) {
    struct Case {
        const char* name;
        Poco::UInt64 projectId;
        int lastChange;
        ContentItem::StorageStatus status;
        const char* row; // "" : no row left
    };
    const Case cases[] = {{"link", 0, 2, ContentItem::SS_DOWNLOADING, ""},
                          {"title of the account", 6, 3, ContentItem::SS_CLOUD, "2|"}};
    Peer peer;
    peer.package("slow/x.vellpackage", MIDWAY_SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        Library lib(root.path());
        ContentItem* item = lib.request(peer.url("slow/x.vellpackage"), "rm-1");
        ASSERT_NE(item, nullptr);
        item->setProjectId(c.projectId);
        item->DBinsert();
        if (c.projectId == 0) {
            item->startDownload();
        } else {
            // A title of the account starts through the service; the
            // download it would get is started here directly.
            item->getDownload()->init();
            item->getDownload()->resume();
        }
        ASSERT_TRUE(waitUntil([&] { return item->getDownload()->bytesDone() > 0; }));
        ASSERT_FALSE(lib.downloadFiles("x.vellpackage").empty());

        item->remove(false);
        EXPECT_EQ(item->getDownload(), nullptr);
        EXPECT_EQ(lib.manager.getDownloadManager()->count(), 0);
        EXPECT_EQ(lib.downloadFiles("x.vellpackage"), std::vector<std::string>());
        const std::vector<int> changes = lib.changesOf(item);
        ASSERT_GE(changes.size(), 2u);
        EXPECT_EQ(changes[changes.size() - 2], 5); // the cancel
        EXPECT_EQ(changes.back(), c.lastChange);
        EXPECT_EQ(countOf(changes, 7), 0);
        EXPECT_EQ(item->getStorageStatus(), c.status);
        lib.clean();
        EXPECT_EQ(query(lib.database, "SELECT StorageStatus, LocalFileName FROM Items"), c.row);
    }
}

TEST(ContentItemDownloadTest, FailedStartDropsTheDownloadAndThrowsItsText) {
    struct Case {
        const char* name;
        std::string url;
        std::string text;  // the whole text, or its start when prefix is set
        bool prefix;
    };
    Peer peer;
    const Case cases[] = {
        {"missing file", peer.url("fast/missing.vellpackage"), "Request Error: Not Found", false},
        {"refused connection", "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/x.vellpackage",
         "Request Error: Connection refused", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        Library lib(root.path());
        ContentItem* item = lib.request(c.url, "fail-1");
        ASSERT_NE(item, nullptr);
        try {
            item->startDownload();
            ADD_FAILURE() << "no exception";
        } catch (const Poco::Exception& e) {
            if (c.prefix) {
                EXPECT_EQ(e.message().compare(0, c.text.size(), c.text), 0) << e.message();
            } else {
                EXPECT_EQ(e.message(), c.text);
            }
        }
        EXPECT_EQ(item->getDownload(), nullptr);
        EXPECT_EQ(lib.manager.getDownloadManager()->count(), 0);
        EXPECT_EQ(lib.downloadFiles(""), std::vector<std::string>());
        const std::vector<int> changes = lib.changesOf(item);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), 5);
        EXPECT_EQ(countOf(changes, 7), 0); // nothing was known of it: no problem to show
        // Nothing is left to start, and a link has no data left at all.
        item->startDownload();
        lib.clean();
        EXPECT_EQ(lib.manager.findItemByID("fail-1"), nullptr);
        EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "0");
    }
}

TEST(ContentItemDownloadTest, RepeatedFailuresSuspendWithAProblemChange) {
    // Every range after the probe fails: after the 20th attempt in a row the
    // download suspends itself (the retry pause is shortened here; the
    // download tests check its real length).
    Peer peer;
    peer.package("flaky/x.vellpackage", CHUNK);
    TempDir root;
    Library lib(root.path());
    ProblemTexts problems(lib.manager);
    ContentItem* item = lib.request(peer.url("flaky/x.vellpackage"), "flaky-1");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->getDownload(), nullptr);
    Download::Timing quick = item->getDownload()->timing();
    quick.retryPauseMs = 50;
    item->getDownload()->setTiming(quick);
    item->startDownload();
    Download* download = item->getDownload();
    ASSERT_TRUE(waitUntil([&] { return problems.count() == 1; }));
    EXPECT_EQ(download->status(), Download::STATUS_SUSPENDED);
    EXPECT_EQ(item->getDownload(), download); // kept with what it has
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_DOWNLOADING);
    EXPECT_EQ(problems.text(0), download->errorText());
    EXPECT_NE(problems.text(0).find("Unavailable"), std::string::npos) << problems.text(0);

    // Started again, the next failure suspends it again at once.
    item->startDownload();
    ASSERT_TRUE(waitUntil([&] { return problems.count() == 2; }));
    EXPECT_EQ(problems.text(1), download->errorText());
    EXPECT_EQ(lib.recorder.events("action:"), std::vector<std::string>());
}

TEST(ContentItemDownloadTest, EndsOfDownloadsOfTitlesOfTheAccount) {
    struct Case {
        const char* name;
        std::string path;
        bool cancel;
        int change;        // the last change
        bool reported;     // a report was tried (it asks for sign-in: no account)
        ContentItem::StorageStatus status;
    };
    Peer peer;
    peer.package("slow/big.vellpackage", MIDWAY_SIZE);
    peer.package("fast/small.vellpackage", CHUNK);
    writeFile(peer.dir.file("www/fast/bad.vellpackage"), randomBytes(CHUNK + 10, 3)); // no ZIP archive
    const Case cases[] = {
        {"cancelled by the user", "slow/big.vellpackage", true, 5, false, ContentItem::SS_DOWNLOADING},
        {"data that is no package", "fast/bad.vellpackage", false, 7, true, ContentItem::SS_DOWNLOADING},
        {"complete", "fast/small.vellpackage", false, 5, true, ContentItem::SS_LOCAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        Library lib(root.path());
        auto* owned = new ContentItem(&lib.manager, YEX::URI(), ContentItem::CT_PACKAGE, false);
        owned->setContentId("acc-1");
        owned->setProjectId(44);
        owned->setStorageStatus(ContentItem::SS_CLOUD);
        lib.manager.addItem(owned, true);
        // Its download as the service's URL would give it (the service
        // client is not needed past this point).
        Download* download =
            lib.manager.getDownloadManager()->requestDownload(peer.url(c.path), "acc-1", "Title.vellpackage", false);
        owned->setDownload(download);
        EXPECT_EQ(owned->getStorageStatus(), ContentItem::SS_DOWNLOADING);
        lib.recorder.clear();
        download->init();
        download->resume();
        if (c.cancel) {
            ASSERT_TRUE(waitUntil([&] { return download->bytesDone() > 0; }));
            download->cancel();
        }
        ASSERT_TRUE(waitUntil([&] {
            const Download::Status s = download->status();
            return s == Download::STATUS_COMPLETED || s == Download::STATUS_FAILED;
        }));
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<int> changes = lib.changesOf(owned);
            return !changes.empty() && (changes.back() == 5 || changes.back() == 7);
        }));
        const std::vector<int> changes = lib.changesOf(owned);
        EXPECT_EQ(changes.back(), c.change);
        EXPECT_EQ(!lib.recorder.events("action:1:").empty(), c.reported);
        EXPECT_EQ(owned->getStorageStatus(), c.status);
        EXPECT_EQ(owned->getDownload(), download); // a failure keeps what it fetched
    }
}

// The report of a download's end goes to a service that accepts and never
// answers (the report's client asks it for its version first). Letting go of the download meanwhile (setDownload, remove, the
// item's deletion) ends the report instead of waiting for its answer: it
// returns while the service still holds the connection open, the
// time-outs lying beyond the test's life.
TEST(ContentItemDownloadTest, LettingGoOfADownloadDoesNotWaitForAStalledReport) {
    Peer peer;
    peer.package("fast/small.vellpackage", CHUNK);
    enum Way { SET_DOWNLOAD, REMOVE, DELETE };
    const char* const names[] = {"setDownload", "remove", "delete"};
    for (Way way : {SET_DOWNLOAD, REMOVE, DELETE}) {
        SCOPED_TRACE(names[way]);
        QeraTest::SilentServer service;
        QeraTest::FarTimeouts timeouts;
        TempDir root;
        Library lib(root.path());
        lib.manager.setServiceURL(service.url("/MobileHelper.asmx"));
        // An account stored by an earlier run: the report's client asks the
        // service first for its version, and that request stalls.
        const CommandResult stored = runShell("sqlite3 -cmd '.timeout " + std::to_string(HANG_GUARD_MS) + "' " + shellQuote(lib.database) +
                                              " \"INSERT INTO Accounts (type, login, auth) VALUES "
                                              "('quorvane', 'a@b.c', X'00')\"");
        ASSERT_EQ(stored.exitCode, 0) << stored.output;
        ASSERT_TRUE(lib.manager.hasUserCredentials());
        std::unique_ptr<ContentItem> item(new ContentItem(&lib.manager, YEX::URI(), ContentItem::CT_PACKAGE, false));
        item->setContentId("acc-3");
        item->setProjectId(46);
        item->setStorageStatus(ContentItem::SS_CLOUD);
        Download* download = lib.manager.getDownloadManager()->requestDownload(peer.url("fast/small.vellpackage"),
                                                                                "acc-3", "Title.vellpackage", false);
        item->setDownload(download);
        download->init();
        download->resume();
        ASSERT_TRUE(service.waitForConnections(1));

        std::atomic<bool> done{false};
        std::thread letGo([&] {
            if (way == SET_DOWNLOAD)
                item->setDownload(nullptr);
            else if (way == REMOVE)
                item->remove(false);
            else
                item.reset();
            done = true;
        });
        const bool returned = waitUntil([&] { return done.load(); });
        const bool held = !service.released();
        if (!returned)
            service.release(); // an answer at last: what waits for it ends
        letGo.join();
        EXPECT_TRUE(returned) << "letting go of the download waited for the stalled service";
        EXPECT_TRUE(held);
        EXPECT_TRUE(service.clientEnded(0));
        if (item)
            EXPECT_EQ(item->getDownload(), nullptr);
    }
}

TEST(ContentItemDownloadTest, StartOfATitleOfTheAccountNeedsTheService) {
    QeraFake::FakeDistributionService service;
    service.withState([](QeraFake::ServiceState& s) { s.accounts["a@b.c"] = "pw"; });
    service.failAction("GetDownloadURL", "No such title");
    TempDir root;
    Library lib(root.path());
    lib.manager.setServiceURL(service.url());
    lib.recorder.clear();
    auto* owned = new ContentItem(&lib.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    owned->setContentId("acc-2");
    owned->setProjectId(45);
    owned->setStorageStatus(ContentItem::SS_CLOUD);
    lib.manager.addItem(owned, true);

    // Without an account nothing starts; the manager asks for sign-in.
    owned->startDownload();
    EXPECT_EQ(owned->getDownload(), nullptr);
    EXPECT_EQ(owned->getStorageStatus(), ContentItem::SS_CLOUD);
    EXPECT_EQ(lib.recorder.events("action:"), std::vector<std::string>{"action:1::"});

    // With one, the service's refusal reaches the caller.
    lib.manager.setUserCredentials("a@b.c", "pw");
    EXPECT_THROW(owned->startDownload(), YEX::SOAPException);
    EXPECT_EQ(owned->getStorageStatus(), ContentItem::SS_CLOUD);
    EXPECT_EQ(owned->getDownload(), nullptr);
    EXPECT_EQ(lib.manager.getDownloadManager()->count(), 0);
}

// Playing a title that is not complete suspends the other running
// downloads. A list view that refreshes its list when it hears of the
// suspension (on the thread that started playback) must not hang.
TEST(ContentItemDownloadTest, PlaybackSuspendsOtherDownloadsWithoutHoldingTheLibrary) {
    Peer peer;
    peer.package("slow/a.vellpackage", MIDWAY_SIZE);
    TempDir root;
    Library lib(root.path());
    ContentItem* running = lib.request(peer.url("slow/a.vellpackage"), "dl-a");
    ASSERT_NE(running, nullptr);
    running->startDownload();
    ASSERT_TRUE(waitUntil([&] { return running->getDownload()->status() == Download::STATUS_DOWNLOADING; }));

    auto* cloud = new ContentItem(&lib.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    cloud->setContentId("cloud-1");
    cloud->setProjectId(3);
    cloud->setStorageStatus(ContentItem::SS_CLOUD);
    lib.manager.addItem(cloud, true);

    struct Refresher {
        ContentManager* manager;
        std::atomic<int> refreshes{0};
        void on(const void*, const YEX::ContentItemChange& change) {
            if (change.type == YEX::ContentItemChange::CHANGE_DOWNLOAD_STATE) {
                YEX::ContentItemList list;
                manager->getItemList("", "/titles", 0, list);
                ++refreshes;
            }
        }
    } refresher{&lib.manager};
    lib.manager.itemChanged += Poco::delegate(&refresher, &Refresher::on);
    std::atomic<bool> returned{false};
    std::thread player([&] {
        lib.manager.reportItemPlaybackStarted(cloud);
        returned = true;
    });
    const bool done = waitUntil([&] { return returned.load(); });
    if (!done) {
        ADD_FAILURE() << "reportItemPlaybackStarted hangs";
        // The player thread cannot be got back: stop the peer and leave.
        peer.nginx.reset();
        std::fflush(nullptr);
        std::_Exit(1);
    }
    player.join();
    lib.manager.itemChanged -= Poco::delegate(&refresher, &Refresher::on);
    EXPECT_EQ(running->getDownload()->status(), Download::STATUS_SUSPENDED);
    EXPECT_GE(refresher.refreshes.load(), 1);
}
