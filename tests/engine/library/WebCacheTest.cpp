// The web image cache against real peers: nginx, whose access log counts
// the requests that reach it (plain, gzip-encoded and so without
// Content-Length, throttled, above the cap), the fault-injecting range
// server for a body cut short and for a fetch that is under way, sqlite3
// reading the cache database, and covers inside library packages.
#include "support/LibraryFixture.h"
#include "support/NginxServer.h"
#include "support/PackageFixtures.h"

#include "fakes/FaultyRangeServer.h"
#include "library/WebCache.h"
#include "library/item/ContentItem.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/NetException.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace QeraTest;
using YEX::WebCache;
using YEX::WebCacheData;

namespace {

// Makes a folder the working folder for a scope and goes back to the one
// before, also when an assertion ends the test early.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) : _saved(Poco::Path::current()) {
        if (::chdir(folder.c_str()) != 0)
            throw std::runtime_error("cannot enter " + folder);
    }
    ~ScopedWorkingFolder() {
        if (::chdir(_saved.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << _saved;
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    const std::string _saved;
};

std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// nginx serving www/: /slow/ at 50 KiB/s, and .txt files gzip-encoded.
struct ImagePeer {
    TempDir dir;
    std::unique_ptr<NginxServer> nginx;

    ImagePeer() {
        Poco::File(dir.file("www/slow")).createDirectories();
        Poco::File(dir.file("nginx")).createDirectories();
        NginxServer::Options options;
        options.root = dir.file("www");
        options.httpConfig = "gzip on; gzip_min_length 0; gzip_types text/plain;\n";
        options.serverConfig = "location /slow/ { limit_rate 50k; }\n";
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }

    std::string put(const std::string& path, const std::string& content) {
        writeFile(dir.file("www/" + path), content);
        return nginx->url("/" + path);
    }

    // Requests that reached nginx for the path (query included when given).
    std::size_t hits(const std::string& path, std::size_t atLeast = 0) const {
        std::size_t n = 0;
        for (const NginxLogEntry& e : nginx->log(atLeast)) {
            const std::string args = e["args"];
            if (e["uri"] + (args.empty() ? "" : "?" + args) == path || e["uri"] == path) {
                ++n;
            }
        }
        return n;
    }
};

// What the cache announced, in order: the URLs and contexts.
class Announcements {
public:
    explicit Announcements(WebCache& cache) : _cache(cache) {
        _cache.dataAvailable += Poco::delegate(this, &Announcements::on);
    }
    ~Announcements() { _cache.dataAvailable -= Poco::delegate(this, &Announcements::on); }

    std::vector<std::string> urls() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _urls;
    }
    std::size_t count() { return urls().size(); }

private:
    void on(const void* sender, const WebCacheData& data) {
        std::lock_guard<std::mutex> lock(_mutex);
        _urls.push_back(data.url);
        EXPECT_EQ(sender, nullptr);
        EXPECT_FALSE(data.data.empty());
    }

    WebCache& _cache;
    std::mutex _mutex;
    std::vector<std::string> _urls;
};

} // namespace

