// Calls into a download from its own events on the worker thread: an
// item's progress handler that restarts the download (a fresh URL and
// init()) after the download was cancelled meanwhile from another thread.
#include "DownloadTestHelpers.h"

#include "fakes/FaultyRangeServer.h"
#include "net/Download.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using DownloadTest::waitForStatus;
using QeraTest::FaultyRangeServer;
using QeraTest::TempDir;
using YEX::Download;

TEST(DownloadReentry, InitFromAProgressHandlerAfterACancelReturns) {
    const Poco::UInt64 C = 524288;
    TempDir dir;
    Poco::File(dir.file("dl")).createDirectories();
    const std::string source = dir.file("pkg.zip");
    DownloadTest::makePackage(dir.path(), source, {{"big.bin", 8 * C, false}});
    std::unique_ptr<FaultyRangeServer> server(new FaultyRangeServer(source));
    server->setRate(1024 * 1024);
    std::unique_ptr<Download> d(new Download(YEX::URI(server->url()), dir.file("dl/pkg.zip"), "1", false));

    std::promise<void> handlerDone;
    std::atomic<bool> once{false};
    DownloadTest::EventHook<const int> hook(d->progressChanged, [&](const int&) {
        if (d->status() != Download::STATUS_DOWNLOADING || once.exchange(true))
            return;
        // The user cancels while the handler waits for the service...
        d->cancel();
        // ...and the handler then starts the download again from a fresh URL.
        d->setURL(YEX::URI(server->url()));
        d->init();
        handlerDone.set_value();
    });
    d->init();
    d->resume();
    std::future<void> done = handlerDone.get_future();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The worker is stuck inside init(); neither it nor the server can
        // be shut down any more.
        hook.forget();
        d.release();
        server.release();
        FAIL() << "init() on the worker thread never returned";
    }
    d->resume();
    EXPECT_TRUE(DownloadTest::waitSettled(*d, 30000));
    EXPECT_EQ(d->status(), Download::STATUS_COMPLETED) << d->errorText();
}
