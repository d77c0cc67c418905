// The download manager: requests, unique names, the start-up scan of the
// download folder, network-type changes, statistics and removal.
#include "support/DownloadTestHelpers.h"
#include "support/ServedPackage.h"

#include "fakes/FaultyRangeServer.h"
#include "net/DownloadManager.h"
#include "net/NetworkSettings.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/StringTokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

using DownloadTest::C;
using DownloadTest::ServedPackage;
using QeraTest::waitUntil;
using DownloadTest::waitForStatus;
using QeraTest::FaultyRangeServer;
using QeraTest::TempDir;
using YEX::Download;
using YEX::DownloadManager;

namespace {

std::string folderOf(const TempDir& dir) { return dir.file("downloads") + "/"; }

std::unique_ptr<DownloadManager> makeManager(const TempDir& dir) {
    Poco::File(dir.file("downloads")).createDirectories();
    std::unique_ptr<DownloadManager> m(new DownloadManager);
    m->setDownloadPath(folderOf(dir));
    m->setStatusPath(dir.file("status") + "/");
    return m;
}

// Three downloads of one throttled package, running, with the network online.
struct ThreeRunningDownloads {
    ServedPackage package{ServedPackage::storedEntry(8 * C), 200 * 1024};
    std::unique_ptr<DownloadManager> m;
    std::vector<Download*> ds;

    bool start() {
        m = makeManager(package.dir);
        YEX::NetworkSettings::defaultSettings().setNetworkType(YEX::NetworkSettings::NETWORK_ONLINE);
        for (int i = 0; i < 3; ++i) {
            Download* d = m->requestDownload(package.server->url(), std::to_string(i), "pkg" + std::to_string(i) + ".zip", false);
            d->init();
            d->resume();
            ds.push_back(d);
        }
        for (Download* d : ds) {
            if (!waitForStatus(*d, Download::STATUS_DOWNLOADING))
                return false;
        }
        return true;
    }

    ~ThreeRunningDownloads() {
        m.reset(); // the downloads go before their server
    }
};

} // namespace

TEST(DownloadManager, AcceptsOnlyPlainHttp) {
    TempDir dir;
    auto m = makeManager(dir);
    EXPECT_NE(m->requestDownload("HTTP://host.test/a.zip", "1", "", false), nullptr);
    for (const char* url : {"https://host.test/a.zip", "host.test/a.zip", "", "ftp://host.test/a.zip"}) {
        SCOPED_TRACE(url);
        try {
            m->requestDownload(url, "", "", false);
            ADD_FAILURE() << "accepted";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unsupported URL scheme");
        }
    }
    EXPECT_EQ(m->count(), 1);
}

TEST(DownloadManager, SameIdOrWithoutIdSameURLGivesTheSameDownload) {
    TempDir dir;
    auto m = makeManager(dir);
    Download* a = m->requestDownload("http://host.test/a.zip?token=1", "123", "", false);
    EXPECT_EQ(m->requestDownload("http://host.test/a.zip?token=2", "123", "", false), a);
    Download* b = m->requestDownload("http://host.test/b.zip", "", "", false);
    EXPECT_EQ(m->requestDownload("http://host.test/b.zip", "", "other.zip", false), b);
    EXPECT_NE(m->requestDownload("http://host.test/c.zip", "", "", false), b);
    EXPECT_EQ(m->count(), 3);
    EXPECT_EQ(m->download(0), a);
    EXPECT_EQ(a->baseName(), folderOf(dir) + "a.zip");
}