TEST(WebCacheTest, FetchedOnceThenServedFromTheDatabase) {
    ManagerOnTemp temp;
    ImagePeer peer;
    const std::string png = randomBytes(70000, 1);
    const std::string url = peer.put("cover.png", png);
    WebCache* cache = temp.manager.webCache();
    EXPECT_EQ(cache, temp.manager.webCache());
    EXPECT_EQ(cache->databasePath(), temp.contentPath + "/vp_thumbs.db");

    EXPECT_TRUE(cache->getCacheEntry(url).empty()); // a look-up never fetches
    EXPECT_EQ(text(cache->requestData(url)), png);
    EXPECT_EQ(text(cache->requestData(url)), png);
    EXPECT_EQ(text(cache->getCacheEntry(url)), png);
    EXPECT_EQ(peer.hits("/cover.png", 1), 1u);
    // Another URL of the same image is an entry of its own.
    EXPECT_EQ(text(cache->requestData(url + "?SizeX=64&SizeY=64")), png);
    EXPECT_EQ(peer.hits("/cover.png", 2), 2u);
    EXPECT_TRUE(cache->requestData("").empty());

    const std::string db = cache->databasePath();
    EXPECT_EQ(query(db, ".schema Entries"),
              "CREATE TABLE Entries (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, url TEXT UNIQUE NULL, data BLOB "
              "NULL, date INTEGER);");
    EXPECT_EQ(query(db, "SELECT url, length(data), abs(date - strftime('%s','now')) < 600 FROM Entries ORDER BY id"),
              url + "|70000|1\n" + url + "?SizeX=64&SizeY=64|70000|1");
    // Entries stay for the next run; reset empties the table.
    {
        YEX::ContentManager next;
        next.setContentPath(temp.contentPath);
        EXPECT_EQ(text(next.webCache()->requestData(url)), png);
        EXPECT_EQ(peer.hits("/cover.png", 2), 2u);
    }
    cache->reset();
    EXPECT_EQ(query(db, "SELECT count(*) FROM Entries"), "0");
}

// A manager that was given no content folder (a tool, a window shown
// before the settings are read) has a cache without a database: it fetches
// every time, for queued requests too, and keeps no file anywhere.
TEST(WebCacheTest, WithoutAContentFolderFetchesAndKeepsNothing) {
    TempDir dir;
    ScopedWorkingFolder inDir(dir.path());
    ImagePeer peer;
    const std::string png = randomBytes(5000, 2);
    const std::string url = peer.put("cover.png", png);
    YEX::ContentManager manager;
    WebCache* cache = manager.webCache();
    EXPECT_EQ(cache->databasePath(), "");

    EXPECT_TRUE(cache->getCacheEntry(url).empty());
    EXPECT_EQ(text(cache->requestData(url)), png);
    EXPECT_EQ(text(cache->requestData(url)), png);
    EXPECT_EQ(peer.hits("/cover.png", 2), 2u);
    EXPECT_TRUE(cache->getCacheEntry(url).empty());
    EXPECT_NO_THROW(cache->reset());

    Announcements seen(*cache);
    cache->request(url, nullptr, nullptr);
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 1; }));
    EXPECT_EQ(peer.hits("/cover.png", 3), 3u);
    EXPECT_FALSE(Poco::File(dir.file("vp_thumbs.db")).exists());
    std::vector<std::string> files;
    Poco::File(dir.path()).list(files);
    EXPECT_TRUE(files.empty()) << files.front();
}

TEST(WebCacheTest, BodiesAreReadToTheirEndUnderTheCap) {
    ManagerOnTemp temp;
    ImagePeer peer;
    WebCache* cache = temp.manager.webCache();
    // gzip-encoded by nginx: chunked, without Content-Length, and longer
    // once decoded than what arrives.
    std::string words;
    while (words.size() < 300000) {
        words += "cover image text ";
    }
    const std::string gz = peer.put("words.txt", words);
    EXPECT_EQ(text(cache->requestData(gz)), words);
    const std::vector<NginxLogEntry> log = peer.nginx->log(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_LT(std::stoul(log[0]["bytes_sent"]), words.size() / 10);

    // At the cap it is stored; past it nothing is.
    const std::string atCap = peer.put("cap.bin", randomBytes(WebCache::MAX_RESOURCE_SIZE, 2));
    EXPECT_EQ(cache->requestData(atCap).size(), WebCache::MAX_RESOURCE_SIZE);
    const std::string over = peer.put("over.bin", randomBytes(WebCache::MAX_RESOURCE_SIZE + 1, 3));
    EXPECT_EQ(messageOf([&] { cache->requestData(over); }), "Web resource too large");
    EXPECT_TRUE(cache->getCacheEntry(over).empty());
    // An HTTP error is the HTTP layer's exception; nothing is stored.
    EXPECT_THROW(cache->requestData(peer.nginx->url("/missing.png")), Poco::Net::HTTPException);
    EXPECT_EQ(query(cache->databasePath(), "SELECT url FROM Entries ORDER BY id"), gz + "\n" + atCap);
}

TEST(WebCacheTest, BodyWithoutLengthIsKeptAndOneCutShortIsNot) {
    ManagerOnTemp temp;
    TempDir dir;
    const std::string image = randomBytes(200000, 4);
    writeFile(dir.file("img.png"), image);
    WebCache* cache = temp.manager.webCache();
    struct Case {
        std::string name;
        FaultyRangeServer::Faults faults;
        bool stored;
    };
    std::vector<Case> cases(2);
    cases[0].name = "no Content-Length, ended by closing";
    cases[0].faults.noContentLength = true;
    cases[0].stored = true;
    cases[1].name = "cut after 1000 of its announced bytes";
    cases[1].faults.cutAfter = 1000;
    cases[1].stored = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyRangeServer server(dir.file("img.png"));
        server.setFaults(c.faults);
        if (c.stored) {
            EXPECT_EQ(text(cache->requestData(server.url())), image);
        } else {
            EXPECT_THROW(cache->requestData(server.url()), Poco::Exception);
        }
        EXPECT_EQ(!cache->getCacheEntry(server.url()).empty(), c.stored);
        EXPECT_EQ(server.faultsApplied(), 1);
    }
}

