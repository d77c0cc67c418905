// Preparing an item access on its own thread: the status sequences of
// complete items of every type and of downloads (seeded from resume files
// and served at fixed rates by the fault-injecting range server, and plainly
// by nginx), holds at registered statuses with resume, cancel and deletion
// at each of them and during the wait for a transfer rate, the streaming
// thresholds, the usage time and the playback order of chapters.
#include "support/LibraryFixture.h"
#include "support/NginxServer.h"
#include "support/PackageFixtures.h"
#include "support/PreparationRecorder.h"
#include "support/SeededDownload.h"
#include "support/ServiceLibrary.h"
#include "support/SilentServer.h"

#include "fakes/FaultyRangeServer.h"

#include "library/UserData.h"
#include "library/WebCache.h"
#include "library/database/Preferences.h"
#include "library/item/ContentChapter.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "net/ContentHelperSOAP.h"
#include "net/Download.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentItemData;
using YEX::Download;

namespace {

typedef ContentItemData D;

const Statuses COMPLETE = {D::STATUS_STARTED, D::STATUS_PREPARING_DATA, D::STATUS_READY};
const Statuses STREAMING = {D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED, D::STATUS_PREPARING_DATA, D::STATUS_READY};
const Statuses TOO_SLOW = {D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED, D::STATUS_PREPARING_DATA, D::STATUS_TOO_SLOW,
                           D::STATUS_READY};

// The statuses of a full sequence up to the given one, that one included.
Statuses upTo(const Statuses& all, D::Status last) {
    Statuses result;
    for (D::Status s : all) {
        result.push_back(s);
        if (s == last)
            break;
    }
    return result;
}

Entries htmlPackage() {
    return {{"VellPackage.xml", packageXml("1")}, {"CONTENT/index.html", "<html><body>pages</body></html>"}};
}

// Prepares and waits for the end; the statuses announced.
Statuses prepareToEnd(ContentItemData& access) {
    PreparationRecorder recorder(access);
    access.prepare();
    EXPECT_TRUE(recorder.waitForEnd());
    return recorder.statuses();
}

} // namespace