TEST(DownloadManager, NamesAvoidFilesDownloadFilesAndListedDownloads) {
    struct Case {
        const char* existing; // files already in the folder, "|"-separated
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"", "a.zip", "a.zip"},
        {"a.zip", "a.zip", "a.[1].zip"},
        {"a.zip|a.[1].zip", "a.zip", "a.[2].zip"},
        {"a.zip.dlcache", "a.zip", "a.[1].zip"},
        {"a.zip.tmpdlcache", "a.zip", "a.[1].zip"},
        {"a.zip.dlinfo", "a.zip", "a.[1].zip"},
        {"a.zip.dldata", "a.zip", "a.[1].zip"},
        {"a", "a", "a.[1]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " / " + c.name);
        TempDir dir;
        Poco::File(dir.file("f")).createDirectories();
        Poco::StringTokenizer files(c.existing, "|", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
        for (const std::string& f : files)
            QeraTest::writeFile(dir.file("f/" + f), "x");
        EXPECT_EQ(YEX::getUniqueFileName(Poco::Path::forDirectory(dir.file("f")), Poco::Path(c.name)).toString(),
                  c.expected);
    }
    // A second title of the same name while the first is listed (no file
    // yet): its own name.
    TempDir dir;
    auto m = makeManager(dir);
    Download* first = m->requestDownload("http://host.test/x/pkg.zip", "1", "", false);
    Download* second = m->requestDownload("http://host.test/y/pkg.zip", "2", "", false);
    EXPECT_EQ(first->baseName(), folderOf(dir) + "pkg.zip");
    EXPECT_EQ(second->baseName(), folderOf(dir) + "pkg.[1].zip");
}

TEST(DownloadManager, BaseNamesStayInsideTheDownloadFolder) {
    struct Case {
        const char* url;
        const char* fileName;
        const char* expected;
    };
    const Case cases[] = {
        {"http://host.test/a.zip", "../../outside.zip", "outside.zip"},
        {"http://host.test/a.zip", "..", "download"},
        {"http://host.test/files/%2E%2E", "", "download"},
        {"http://host.test/", "", "download"},
        {"http://host.test/dir/..%2F..%2Fescape.zip", "", "escape.zip"},
        {"http://host.test/a.zip", "~", "download"}, // not the home folder
        {"http://host.test/a/~", "", "download"},
        {"http://host.test/a.zip", "~x.zip", "~x.zip"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " / " + c.fileName);
        TempDir dir;
        auto m = makeManager(dir);
        Download* d = m->requestDownload(c.url, std::to_string(++n), c.fileName, false);
        EXPECT_EQ(d->baseName(), folderOf(dir) + c.expected);
    }
}

TEST(DownloadManager, StartUpScanRecreatesDownloadsAndDeletesWhatCannotBeUsed) {
    TempDir dir;
    Poco::File(dir.file("downloads")).createDirectories();
    const std::string f = dir.file("downloads/");
    const std::string code =
        "d = sys.argv[1]\n"
        "fmt.write_info(d + 'a.zip.dlcache', 3 * 524288, url='http://host.test/a.zip', ident='100-00')\n"
        "fmt.write_info(d + 'b.zip.tmpdlcache', 3 * 524288, url='http://host.test/b.zip')\n"
        "open(d + 'c.zip.dlcache', 'wb').write(b'DNFO\\x04\\0\\0\\0\\0\\0')\n"
        "open(d + 'c.zip.dlcache.2', 'wb').write(b'part')\n"
        "open(d + 'c.zip.dlcache.3', 'wb').write(b'part')\n"
        "open(d + 'c.zip.dldata', 'wb').write(b'not the cache file\\'s')\n"
        "open(d + 'g.zip.dlinfo', 'wb').write(b'DNFX' + b'\\0' * 200)\n"
        "open(d + 'g.zip.dldata', 'wb').write(b'\\0' * 1000)\n"
        "fmt.write_info(d + 'd.zip.dlcache', 10, chunk_size=0, count=1)\n"
        "fmt.write_info(d + 'e.zip.dlinfo', 2 * 524288, url='http://host.test/e.zip', ident='200')\n"
        "open(d + 'e.zip.dldata', 'wb').write(b'\\0' * 2 * 524288)\n"
        "fmt.write_info(d + 'f.zip.dlcache', 524288, url='http://host.test/f-cache.zip', ident='300')\n"
        "fmt.write_info(d + 'f.zip.dlinfo', 524288, url='http://host.test/f-info.zip', ident='301')\n"
        "open(d + 'notes.txt', 'w').write('keep')\n";
    DownloadTest::runFormatScript(dir.path(), code, {f});

    DownloadManager m;
    m.setDownloadPath(f);
    m.resumeIncompleteDownloads();
    ASSERT_EQ(m.count(), 3);
    Download* a = m.findDownloadById("100", true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->baseName(), f + "a.zip");
    EXPECT_EQ(a->url().toString(), "http://host.test/a.zip");
    EXPECT_EQ(a->status(), Download::STATUS_SUSPENDED);
    Download* e = m.findDownloadById("200", false);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isTwoFileForm());
    // One download for f, from its cache file.
    EXPECT_NE(m.findDownloadById("300", false), nullptr);
    EXPECT_EQ(m.findDownloadById("301", false), nullptr);

    EXPECT_FALSE(Poco::File(f + "b.zip.tmpdlcache").exists());
    EXPECT_FALSE(Poco::File(f + "c.zip.dlcache").exists());
    // A resume file deleted takes its data along, and only its own.
    EXPECT_FALSE(Poco::File(f + "c.zip.dlcache.2").exists());
    EXPECT_FALSE(Poco::File(f + "c.zip.dlcache.3").exists());
    EXPECT_TRUE(Poco::File(f + "c.zip.dldata").exists());
    EXPECT_FALSE(Poco::File(f + "g.zip.dlinfo").exists());
    EXPECT_FALSE(Poco::File(f + "g.zip.dldata").exists());
    EXPECT_FALSE(Poco::File(f + "d.zip.dlcache").exists());
    EXPECT_TRUE(Poco::File(f + "a.zip.dlcache").exists());
    EXPECT_TRUE(Poco::File(f + "f.zip.dlinfo").exists());
    EXPECT_TRUE(Poco::File(f + "notes.txt").exists());

    // A request for the same id finds the re-created download.
    EXPECT_EQ(m.requestDownload("http://host.test/new-token/a.zip", "100-00", "", false), a);
    // A missing folder: nothing happens.
    DownloadManager none;
    none.setDownloadPath(dir.file("missing") + "/");
    none.resumeIncompleteDownloads();
    EXPECT_EQ(none.count(), 0);
}