TEST(WebCacheTest, FileURLsOnlyWhenTheEngineNamedTheFile) {
    ManagerOnTemp temp;
    TempDir dir;
    const std::string secret = dir.file("secret.txt");
    const std::string content = randomBytes(5000, 5);
    writeFile(secret, content);
    WebCache* cache = temp.manager.webCache();
    // A cover URL that the service names must not read local files (this
    // one names the file that the engine names below, spelled another way).
    const std::string named = "file://" + dir.path() + "/./secret.txt";
    EXPECT_EQ(messageOf([&] { cache->requestData(named); }), "Unsupported URL scheme");
    EXPECT_TRUE(cache->getCacheEntry(named).empty());
    Announcements seen(*cache);
    cache->request(named, nullptr, nullptr);

    const std::string own = cache->localFileURL(secret);
    EXPECT_EQ(text(cache->requestData(own)), content);
    EXPECT_EQ(text(cache->getCacheEntry(own)), content);
    // The queued one was dropped without an event: the next is announced.
    cache->request(own, nullptr, nullptr);
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 1; }));
    EXPECT_EQ(seen.urls(), std::vector<std::string>{own});
}

TEST(WebCacheTest, CoversInsidePackagesOfTheLibrary) {
    ActiveManager lib;
    TempDir dir;
    std::string png = "\x89PNG\r\n\x1A\n" + randomBytes(3000, 6);
    const std::string file = dir.file("Film.vellmobile");
    pythonZip(dir.file("work"), file,
              {{"Version.xml", versionXml("QT", "")},
               {"INFO/content.xml", contentXml("utf-8", "Film", "2000", "D", "cover.png")},
               {"INFO/cover.png", png}});
    YEX::ContentItem* item = lib.manager.requestItemForFileName(file, true);
    ASSERT_NE(item, nullptr);
    const std::string url = item->getImageURL(YEX::ContentItem::IMAGE_ORIGINAL);
    ASSERT_EQ(url, "cmip://item/" + item->getContentId());
    WebCache* cache = lib.manager.webCache();
    EXPECT_EQ(text(cache->requestData(url)), png);
    EXPECT_EQ(text(cache->getCacheEntry(url)), png);
    // An unknown item gives nothing, and nothing is stored or announced.
    Announcements seen(*cache);
    EXPECT_TRUE(cache->requestData("cmip://item/nobody").empty());
    cache->request("cmip://item/nobody", nullptr, nullptr);
    cache->request(url, nullptr, nullptr);
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 1; }));
    EXPECT_EQ(seen.urls(), std::vector<std::string>{url});
    EXPECT_EQ(query(cache->databasePath(), "SELECT count(*) FROM Entries"), "1");
}