TEST(ContentItemDataTest, CompleteItemsOfEveryTypeGoStraightToReady) {
    ActiveManager lib;
    const std::string work = lib.dir.file("work");
    const std::string guide =
        contentXml("utf-8", "Guide", "", "", "", "<data identifier=\"PresentationFileName\">Guide.PDF</data>");
    struct Case {
        std::string name;
        Entries entries; // empty: an EPUB book
        ContentItem::ContentType preset;
        D::AccessType access;
        ContentItem::ContentType type;
        D::PresentationKind kind;
        std::string dataFileName;
        D::AccessType accessAfter;
    };
    const std::vector<Case> cases = {
        {"movie", {{"Version.xml", versionXml("QT", "AAC")}}, ContentItem::CT_UNKNOWN, D::ACCESS_PLAY,
         ContentItem::CT_MOVIE, D::PRESENTATION_VIDEO, "", D::ACCESS_PLAY},
        {"dvd", {{"Version.xml", versionXml("MPEG2", "AC3")}}, ContentItem::CT_UNKNOWN, D::ACCESS_PLAY,
         ContentItem::CT_DVD, D::PRESENTATION_VIDEO, "", D::ACCESS_PLAY},
        {"vr", {{"Version.xml", versionXml("QT", "AAC")}}, ContentItem::CT_VR, D::ACCESS_PLAY, ContentItem::CT_VR,
         D::PRESENTATION_VR, "", D::ACCESS_PLAY},
        {"audio", {{"VellAudio.xml", audioXml("1")}}, ContentItem::CT_UNKNOWN, D::ACCESS_PLAY,
         ContentItem::CT_AUDIO_COLLECTION, D::PRESENTATION_AUDIO, "", D::ACCESS_PLAY},
        {"pages", htmlPackage(), ContentItem::CT_UNKNOWN, D::ACCESS_PLAY, ContentItem::CT_PACKAGE,
         D::PRESENTATION_HTML, "", D::ACCESS_PLAY},
        // The start file's extension counts in any letter case.
        {"guide",
         {{"VellPackage.xml", packageXml("1")}, {"INFO/content.xml", guide}, {"CONTENT/Guide.PDF", "%PDF-1.4"}},
         ContentItem::CT_UNKNOWN, D::ACCESS_PLAY, ContentItem::CT_PACKAGE, D::PRESENTATION_PDF, "CONTENT/Guide.PDF",
         D::ACCESS_PLAY},
        {"book", {}, ContentItem::CT_UNKNOWN, D::ACCESS_PLAY, ContentItem::CT_EPUB, D::PRESENTATION_EPUB, "",
         D::ACCESS_PLAY},
        // Playing software means exporting it.
        {"tool", {{"readme.txt", "run me"}}, ContentItem::CT_UNKNOWN, D::ACCESS_PLAY, ContentItem::CT_SOFTWARE,
         D::PRESENTATION_NONE, "", D::ACCESS_EXPORT},
        {"movie-download", {{"Version.xml", versionXml("QT", "AAC")}}, ContentItem::CT_UNKNOWN, D::ACCESS_DOWNLOAD,
         ContentItem::CT_MOVIE, D::PRESENTATION_VIDEO, "", D::ACCESS_DOWNLOAD},
        {"tool-burn", {{"readme.txt", "run me"}}, ContentItem::CT_UNKNOWN, D::ACCESS_BURN, ContentItem::CT_SOFTWARE,
         D::PRESENTATION_NONE, "", D::ACCESS_BURN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = lib.dir.file(c.name + ".zip");
        if (c.entries.empty())
            epubBook(work, file);
        else
            pythonZip(work, file, c.entries);
        ContentItem* item = addLocalItem(lib.manager, file, c.preset);
        ASSERT_NE(item->getId(), 0u);

        ContentItemData access(item, c.access);
        PreparationRecorder recorder(access);
        access.prepare();
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_EQ(recorder.statuses(), COMPLETE);
        EXPECT_EQ(recorder.threadNames(), std::vector<std::string>(3, "Item Prepare"));
        EXPECT_EQ(access.getStatus(), D::STATUS_READY);
        EXPECT_EQ(access.getProgress(), -1);
        EXPECT_EQ(item->getContentType(), c.type);
        EXPECT_EQ(access.getPresentationKind(), c.kind);
        EXPECT_EQ(access.getDataFileName(), c.dataFileName);
        EXPECT_EQ(access.getAccessType(), c.accessAfter);
        EXPECT_EQ(access.getErrorText(), "");
        // The access was recorded in the item's row.
        EXPECT_NE(query(lib.database, "SELECT LastAccessDate FROM Items WHERE id=" + std::to_string(item->getId())),
                  "0");
    }
}

TEST(ContentItemDataTest, FailuresEndWithTheErrorText) {
    ActiveManager lib;
    // A file that is no package at all, and a local item whose file is gone.
    const std::string junk = lib.dir.file("junk.zip");
    writeFile(junk, std::string(3000, 'j'));
    ContentItem* broken = new ContentItem(&lib.manager, fileURI(junk), ContentItem::CT_PACKAGE, false);
    lib.manager.addItem(broken, false);
    ContentItemData access(broken, D::ACCESS_PLAY);
    EXPECT_EQ(prepareToEnd(access), Statuses({D::STATUS_FAILED}));
    EXPECT_EQ(access.getErrorText(), "Invalid Zip Archive");
    EXPECT_EQ(access.getProgress(), -1);

    // A second run of the same access, after the file has become a package.
    pythonZip(lib.dir.file("work"), junk, htmlPackage());
    EXPECT_EQ(prepareToEnd(access), COMPLETE);
    EXPECT_EQ(access.getPresentationKind(), D::PRESENTATION_HTML);
}

TEST(ContentItemDataTest, APreparationThatRunsRefusesASecondStartAndRunsAgainOnceEnded) {
    ActiveManager lib;
    const std::string file = lib.dir.file("pages.zip");
    pythonZip(lib.dir.file("work"), file, htmlPackage());
    ContentItem* item = addLocalItem(lib.manager, file);
    ContentItemData access(item, D::ACCESS_PLAY);
    access.addAutoPauseStatus(D::STATUS_PREPARING_DATA);
    // A status handler that starts the access again is refused at once
    // (it would wait for its own thread).
    std::vector<std::string> refusals;
    DownloadTest::EventHook<const D::Status> hook(access.statusChanged, [&](const D::Status& s) {
        if (s != D::STATUS_STARTED)
            return;
        try {
            access.prepare();
        } catch (const Poco::SystemException& e) {
            refusals.push_back(e.message());
        }
    });
    PreparationRecorder recorder(access);
    access.prepare();
    ASSERT_TRUE(recorder.waitFor(D::STATUS_PREPARING_DATA));
    EXPECT_EQ(refusals, std::vector<std::string>({"thread already running"}));
    EXPECT_THROW(access.prepare(), Poco::SystemException);
    access.resumePrepare();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(waitUntil([&] { return !access.isPreparing(); }));
    // A held status holds again in the second run.
    access.prepare();
    ASSERT_TRUE(waitUntil([&] { return recorder.statuses().size() == 5; }));
    EXPECT_EQ(access.getStatus(), D::STATUS_PREPARING_DATA);
    // Cancelled, and started again right after the end was announced: a
    // cancelled access stays cancelled.
    access.cancelPrepare();
    ASSERT_TRUE(waitUntil([&] { return recorder.statuses().size() == 6; }));
    access.prepare();
    ASSERT_TRUE(waitUntil([&] { return recorder.statuses().size() == 7; }));
    EXPECT_EQ(recorder.statuses(),
              Statuses({D::STATUS_STARTED, D::STATUS_PREPARING_DATA, D::STATUS_READY, D::STATUS_STARTED,
                        D::STATUS_PREPARING_DATA, D::STATUS_CANCELLED, D::STATUS_CANCELLED}));
}

// One download, too slow for an HTML package, prepared again and again:
// held at each status that can hold, then resumed, cancelled or deleted.
// A deleted access has announced its end before the deletion returns (its
// thread was joined); under AddressSanitizer any step that ran on the
// deleted access would be reported.
TEST(ContentItemDataTest, HeldAtEachRegisteredStatusUntilResumedCancelledOrDeleted) {
    ActiveManager lib;
    SeededDownload seeded(lib.manager, "held.zip", htmlPackage(), 8 * 1024 * 1024, 64 * 1024, quickRateTiming());
    enum Action { RESUME, CANCEL, DELETE };
    const char* const actionNames[] = {"resume", "cancel", "delete"};
    for (D::Status held : TOO_SLOW) {
        for (Action action : {RESUME, CANCEL, DELETE}) {
            SCOPED_TRACE(std::string(YEX::statusName(held)) + " " + actionNames[action]);
            std::unique_ptr<ContentItemData> access(new ContentItemData(seeded.item.get(), D::ACCESS_PLAY));
            access->addAutoPauseStatus(held);
            PreparationRecorder recorder(*access);
            access->prepare();
            ASSERT_TRUE(recorder.waitFor(held));
            EXPECT_EQ(recorder.statuses(), upTo(TOO_SLOW, held));
            EXPECT_EQ(access->getStatus(), held);

            Statuses expected = upTo(TOO_SLOW, held);
            if (action == RESUME) {
                access->resumePrepare();
                expected = TOO_SLOW;
                ASSERT_TRUE(recorder.waitForEnd());
            } else if (action == CANCEL) {
                access->cancelPrepare();
                expected.push_back(D::STATUS_CANCELLED);
                ASSERT_TRUE(recorder.waitFor(D::STATUS_CANCELLED));
                EXPECT_EQ(access->getErrorText(), "");
            } else {
                access.reset();
                recorder.forget();
                expected.push_back(D::STATUS_CANCELLED);
            }
            EXPECT_EQ(recorder.statuses(), expected);
        }
    }
    EXPECT_EQ(seeded.download->status(), Download::STATUS_DOWNLOADING);
}

// No transfer rate comes (the first measuring window opens only after ten
// minutes): a cancel or a deletion during the wait ends the preparation at
// once, without the status it would have held at.
TEST(ContentItemDataTest, CancelDuringTheWaitForATransferRateEndsWithoutHolding) {
    ActiveManager lib;
    Download::Timing noRate;
    noRate.rateStartDelayMs = 600000;
    SeededDownload seeded(lib.manager, "wait.zip", htmlPackage(), 4 * 1024 * 1024, 64 * 1024, noRate);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "delete");
        std::unique_ptr<ContentItemData> access(new ContentItemData(seeded.item.get(), D::ACCESS_PLAY));
        access->addAutoPauseStatus(D::STATUS_TOO_SLOW);
        access->addAutoPauseStatus(D::STATUS_READY);
        PreparationRecorder recorder(*access);
        access->prepare();
        // The wait has begun once the progress is no longer unknown.
        ASSERT_TRUE(waitUntil([&] {
            return access->getStatus() == D::STATUS_PREPARING_DATA && access->getProgress() >= 0;
        }));
        EXPECT_EQ(seeded.download->transferRate(), 0);
        if (cancel) {
            access->cancelPrepare();
            ASSERT_TRUE(recorder.waitForEnd());
            EXPECT_EQ(access->getStatus(), D::STATUS_CANCELLED);
        } else {
            access.reset();
            recorder.forget();
        }
        EXPECT_EQ(recorder.statuses(), Statuses({D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED,
                                                 D::STATUS_PREPARING_DATA, D::STATUS_CANCELLED}));
    }
}