TEST(DownloadManager, DamagedCacheFileBesideAnInfoFileCostsOnlyItself) {
    // The cache file wins over the info file of the same base name; when it
    // cannot be loaded it is the one to delete, whichever of the two the
    // folder lists first, and the two-file download stays.
    TempDir dir;
    Poco::File(dir.file("downloads")).createDirectories();
    const std::string f = dir.file("downloads/");
    std::string base;
    for (int i = 0; i < 50 && base.empty(); ++i) {
        const std::string name = "p" + std::to_string(i) + ".zip";
        QeraTest::writeFile(f + name + ".dlcache", "x");
        QeraTest::writeFile(f + name + ".dlinfo", "x");
        std::vector<std::string> order;
        for (Poco::DirectoryIterator it(f), end; it != end; ++it)
            order.push_back(it.name());
        const auto info = std::find(order.begin(), order.end(), name + ".dlinfo");
        const auto cache = std::find(order.begin(), order.end(), name + ".dlcache");
        Poco::File(f + name + ".dlcache").remove();
        Poco::File(f + name + ".dlinfo").remove();
        if (info < cache)
            base = name;
    }
    if (base.empty())
        GTEST_SKIP() << "the folder never lists an info file before its cache file";
    const std::string code =
        "d = sys.argv[1]; b = sys.argv[2]\n"
        "open(d + b + '.dlcache', 'wb').write(b'DNFO\\x04\\0\\0\\0\\0\\0')\n"
        "fmt.write_info(d + b + '.dlinfo', 2 * 524288, url='http://host.test/e.zip', ident='200')\n"
        "open(d + b + '.dldata', 'wb').write(b'\\0' * 2 * 524288)\n";
    DownloadTest::runFormatScript(dir.path(), code, {f, base});

    DownloadManager m;
    m.setDownloadPath(f);
    m.resumeIncompleteDownloads();
    EXPECT_FALSE(Poco::File(f + base + ".dlcache").exists());
    EXPECT_TRUE(Poco::File(f + base + ".dlinfo").exists());
    ASSERT_EQ(m.count(), 1);
    EXPECT_TRUE(m.download(0)->isTwoFileForm());
    EXPECT_EQ(m.download(0)->id(), "200");
}