TEST(WebCacheTest, QueuedRequestsAreServedInOrderAndCancelledByOwner) {
    ManagerOnTemp temp;
    ImagePeer peer;
    WebCache* cache = temp.manager.webCache();
    const std::string image = randomBytes(1000, 7);
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        urls.push_back(peer.put("img" + std::to_string(i) + ".png", image));
    }
    cache->requestData(urls[0]); // already stored: answered without nginx
    int ownerA = 0, ownerB = 0;
    Announcements seen(*cache);
    // Held behind a slow request, so that the cancel meets a full queue.
    const std::string slow = peer.put("slow/big.png", randomBytes(100000, 8));
    cache->request(slow, nullptr, nullptr);
    cache->request("", nullptr, &ownerA);
    cache->request(urls[0], nullptr, &ownerB);
    cache->request(urls[1], nullptr, &ownerA);
    cache->request(urls[2], nullptr, &ownerB);
    cache->request(urls[3], nullptr, &ownerA);
    cache->request(urls[4], nullptr, &ownerB);
    cache->cancelPendingRequests(&ownerA);
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 4; }));
    EXPECT_EQ(seen.urls(), (std::vector<std::string>{slow, urls[0], urls[2], urls[4]}));
    EXPECT_EQ(peer.hits("/img0.png"), 1u);
    EXPECT_EQ(peer.hits("/img1.png"), 0u);
    EXPECT_EQ(peer.hits("/img3.png"), 0u);

    // Cancelling with no owner empties the queue; a fetch under way (the
    // slow one, when the worker took it already) is still announced.
    cache->request(slow + "?again", nullptr, nullptr);
    cache->request(urls[5], nullptr, nullptr);
    cache->cancelPendingRequests(nullptr);
    cache->request(urls[1], nullptr, &ownerA);
    ASSERT_TRUE(waitUntil([&] { return seen.urls().back() == urls[1]; }));
    const std::vector<std::string> all = seen.urls();
    EXPECT_EQ(std::count(all.begin(), all.end(), urls[5]), 0);
    EXPECT_EQ(peer.hits("/img5.png"), 0u);
}

TEST(WebCacheTest, FetchOfACancelledOwnerIsStoredButNotAnnounced) {
    ManagerOnTemp temp;
    TempDir dir;
    const std::string image = randomBytes(300000, 9);
    writeFile(dir.file("slow.png"), image);
    FaultyRangeServer server(dir.file("slow.png"));
    // The fetch is under way, however slow the machine, until its owner
    // has been cancelled.
    server.hold(1000);
    WebCache* cache = temp.manager.webCache();
    const std::string local = cache->localFileURL(dir.file("slow.png"));
    Announcements seen(*cache);
    int owner = 0;
    cache->request(server.url(), nullptr, &owner);
    ASSERT_TRUE(waitUntil([&] { return server.log().size() == 1; }));
    cache->cancelPendingRequests(&owner);
    cache->request(local, nullptr, &owner);
    server.release();
    // The worker serves the local file once the fetch has ended.
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 1; }));
    EXPECT_EQ(seen.urls(), std::vector<std::string>{local});
    EXPECT_EQ(text(cache->getCacheEntry(server.url())), image);
}

TEST(WebCacheTest, TwoThreadsFetchingOneURLBothGetIt) {
    ManagerOnTemp temp;
    ImagePeer peer;
    const std::string image = randomBytes(200000, 10);
    const std::string url = peer.put("slow/same.png", image); // four seconds each
    WebCache* cache = temp.manager.webCache();
    cache->getCacheEntry(url); // the database is open before the race
    std::string first, second;
    std::thread a([&] { first = text(cache->requestData(url)); });
    std::thread b([&] { second = text(cache->requestData(url)); });
    a.join();
    b.join();
    EXPECT_EQ(first, image);
    EXPECT_EQ(second, image);
    EXPECT_EQ(peer.hits("/slow/same.png", 2), 2u); // both missed the cache and stored
    EXPECT_EQ(query(cache->databasePath(), "SELECT count(*) FROM Entries"), "1");
}