// An HTML package whose cover lies on a server that accepts and never
// answers: deleting the access while the cover is asked for shuts the
// request down and returns while the server still holds the connection
// open. The time-outs lie beyond the test's life, so only the deletion can
// have ended the request.
TEST(ContentItemDataTest, DeletionDuringAStalledRequestShutsItDownInsteadOfWaiting) {
    SilentServer server;
    FarTimeouts timeouts;
    ActiveManager lib;
    const std::string file = lib.dir.file("pages.zip");
    pythonZip(lib.dir.file("work"), file, htmlPackage());
    ContentItem* item = addLocalItem(lib.manager, file);
    item->setThumbURL(server.url("/cover.png"));
    std::unique_ptr<ContentItemData> access(new ContentItemData(item, D::ACCESS_PLAY));
    PreparationRecorder recorder(*access);
    access->prepare();
    ASSERT_TRUE(server.waitForConnections(1));

    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        access.reset();
        deleted = true;
    });
    const bool returned = waitUntil([&] { return deleted.load(); });
    const bool held = !server.released();
    if (!returned)
        server.release(); // an answer at last: a deletion that waits for it ends
    deleter.join();
    recorder.forget();
    EXPECT_TRUE(returned) << "the deletion waited for the stalled server";
    EXPECT_TRUE(held);
    EXPECT_TRUE(server.clientEnded(0));
    EXPECT_EQ(recorder.statuses(), Statuses({D::STATUS_CANCELLED}));
    EXPECT_EQ(server.connections(), 1u);
}