TEST(DownloadManager, LongTitleStillGivesFileNamesTheFileSystemTakes) {
    // A title of 82 three-byte characters with its package extension: the
    // name fits in a folder entry (255 bytes), its download files must too.
    ServedPackage served(ServedPackage::storedEntry(1000));
    const TempDir& dir = served.dir;
    FaultyRangeServer& server = *served.server;
    std::unique_ptr<DownloadManager> m = makeManager(dir);
    std::string title;
    for (int i = 0; i < 82; ++i)
        title += "\xE6\xBC\xA2";
    Download* d = m->requestDownload(server.url(), "1", title + ".zip", false);
    d->init();
    EXPECT_NE(d->status(), Download::STATUS_FAILED) << d->errorText();
    d->resume();
    ASSERT_TRUE(DownloadTest::waitSettled(*d));
    EXPECT_EQ(d->status(), Download::STATUS_COMPLETED) << d->errorText();
}

TEST(DownloadManager, LongNamesLoseWholeCharactersOfTheirStem) {
    // 82 three-byte characters and ".zip": shortened so that the longest
    // download file name (".tmpdlcache" and a part number) still fits in
    // 255 bytes, at a character boundary, the extension kept; the same
    // when a marker [n] must be added.
    TempDir dir;
    Poco::File(dir.file("f")).createDirectories();
    const Poco::Path folder = Poco::Path::forDirectory(dir.file("f"));
    std::string title;
    for (int i = 0; i < 82; ++i)
        title += "\xE6\xBC\xA2";
    const std::string suffix = ".tmpdlcache.9999";
    auto check = [&](const std::string& name, const std::string& ending) {
        SCOPED_TRACE(name);
        EXPECT_LE(name.size() + suffix.size(), 255u);
        ASSERT_GT(name.size(), ending.size());
        EXPECT_EQ(name.substr(name.size() - ending.size()), ending);
        const std::string stem = name.substr(0, name.size() - ending.size());
        EXPECT_EQ(stem.size() % 3, 0u);
        EXPECT_GT(stem.size(), 200u);
        EXPECT_EQ(title.compare(0, stem.size(), stem), 0);
    };
    const std::string first = YEX::getUniqueFileName(folder, Poco::Path(title + ".zip")).toString();
    check(first, ".zip");
    QeraTest::writeFile(dir.file("f/" + first + ".dlcache"), "x");
    const std::string second = YEX::getUniqueFileName(folder, Poco::Path(title + ".zip")).toString();
    check(second, ".[1].zip");
    // A short name is left as it is.
    EXPECT_EQ(YEX::getUniqueFileName(folder, Poco::Path("short.zip")).toString(), "short.zip");
}

