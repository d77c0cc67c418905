// Calls into a download from its own events on the worker thread: an
// item's handler that restarts the download (a fresh URL and init()) after
// the download was cancelled meanwhile, while the worker is in its transfer.
#include "support/DownloadTestHelpers.h"
#include "support/ServedPackage.h"

#include "fakes/FaultyRangeServer.h"
#include "net/Download.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using DownloadTest::C;
using DownloadTest::waitForStatus;
using QeraTest::FaultyRangeServer;
using YEX::Download;

namespace {

// The served package and a download of it.
struct ServedDownload {
    DownloadTest::ServedPackage package;
    std::unique_ptr<Download> d;

    ServedDownload(Poco::UInt64 size, Poco::UInt64 rate)
        : package(DownloadTest::ServedPackage::storedEntry(size, "big.bin"), rate) {}

    void create() { d = package.create("", "1"); }

    // False when the handler has not returned within the hang guard: the
    // worker is stuck inside init(), and neither it nor the server can be
    // shut down any more, so both are left as they are.
    bool handlerReturned(std::promise<void>& handlerDone) {
        if (handlerDone.get_future().wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)) == std::future_status::ready)
            return true;
        d.release();
        package.server.release();
        return false;
    }
};

} // namespace

TEST(DownloadReentry, InitFromAProgressHandlerAfterACancelReturns) {
    ServedDownload served(8 * C, 1024 * 1024);
    served.create();
    Download* d = served.d.get();

    std::promise<void> handlerDone;
    std::atomic<bool> once{false};
    DownloadTest::EventHook<const int> hook(d->progressChanged, [&](const int&) {
        if (d->status() != Download::STATUS_DOWNLOADING || once.exchange(true))
            return;
        // The user cancels while the handler waits for the service...
        d->cancel();
        // ...and the handler then starts the download again from a fresh URL.
        d->setURL(YEX::URI(served.package.server->url()));
        d->init();
        handlerDone.set_value();
    });
    d->init();
    d->resume();
    if (!served.handlerReturned(handlerDone)) {
        hook.forget();
        FAIL() << "init() on the worker thread never returned";
    }
    d->resume();
    EXPECT_TRUE(DownloadTest::waitSettled(*d));
    EXPECT_EQ(d->status(), Download::STATUS_COMPLETED) << d->errorText();
}

namespace {

int probesIn(const FaultyRangeServer& server) {
    int n = 0;
    for (const FaultyRangeServer::LoggedRequest& r : server.log()) {
        if (r.range == "bytes=0-1")
            ++n;
    }
    return n;
}

} // namespace

TEST(DownloadReentry, InitAfterACancelInAWorkerEventStartsAgainFromNothing) {
    // The item's sequence inside a handler on the worker, with the user's
    // cancel in between: suspend, a fresh URL, init() and at once resume().
    // Each event below is raised while the worker holds its transfer.
    struct Case {
        const char* what;
        bool onProgress;          // progressChanged; otherwise statusChanged with `status`
        Download::Status status;
        int failedRequests;       // data requests cut short before the handler runs
        Poco::UInt64 rate;        // bytes per second, 0 = unthrottled
    };
    const Case cases[] = {
        {"progress while data arrives", true, Download::STATUS_DOWNLOADING, 0, 1024 * 1024},
        {"progress while requests fail", true, Download::STATUS_DOWNLOADING, 3, 0},
        {"suspension after repeated failures", false, Download::STATUS_SUSPENDED, Download::MAX_FAILED_ATTEMPTS, 0},
        {"start of the verification", false, Download::STATUS_VERIFYING, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServedDownload served(3 * C, c.rate);
        FaultyRangeServer* server = served.package.server.get();
        if (c.failedRequests > 0) {
            FaultyRangeServer::Faults faults;
            faults.cutAfter = 1000;
            faults.faultyRequests = c.failedRequests;
            server->setFaults(faults);
        }
        served.create();
        Download* d = served.d.get();
        Download::Timing timing;
        timing.retryPauseMs = 10;
        d->setTiming(timing);

        std::promise<void> handlerDone;
        std::atomic<bool> once{false};
        std::atomic<int> statusAfterInit{-1};
        auto restart = [&] {
            if (!d->isWorkerThread() || once.exchange(true))
                return;
            d->cancel();
            d->suspend(false);
            d->setURL(YEX::URI(server->url()));
            d->init();
            statusAfterInit = d->status();
            d->resume();
            handlerDone.set_value();
        };
        DownloadTest::EventHook<const int> progressHook(d->progressChanged, [&](const int&) {
            if (c.onProgress && d->status() == c.status && server->faultsApplied() >= c.failedRequests)
                restart();
        });
        DownloadTest::EventHook<const Download::Status> statusHook(d->statusChanged, [&](const Download::Status& s) {
            if (!c.onProgress && s == c.status)
                restart();
        });
        d->init();
        d->resume();
        if (!served.handlerReturned(handlerDone)) {
            progressHook.forget();
            statusHook.forget();
            FAIL() << "init() on the worker thread never returned";
        }
        // Not failed, so the item goes on to resume(), which must count.
        EXPECT_EQ(statusAfterInit.load(), Download::STATUS_INITIALIZING);
        EXPECT_TRUE(DownloadTest::waitSettled(*d));
        EXPECT_EQ(d->status(), Download::STATUS_COMPLETED) << d->errorText();
        EXPECT_EQ(probesIn(*server), 2);
        EXPECT_EQ(d->bytesDone(), Poco::File(served.package.source).getSize());
    }
}

TEST(DownloadReentry, CancelAfterAnInitFromAWorkerEventCallsTheRestartOff) {
    ServedDownload served(4 * C, 1024 * 1024);
    served.create();
    Download* d = served.d.get();

    std::promise<void> handlerDone;
    std::atomic<bool> once{false};
    DownloadTest::EventHook<const int> hook(d->progressChanged, [&](const int&) {
        if (d->status() != Download::STATUS_DOWNLOADING || once.exchange(true))
            return;
        d->cancel();
        d->init();
        d->cancel();
        handlerDone.set_value();
    });
    d->init();
    d->resume();
    if (!served.handlerReturned(handlerDone)) {
        hook.forget();
        FAIL() << "init() on the worker thread never returned";
    }
    EXPECT_EQ(d->status(), Download::STATUS_FAILED);
    EXPECT_EQ(d->errorText(), "Canceled");
    // A resume() now would start the restart had it survived the cancel.
    d->resume();
    EXPECT_FALSE(QeraTest::waitUntil(
        [&] { return d->status() != Download::STATUS_FAILED || probesIn(*served.package.server) > 1; }, 500));
    served.d.reset();
    hook.forget();
    // The cancelled download took its files with it.
    std::vector<std::string> left;
    Poco::File(served.package.dir.file("dl")).list(left);
    EXPECT_TRUE(left.empty()) << left.front();
}