// A preparation reading the package through a download that the network
// monitor suspended waits for data that does not come; a cancel wakes the
// read, the preparation ends cancelled and the access can be deleted. The
// download itself stays suspended.
TEST(ContentItemDataTest, CancelWakesAReadThroughASuspendedDownload) {
    TempDir web;
    Entries entries = htmlPackage();
    entries.push_back({"CONTENT/filler.txt", std::string(3 * 1024 * 1024, 'f')});
    pythonZip(web.file("work"), web.file("pages.zip"), entries, false);
    ActiveManager lib;
    // Goes before the manager, whose threads it shares.
    FaultyRangeServer server(web.file("pages.zip"));
    server.setRate(1024);
    ContentItem* item = lib.manager.requestItemForURL(YEX::URI(server.url()), "slow-1", "", false, true);
    ASSERT_NE(item, nullptr);
    Download* download = item->getDownload();
    ASSERT_NE(download, nullptr);
    std::atomic<bool> reading{false};
    DownloadTest::EventHook<const int> hook(download->waitProgress, [&](const int& progress) {
        if (progress == 0)
            reading = true;
    });
    std::unique_ptr<ContentItemData> access(new ContentItemData(item, D::ACCESS_PLAY));
    PreparationRecorder recorder(*access);
    access->prepare();
    ASSERT_TRUE(waitUntil([&] { return reading.load(); }));
    download->suspend(false); // as the network monitor does when the network goes
    EXPECT_EQ(download->status(), Download::STATUS_SUSPENDED);

    access->cancelPrepare();
    const bool ended = recorder.waitFor(D::STATUS_CANCELLED);
    if (!ended) {
        // The data at last, so that the preparation can end.
        server.setRate(0);
        download->resume();
    }
    EXPECT_TRUE(ended) << "the read through the suspended download was not woken";
    access.reset();
    recorder.forget();
    EXPECT_EQ(recorder.statuses(), Statuses({D::STATUS_INIT_DOWNLOAD, D::STATUS_CANCELLED}));
    if (ended)
        EXPECT_EQ(download->status(), Download::STATUS_SUSPENDED);
}