TEST(DownloadManager, IdsWithAndWithoutTheSuffix) {
    struct Case {
        const char* id;
        const char* base;
    };
    const Case cases[] = {{"123-00", "123"}, {"123-00-00", "123-00"}, {"12", "12"}, {"-00", ""}, {"123-01", "123-01"}};
    for (const Case& c : cases)
        EXPECT_EQ(DownloadManager::getBaseContentId(c.id), c.base) << c.id;

    TempDir dir;
    auto m = makeManager(dir);
    Download* d = m->requestDownload("http://host.test/a.zip", "123-00", "", false);
    Download* e = m->requestDownload("http://host.test/b.zip", "12", "", false);
    EXPECT_EQ(m->findDownloadById("123", true), d);
    EXPECT_EQ(m->findDownloadById("123", false), nullptr);
    EXPECT_EQ(m->findDownloadById("123-00", false), d);
    EXPECT_EQ(m->findDownloadById("12", true), e);
    EXPECT_EQ(m->findDownloadById("none", true), nullptr);
}

TEST(DownloadManager, NetworkTypeChangesSuspendAndResumeOnlyWhatTheNetworkSuspended) {
    ThreeRunningDownloads run;
    ASSERT_TRUE(run.start());
    auto& m = run.m;
    auto& ds = run.ds;
    YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
    ds[2]->suspend(true);
    // The percentages only grow while the two run: the average lies
    // between the ones read before and after.
    const int before = (ds[0]->progress() + ds[1]->progress()) / 2;
    YEX::DownloadManagerStats stats = m->getStats();
    const int after = (ds[0]->progress() + ds[1]->progress()) / 2;
    EXPECT_EQ(stats.count, 2);
    EXPECT_GE(stats.percentage, before);
    EXPECT_LE(stats.percentage, after);
    EXPECT_GE(stats.rate, 0);

    settings.setNetworkType(YEX::NetworkSettings::NETWORK_OFFLINE);
    for (Download* d : ds) {
        EXPECT_EQ(d->status(), Download::STATUS_SUSPENDED);
    }
    EXPECT_FALSE(ds[0]->isManuallySuspended());
    EXPECT_TRUE(ds[2]->isManuallySuspended());
    EXPECT_EQ(m->getStats().count, 0);

    const Poco::UInt64 bytes0 = ds[0]->bytesDone();
    const Poco::UInt64 bytes1 = ds[1]->bytesDone();
    // The suspended one has written its last block once its worker waits.
    ASSERT_TRUE(waitUntil([&] { return ds[2]->isWaitingForResume(); }));
    const Poco::UInt64 bytes2 = ds[2]->bytesDone();
    settings.setNetworkType(YEX::NetworkSettings::NETWORK_ONLINE);
    EXPECT_TRUE(waitForStatus(*ds[0], Download::STATUS_DOWNLOADING));
    EXPECT_TRUE(waitForStatus(*ds[1], Download::STATUS_DOWNLOADING));
    // The network resumed the other two in the same walk; while they
    // receive data, the one the user suspended receives none.
    EXPECT_TRUE(waitUntil([&] { return ds[0]->bytesDone() > bytes0 && ds[1]->bytesDone() > bytes1; }));
    EXPECT_EQ(ds[2]->status(), Download::STATUS_SUSPENDED);
    EXPECT_EQ(ds[2]->bytesDone(), bytes2);

    // A mobile network without permission counts as offline.
    settings.setNetworkType(YEX::NetworkSettings::NETWORK_ONLINE_MOBILE);
    EXPECT_EQ(ds[0]->status(), Download::STATUS_SUSPENDED);
    settings.setNetworkType(YEX::NetworkSettings::NETWORK_ONLINE);
    EXPECT_TRUE(waitForStatus(*ds[0], Download::STATUS_DOWNLOADING));
}