// Downloads served below and above the streaming threshold of their
// content type; the rate compared is the download's own once known.
// It takes real time, and must: the rate is measured by the download over
// its own window while a local server sends at the case's rate, and the
// package's markers that decide the threshold come through the download at
// that rate too (the rate's timing is already the short one of the tests,
// quickRateTiming).
TEST(ContentItemDataTest, DownloadsBelowTheStreamingThresholdAreTooSlow) {
    ActiveManager lib;
    struct Case {
        std::string name;
        Entries markers;
        int threshold; // KiB/s
        Poco::UInt64 rate; // KiB/s served
        bool tooSlow;
    };
    const Entries movie = {{"Version.xml", versionXml("QT", "AAC")}};
    const Entries audio = {{"VellAudio.xml", audioXml("1")}};
    const std::vector<Case> cases = {
        {"movie-slow", movie, 750, 250, true},  {"movie-fast", movie, 750, 3000, false},
        {"pages-slow", htmlPackage(), 300, 100, true}, {"pages-fast", htmlPackage(), 300, 1200, false},
        {"audio-slow", audio, 50, 16, true},    {"audio-fast", audio, 50, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Enough for the download to run well past its first rate.
        const Poco::UInt64 payload = std::max<Poco::UInt64>(c.rate * 1024 * 10, 2 * 1024 * 1024);
        SeededDownload seeded(lib.manager, c.name + ".zip", c.markers, payload, c.rate * 1024, quickRateTiming());
        ContentItemData access(seeded.item.get(), D::ACCESS_PLAY);
        // The rate the preparation saw, at its last status.
        std::vector<int> rates;
        DownloadTest::EventHook<const D::Status> hook(access.statusChanged, [&](const D::Status&) {
            rates.push_back(seeded.download->transferRate());
        });
        const Statuses statuses = prepareToEnd(access);
        EXPECT_EQ(statuses, c.tooSlow ? TOO_SLOW : STREAMING);
        ASSERT_FALSE(rates.empty());
        EXPECT_GT(rates.back(), 0);
        if (c.tooSlow)
            EXPECT_LT(rates.back(), c.threshold);
        else
            EXPECT_GE(rates.back(), c.threshold);
        EXPECT_EQ(seeded.download->status(), Download::STATUS_DOWNLOADING);
        EXPECT_EQ(access.getProgress(), -1);
    }
}

// The plain case against a real HTTP server: a package fetched from nginx
// while it is prepared for playing.
TEST(ContentItemDataTest, PlayingAPackageDownloadedFromNginx) {
    if (!NginxServer::available())
        GTEST_SKIP() << "nginx is not installed";
    TempDir web;
    Poco::File(web.file("www")).createDirectories();
    Entries entries = htmlPackage();
    entries.push_back({"CONTENT/filler.txt", std::string(3 * 1024 * 1024, 'f')});
    pythonZip(web.file("work"), web.file("www/pages.zip"), entries, false);
    NginxServer nginx(web.path(), NginxServer::Options());

    ActiveManager lib;
    ContentItem* item = lib.manager.requestItemForURL(YEX::URI(nginx.url("/pages.zip")), "web-1", "", false, true);
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isComplete());
    ContentItemData access(item, D::ACCESS_PLAY);
    EXPECT_EQ(prepareToEnd(access), STREAMING);
    EXPECT_EQ(item->getContentType(), ContentItem::CT_PACKAGE);
    EXPECT_EQ(access.getPresentationKind(), D::PRESENTATION_HTML);
    ASSERT_TRUE(waitUntil([&] { return item->isComplete(); }));
    const std::vector<NginxLogEntry> log = nginx.log(1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front()["range"], "bytes=0-1");
}

// The cover is in the web cache once the item is prepared; a cover that
// cannot be had does not stop the preparation.
TEST(ContentItemDataTest, TheCoverIsCachedOnTheWay) {
    ActiveManager lib;
    const std::string picture = "\x89PNG front";
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "missing");
        const std::string file = lib.dir.file(present ? "with.zip" : "without.zip");
        Entries entries = {{"Version.xml", versionXml("QT", "AAC")},
                           {"INFO/content.xml", contentXml("utf-8", "Film", "", "", "front.png")}};
        if (present)
            entries.push_back({"INFO/front.png", picture});
        pythonZip(lib.dir.file("work"), file, entries);
        ContentItem* item = addLocalItem(lib.manager, file);
        const std::string url = item->getImageURL(ContentItem::IMAGE_ORIGINAL);
        ASSERT_FALSE(url.empty());
        ASSERT_TRUE(lib.manager.webCache()->getCacheEntry(url).empty());
        ContentItemData access(item, D::ACCESS_PLAY);
        EXPECT_EQ(prepareToEnd(access), COMPLETE);
        const std::vector<unsigned char> cached = lib.manager.webCache()->getCacheEntry(url);
        EXPECT_EQ(std::string(cached.begin(), cached.end()), present ? picture : "");
    }
}

// Titles of the account: the preparation brings the user data in step
// with the service before it goes on; an unreachable service ends it with
// the network error's description.
TEST(ContentItemDataTest, CloudTitlesSynchroniseUserDataAndNetworkFailuresAreDescribed) {
    if (!NginxServer::available())
        GTEST_SKIP() << "nginx is not installed";
    TempDir web;
    Poco::File(web.file("www")).createDirectories();
    pythonZip(web.file("work"), web.file("www/film.vellpackage"), htmlPackage(), false);
    const std::string cover = "\x89PNG cover of the film";
    writeFile(web.file("www/cover.png"), cover);
    NginxServer nginx(web.path(), NginxServer::Options());

    ServiceLibrary lib;
    lib.service.withState([&](QeraFake::ServiceState& s) {
        for (const char* id : {"11", "12"}) {
            QeraFake::TitleRecord record;
            record.longProjectId = std::string("lp-") + id;
            record.projectId = id;
            record.contentType = YEX::ContentHelperSOAP::ContentTypevellPackage;
            record.title = std::string("Film ") + id;
            record.serverXML = "<srv/>";
            record.pictureURL = nginx.url("/cover.png");
            s.titles.push_back(record.cloudTitle());
            s.downloads[id] = {nginx.url("/film.vellpackage"), YEX::ContentHelperSOAP::lutVellPackage};
        }
    });
    lib.signIn();
    ContentItem* first = lib.manager.findItemByID("lp-11");
    ContentItem* second = lib.manager.findItemByID("lp-12");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    lib.service.clearCalls();
    ContentItemData played(first, D::ACCESS_PLAY);
    EXPECT_EQ(prepareToEnd(played), STREAMING);
    EXPECT_EQ(lib.service.callsTo("GetDownloadURL").size(), 1u);
    EXPECT_EQ(lib.service.callsTo("SyncCloudData").size(), 1u);
    // The cover was fetched into the web cache on the way.
    const std::vector<unsigned char> cached = lib.manager.webCache()->getCacheEntry(nginx.url("/cover.png"));
    EXPECT_EQ(std::string(cached.begin(), cached.end()), cover);

    lib.service.close();
    ContentItemData failed(second, D::ACCESS_PLAY);
    EXPECT_EQ(prepareToEnd(failed), Statuses({D::STATUS_INIT_DOWNLOAD, D::STATUS_FAILED_DESCRIPTION}));
    EXPECT_EQ(failed.getErrorText().rfind("Connection refused", 0), 0u) << failed.getErrorText();
}