TEST(DownloadManager, RemovalNeverDeadlocksWithTheDownloadsOwnHandlers) {
    ServedPackage served(ServedPackage::storedEntry(4 * C));
    const TempDir& dir = served.dir;
    FaultyRangeServer& server = *served.server;
    server.setRate(512 * 1024);
    auto m = makeManager(dir);

    // A handler on the worker that needs the manager's lock while another
    // thread removes the download.
    {
        Download* d = m->requestDownload(server.url(), "1", "", false);
        Poco::Event inHandler;
        DownloadTest::EventHook<const Download::Status> hook(d->statusChanged, [&](const Download::Status& s) {
            if (s == Download::STATUS_DOWNLOADING) {
                inHandler.set();
                // Once the removal has taken the download off the list, it
                // deletes it, which waits for this handler.
                waitUntil([&] { return m->count() == 0; });
                m->getStats();
            }
        });
        d->init();
        d->resume();
        ASSERT_TRUE(inHandler.tryWait(QeraTest::HANG_GUARD_MS));
        auto removal = std::async(std::launch::async, [&] { m->remove(d); });
        ASSERT_EQ(removal.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)), std::future_status::ready) << "remove deadlocked";
        hook.forget();
        EXPECT_EQ(m->count(), 0);
    }
    // A handler that removes its own download on the worker: deleted later,
    // from another thread.
    {
        Download* d = m->requestDownload(server.url(), "2", "", false);
        Poco::Event removed;
        DownloadTest::EventHook<const Download::Status> hook(d->statusChanged, [&](const Download::Status& s) {
            if (s == Download::STATUS_DOWNLOADING) {
                m->remove(d);
                removed.set();
            }
        });
        d->init();
        d->resume();
        ASSERT_TRUE(removed.tryWait(QeraTest::HANG_GUARD_MS));
        EXPECT_EQ(m->count(), 0);
        hook.forget();
        // The next request, from another thread, disposes of it.
        auto next = std::async(std::launch::async, [&] { return m->requestDownload(server.url(), "3", "", false); });
        ASSERT_EQ(next.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)), std::future_status::ready);
        EXPECT_EQ(m->count(), 1);
        m->remove(0);
    }
    // A handler that removes its download while cancel() raises the failure
    // on the caller's thread: deleted once cancel() has returned.
    {
        // Held after its first chunk: still running when cancel() comes,
        // however loaded the machine.
        server.setRate(0);
        server.hold(C);
        Download* d = m->requestDownload(server.url(), "4", "", false);
        d->init();
        d->resume();
        ASSERT_TRUE(waitUntil([&] { return d->bytesDone() > 0; }));
        std::unique_ptr<DownloadTest::EventHook<const Download::Status>> hook(
            new DownloadTest::EventHook<const Download::Status>(d->statusChanged, [&](const Download::Status& s) {
                if (s == Download::STATUS_FAILED)
                    m->remove(d);
            }));
        hook->forget();
        d->cancel();
        EXPECT_EQ(m->count(), 0);
        m->requestDownload(server.url(), "5", "", false); // disposes of it
    }
}

TEST(DownloadManager, RemovedDownloadKeepsItsNameUntilItIsDeleted) {
    // A handler on the worker of a download that is setting itself up
    // removes it and asks for another of the same file name: the removed
    // one is deleted later and still owns its files until then.
    ServedPackage served(ServedPackage::storedEntry(2 * C));
    const TempDir& dir = served.dir;
    FaultyRangeServer& server = *served.server;
    auto m = makeManager(dir);
    Download* old = m->requestDownload(server.url(), "1", "pkg.zip", false);
    const std::string oldName = old->baseName();
    Download* replacement = nullptr;
    Poco::Event done;
    std::atomic<bool> once{false};
    std::unique_ptr<DownloadTest::EventHook<const Download::Status>> hook(
        new DownloadTest::EventHook<const Download::Status>(old->statusChanged, [&](const Download::Status& s) {
            if (s != Download::STATUS_INITIALIZING || once.exchange(true))
                return;
            m->remove(old);
            replacement = m->requestDownload(server.url(), "2", "pkg.zip", false);
            done.set();
        }));
    hook->forget();
    old->resume(); // the worker calls init() itself
    ASSERT_TRUE(done.tryWait(QeraTest::HANG_GUARD_MS));
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement->baseName(), oldName);
    EXPECT_EQ(replacement->baseName(), folderOf(dir) + "pkg.[1].zip");

    // The new one downloads into its own files; the old one, cancelled and
    // deleted later, takes only its own with it.
    replacement->init();
    replacement->resume();
    ASSERT_TRUE(waitForStatus(*replacement, Download::STATUS_COMPLETED)) << replacement->errorText();
    old->cancel();
    m->requestDownload(server.url(), "3", "other.zip", false); // from this thread: deletes the old one
    EXPECT_FALSE(Poco::File(oldName + ".dlcache").exists());
    EXPECT_TRUE(Poco::File(replacement->dataFileName()).exists());
    EXPECT_EQ(replacement->status(), Download::STATUS_COMPLETED);
}