// A title of the account stored here plays while the service refuses the
// stored password: the user is asked once to renew it, and later accesses
// do not sign in again.
TEST(ContentItemDataTest, ALocalCopyPlaysWhileThePasswordIsRefused) {
    ServiceLibrary lib;
    lib.service.withState([](QeraFake::ServiceState& s) {
        QeraFake::TitleRecord record;
        record.longProjectId = "lp-11";
        record.projectId = "11";
        record.contentType = YEX::ContentHelperSOAP::ContentTypevellPackage;
        record.title = "Film";
        s.titles.push_back(record.cloudTitle());
    });
    lib.signIn();
    ContentItem* item = lib.manager.findItemByID("lp-11");
    ASSERT_NE(item, nullptr);
    const std::string file = lib.contentPath + "/film.vellpackage";
    pythonZip(lib.dir.file("work"), file, htmlPackage());
    item->setLocalFileName(file);
    item->setStorageStatus(ContentItem::SS_LOCAL);

    lib.service.withState([](QeraFake::ServiceState& s) { s.accounts[ServiceLibrary::EMAIL] = "changed"; });
    lib.service.clearCalls();
    lib.recorder.clear();
    lib.clock.advanceSeconds(300); // past the sign-in window
    for (int access = 1; access <= 2; ++access) {
        SCOPED_TRACE(access);
        ContentItemData played(item, D::ACCESS_PLAY);
        EXPECT_EQ(prepareToEnd(played), COMPLETE);
        EXPECT_EQ(lib.service.callsTo("Login").size(), 1u);
        EXPECT_EQ(lib.recorder.events("action:2:"), std::vector<std::string>{"action:2::"});
        EXPECT_TRUE(lib.service.callsTo("SyncCloudData").empty());
    }
}

// Time in use is added up over the periods in state USAGE_IN_USE and
// stored in whole seconds on deletion, unless usage data are disabled.
TEST(ContentItemDataTest, UsageTimeIsStoredOnDeletion) {
    ActiveManager lib;
    for (int disabled : {0, 1}) {
        SCOPED_TRACE(disabled);
        const std::string file = lib.dir.file("used" + std::to_string(disabled) + ".zip");
        pythonZip(lib.dir.file("work"), file, htmlPackage());
        ContentItem* item = addLocalItem(lib.manager, file);
        item->writeUserDataInt("UsageLength", 5);
        lib.manager.preferences()->write("DisableUsageData", disabled);

        std::unique_ptr<ContentItemData> access(new ContentItemData(item, D::ACCESS_PLAY));
        access->setUsageState(D::USAGE_IN_USE);
        ASSERT_TRUE(waitUntil([&] { return access->getUsageTime() >= 1000000; }));
        // Entering the state it is in does not restart the stopwatch.
        access->setUsageState(D::USAGE_IN_USE);
        EXPECT_GE(access->getUsageTime(), 1000000);
        access->setUsageState(D::USAGE_OPEN);
        const Poco::Int64 first = access->getUsageTime();
        access->setUsageState(D::USAGE_OPEN);
        EXPECT_EQ(access->getUsageTime(), first);
        access->setUsageState(D::USAGE_IN_USE);
        ASSERT_TRUE(waitUntil([&] { return access->getUsageTime() >= first + 1000000; }));
        access->setUsageState(D::USAGE_OPEN);
        const Poco::Int64 total = access->getUsageTime();
        access.reset();

        const int expected = disabled ? 5 : 5 + static_cast<int>(total / 1000000);
        EXPECT_GE(total / 1000000, 2);
        EXPECT_EQ(query(lib.database,
                        "SELECT Content FROM UserData WHERE Name='" + item->buildUserDataId("UsageLength") + "'"),
                  std::to_string(expected));
    }
}

TEST(ContentItemDataTest, NextChapterInOrder) {
    ActiveManager lib;
    ContentItem item(&lib.manager, YEX::URI(), ContentItem::CT_AUDIO_COLLECTION, false);
    struct Case {
        int chapters;
        bool repeat;
        int current;
        int next;
    };
    const std::vector<Case> cases = {
        {3, false, -1, 0}, {3, false, 0, 1}, {3, false, 1, 2}, {3, false, 2, -1},
        {3, true, 2, 0},   {3, true, -1, 0}, {0, false, -1, -1}, {3, false, -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chapters) + (c.repeat ? " repeat " : " once ") + std::to_string(c.current));
        item.getChapters().clear();
        for (int i = 0; i < c.chapters; ++i)
            item.getChapters().add(new YEX::ContentChapter(&item, "c" + std::to_string(i), 10));
        ContentItemData access(&item, D::ACCESS_PLAY);
        access.setPlaybackRepeat(c.repeat);
        EXPECT_EQ(access.getNextPlaybackChapter(c.current), c.next);
    }
}

TEST(ContentItemDataTest, ShuffledChaptersComeOnceEachPerRound) {
    ActiveManager lib;
    ContentItem item(&lib.manager, YEX::URI(), ContentItem::CT_AUDIO_COLLECTION, false);
    const int n = 7;
    for (int i = 0; i < n; ++i)
        item.getChapters().add(new YEX::ContentChapter(&item, "c" + std::to_string(i), 10));
    const std::set<int> all = {0, 1, 2, 3, 4, 5, 6};
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat" : "once");
        ContentItemData access(&item, D::ACCESS_PLAY);
        access.setPlaybackShuffle(true);
        access.setPlaybackRepeat(repeat);
        std::multiset<int> played;
        int current = -1;
        for (int i = 0; i < n; ++i) {
            current = access.getNextPlaybackChapter(current);
            played.insert(current);
        }
        EXPECT_EQ(std::set<int>(played.begin(), played.end()), all);
        EXPECT_EQ(played.size(), all.size());
        const int after = access.getNextPlaybackChapter(current);
        if (!repeat) {
            EXPECT_EQ(after, -1);
        } else {
            // A new round, again with every chapter once.
            std::set<int> round = {after};
            current = after;
            for (int i = 1; i < n; ++i) {
                current = access.getNextPlaybackChapter(current);
                EXPECT_EQ(round.count(current), 0u) << current;
                round.insert(current);
            }
            EXPECT_EQ(round, all);
        }
        // Switching shuffle off plays in order again.
        access.setPlaybackShuffle(false);
        EXPECT_EQ(access.getNextPlaybackChapter(3), 4);
    }
}

// The switches are the player's user data; a music collection takes them
// up when it is prepared, an audio book does not.
TEST(ContentItemDataTest, ShuffleAndRepeatAreKeptForMusic) {
    ActiveManager lib;
    const std::string work = lib.dir.file("work");
    const std::string music = lib.dir.file("music.zip");
    const std::string book = lib.dir.file("book.zip");
    pythonZip(work, music,
              {{"VellAudio.xml", audioXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "Album", "", "", "", "<data identifier=\"IsMusic\">1</data>")}});
    pythonZip(work, book, {{"VellAudio.xml", audioXml("1")}});
    ContentItem* album = addLocalItem(lib.manager, music);
    ContentItem* story = addLocalItem(lib.manager, book);
    ASSERT_EQ(album->getMediaKind(), ContentItem::MK_MUSIC);
    {
        ContentItemData access(album, D::ACCESS_PLAY);
        access.setPlaybackShuffle(true);
        access.setPlaybackRepeat(false);
    }
    EXPECT_EQ(query(lib.database, "SELECT Name, Content FROM UserData WHERE Name LIKE '\\_\\_global/%' ESCAPE '\\' "
                                  "ORDER BY Name"),
              "__global/playRepeat|0\n__global/playShuffle|1");
    ContentItemData played(album, D::ACCESS_PLAY);
    EXPECT_EQ(prepareToEnd(played), COMPLETE);
    EXPECT_TRUE(played.getPlaybackShuffle());
    EXPECT_FALSE(played.getPlaybackRepeat());
    ContentItemData read(story, D::ACCESS_PLAY);
    EXPECT_EQ(prepareToEnd(read), COMPLETE);
    EXPECT_FALSE(read.getPlaybackShuffle());
}