TEST(DownloadManager, HandlersMayRemoveAndRequestDownloadsDuringANetworkChange) {
    ThreeRunningDownloads run;
    ASSERT_TRUE(run.start());
    auto& m = run.m;
    auto& ds = run.ds;
    YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
    const std::string removedName = ds[1]->baseName();
    // The first suspension removes its own download and the next one, and
    // adds enough downloads to move the list in memory.
    std::vector<Download*> added;
    std::unique_ptr<DownloadTest::EventHook<const Download::Status>> hook(
        new DownloadTest::EventHook<const Download::Status>(ds[0]->statusChanged, [&](const Download::Status& s) {
            if (s != Download::STATUS_SUSPENDED || !added.empty())
                return;
            m->remove(ds[0]);
            m->remove(ds[1]);
            for (int i = 0; i < 8; ++i)
                added.push_back(m->requestDownload(run.package.server->url(), "new" + std::to_string(i), "", false));
        }));
    hook->forget();
    settings.setNetworkType(YEX::NetworkSettings::NETWORK_OFFLINE);
    ASSERT_EQ(added.size(), 8u);
    EXPECT_EQ(m->count(), 9);
    EXPECT_EQ(m->download(0), ds[2]);
    EXPECT_EQ(ds[2]->status(), Download::STATUS_SUSPENDED);
    EXPECT_FALSE(ds[2]->isManuallySuspended());
    for (Download* d : added)
        EXPECT_EQ(d->status(), Download::STATUS_SUSPENDED);
    // The removed downloads were deleted after the walk and left their
    // chunk tables behind (unfinished, not failed).
    EXPECT_TRUE(Poco::File(removedName + ".dlcache").exists());
    settings.setNetworkType(YEX::NetworkSettings::NETWORK_ONLINE);
    EXPECT_TRUE(waitForStatus(*ds[2], Download::STATUS_DOWNLOADING));
}

TEST(DownloadManager, DestructionSettlesTheFilesOfEveryDownload) {
    ServedPackage served(ServedPackage::storedEntry(8 * C));
    const TempDir& dir = served.dir;
    FaultyRangeServer& server = *served.server;
    // No download can end before the manager goes.
    server.hold(4 * C);
    const std::string f = folderOf(dir);
    {
        auto m = makeManager(dir);
        Download* kept = m->requestDownload(server.url(), "1", "kept.zip", false);
        Download* temp = m->requestDownload(server.url(), "2", "temp.zip", true);
        Download* failed = m->requestDownload(server.url(), "3", "failed.zip", false);
        for (Download* d : {kept, temp, failed}) {
            d->init();
            d->resume();
        }
        ASSERT_TRUE(waitUntil([&] { return kept->bytesDone() >= C && temp->bytesDone() >= C; }));
        failed->cancel();
    }
    EXPECT_TRUE(Poco::File(f + "kept.zip.dlcache").exists());
    EXPECT_FALSE(Poco::File(f + "temp.zip.tmpdlcache").exists());
    EXPECT_FALSE(Poco::File(f + "failed.zip.dlcache").exists());
    auto info = DownloadTest::readInfo(dir.path(), f + "kept.zip.dlcache");
    EXPECT_GE(info->getArray("filled")->size(), 1u);
    EXPECT_TRUE(info->getValue<bool>("crc_ok"));
}
