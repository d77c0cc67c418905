// The stream over a download: complete, suspended, failing and running
// downloads, reads at the end and size queries before the probe.
#include "support/DownloadTestHelpers.h"
#include "support/ServedPackage.h"
#include "support/SilentServer.h"

#include "fakes/FaultyRangeServer.h"
#include "net/Download.h"
#include "net/DownloadStream.h"
#include "net/NetworkCancel.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <future>
#include <sstream>
#include <thread>

using DownloadTest::C;
using DownloadTest::ServedPackage;
using QeraTest::waitUntil;
using DownloadTest::waitForStatus;
using QeraTest::FaultyRangeServer;
using QeraTest::TempDir;
using YEX::Download;

TEST(DownloadStream, CompleteDownloadIsReadFromItsSlotsWithoutAnyRequest) {
    TempDir dir;
    const std::string base = dir.file("done.zip");
    // Three chunks stored out of content order (slots 2, 0, 1); the URL
    // leads nowhere, so any request would fail the read.
    const std::string code =
        "import zlib, random\n"
        "random.seed(7)\n"
        "src = random.randbytes(2 * 524288 + 1000)\n"
        "open(sys.argv[2], 'wb').write(src)\n"
        "C = 524288\n"
        "parts = [src[0:C], src[C:2 * C], src[2 * C:]]\n"
        "slots = {0: 2, 1: 0, 2: 1}\n"
        "area = bytearray(3 * C)\n"
        "for i, s in slots.items():\n"
        "    area[s * C:s * C + len(parts[i])] = parts[i]\n"
        "fmt.write_info(sys.argv[1], len(src), url='http://127.0.0.1:1/done.zip', slots=slots,\n"
        "               crcs={i: zlib.crc32(p) for i, p in enumerate(parts)}, data=bytes(area))\n";
    DownloadTest::runFormatScript(dir.path(), code, {base + ".dlcache", dir.file("source")});
    const std::string source = QeraTest::readFile(dir.file("source"));

    Download d(YEX::URI(), base, "", false);
    ASSERT_EQ(d.status(), Download::STATUS_COMPLETED);
    YEX::DownloadStream in(d);
    std::ostringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), source);
    in.clear();
    in.seekg(static_cast<std::streamoff>(C - 3));
    std::string across(10, '\0');
    in.read(&across[0], 10);
    EXPECT_EQ(across, source.substr(C - 3, 10));
    // At and past the end: the end of the stream.
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<Poco::UInt64>(in.tellg()), source.size());
    char c;
    in.read(&c, 1);
    EXPECT_EQ(in.gcount(), 0);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(d.status(), Download::STATUS_COMPLETED);
}

TEST(DownloadStream, FirstReadResumesADownloadTheUserSuspended) {
    ServedPackage s(ServedPackage::storedEntry(6 * C));
    // The download cannot end before the user's suspension.
    s.server->hold(3 * C);
    Download d(YEX::URI(s.server->url()), s.base(), "", false);
    d.init();
    d.resume();
    ASSERT_TRUE(waitUntil([&] { return d.bytesDone() > 0; }));
    d.suspend(true);
    ASSERT_EQ(d.status(), Download::STATUS_SUSPENDED);
    YEX::DownloadStream in(d);
    std::string bytes(1000, '\0');
    in.read(&bytes[0], 1000);
    EXPECT_EQ(bytes, QeraTest::readFile(s.source).substr(0, 1000));
    EXPECT_EQ(d.status(), Download::STATUS_DOWNLOADING);
}

TEST(DownloadStream, FailureWhileWaitingForTheStartThrowsTheErrorText) {
    ServedPackage s(ServedPackage::storedEntry(C));
    FaultyRangeServer::Faults faults;
    faults.ignoreRange = true;
    faults.includeProbe = true;
    s.server->setFaults(faults);
    Download d(YEX::URI(s.server->url()), s.base(), "", false); // never initialised
    YEX::DownloadStream in(d);
    char c;
    try {
        in.read(&c, 1);
        ADD_FAILURE() << "read from a download whose probe failed";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "OK"); // the reason phrase of the 200 answer
    }
    EXPECT_EQ(d.status(), Download::STATUS_FAILED);
}

TEST(DownloadStream, LastByteWaitsOnlyForTheLastChunk) {
    ServedPackage s(ServedPackage::storedEntry(12 * C));
    // The sequential run stops at its third chunk, however fast the
    // machine, until the reader has waited; then it may take one more
    // chunk, after which the download takes the reader's range. The last
    // chunk itself is never held.
    const Poco::UInt64 lastChunk = (s.size() - 1) / C * C;
    s.server->hold(2 * C, lastChunk);
    Download d(YEX::URI(s.server->url()), s.base(), "", false);
    DownloadTest::EventHook<const int> readerWaits(d.waitProgress, [&](const int& v) {
        if (v == 0)
            s.server->hold(3 * C, lastChunk);
    });
    d.init();
    d.resume();
    const Poco::UInt64 size = d.dataSize();
    YEX::DownloadStream in(d);
    in.seekg(static_cast<std::streamoff>(size - 1));
    char c = 0;
    in.read(&c, 1);
    ASSERT_EQ(in.gcount(), 1);
    EXPECT_EQ(c, QeraTest::readFile(s.source).back());
    EXPECT_LT(d.bytesDone(), size / 2);
    // The last chunk was asked for on its own, after the probe; whether the
    // sequential run had started before the reader asked depends on timing.
    const auto log = s.server->log();
    ASSERT_GE(log.size(), 2u);
    const std::string lastRange = "bytes=" + std::to_string(lastChunk) + "-" + std::to_string(size - 1);
    const bool asked = std::any_of(log.begin() + 1, log.begin() + std::min<std::size_t>(log.size(), 3),
                                   [&](const auto& entry) { return entry.range == lastRange; });
    EXPECT_TRUE(asked) << log[1].range;
    in.read(&c, 1);
    EXPECT_TRUE(in.eof());
}

TEST(DownloadStream, SizeQueryWaitsForTheProbe) {
    ServedPackage s(ServedPackage::storedEntry(3 * C));
    Download d(YEX::URI(s.server->url()), s.base(), "", false);
    auto size = std::async(std::launch::async, [&] {
        YEX::DownloadStream in(d);
        in.seekg(0, std::ios::end);
        return static_cast<Poco::UInt64>(in.tellg());
    });
    EXPECT_EQ(size.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    d.init();
    ASSERT_EQ(size.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)), std::future_status::ready);
    EXPECT_EQ(size.get(), Poco::File(s.source).getSize());
}

TEST(DownloadStream, StreamThatOutlivesItsDownloadFailsWithDownloadClosed) {
    // A playback connection may still hold a stream when its item removes
    // the download. The reader waits inside the download for a range, or
    // for a download whose probe never gets an answer to start. The
    // time-outs are far beyond the test's life: only the deletion may end
    // the probe that waits for the silent server.
    QeraTest::FarTimeouts farTimeouts;
    struct Case {
        const char* what;
        bool silentServer;
    };
    const Case cases[] = {{"waiting for a range", false}, {"waiting for the start", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServedPackage s(ServedPackage::storedEntry(12 * C));
        // The reader's last bytes never come: it still waits when the
        // download goes, however fast the rest came.
        s.server->hold(s.size() - 10);
        // Accepts connections and never answers.
        QeraTest::SilentServer silent;
        const std::string url = c.silentServer ? silent.url("/pkg.zip") : s.server->url();
        std::unique_ptr<Download> d(new Download(YEX::URI(url), s.base(), "", false));
        Poco::UInt64 size = 0;
        if (!c.silentServer) {
            d->init();
            d->resume();
            size = d->dataSize();
        }
        // The reader waits: announced after half a second inside the
        // download for a range, or seen as the probe that the read started.
        Poco::Event readerWaits;
        DownloadTest::EventHook<const int> waitHook(d->waitProgress, [&](const int& v) {
            if (v == 0)
                readerWaits.set();
        });
        DownloadTest::EventHook<const Download::Status> statusHook(d->statusChanged, [&](const Download::Status& st) {
            if (c.silentServer && st == Download::STATUS_INITIALIZING)
                readerWaits.set();
        });
        std::unique_ptr<YEX::DownloadStream> in(new YEX::DownloadStream(*d));
        auto read = [&in](Poco::UInt64 at) -> std::string {
            char buffer[10];
            try {
                in->clear();
                in->seekg(static_cast<std::streamoff>(at));
                in->read(buffer, sizeof(buffer));
                return "read";
            } catch (const Poco::Exception& e) {
                return e.message();
            }
        };
        auto reader = std::async(std::launch::async, [&] { return read(size > 10 ? size - 10 : 0); });
        ASSERT_TRUE(readerWaits.tryWait(QeraTest::HANG_GUARD_MS));
        ASSERT_EQ(reader.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        if (c.silentServer)
            EXPECT_EQ(d->status(), Download::STATUS_INITIALIZING); // resumed by the read, probing
        // The events go with the download.
        waitHook.forget();
        statusHook.forget();
        d.reset();
        ASSERT_EQ(reader.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)), std::future_status::ready);
        EXPECT_EQ(reader.get(), "Download closed");
        // Later reads fail the same way; the stream goes last.
        EXPECT_EQ(read(0), "Download closed");
        in.reset();
    }
}

// A viewer's loader thread reads under a cancel of its own: a read waiting
// for a download that never starts (its probe held by a silent server)
// ends with "Canceled" once the cancel is given, before or during the wait.
TEST(DownloadStream, AReadWaitingForTheStartEndsWithTheCancelOfItsThread) {
    QeraTest::FarTimeouts farTimeouts;
    for (bool early : {true, false}) {
        SCOPED_TRACE(early ? "cancelled before the read" : "cancelled while it reads");
        TempDir dir;
        QeraTest::SilentServer silent;
        Download d(YEX::URI(silent.url("/pkg.zip")), dir.file("pkg.zip"), "", false);
        YEX::NetworkCancel cancel;
        if (early)
            cancel.cancel();
        std::string message;
        Poco::Event reading;
        std::thread reader([&] {
            YEX::NetworkCancel::Scope scope(cancel);
            YEX::DownloadStream in(d);
            reading.set();
            char c;
            try {
                in.read(&c, 1);
            } catch (const Poco::Exception& e) {
                message = e.message();
            }
        });
        reading.wait();
        cancel.cancel();
        reader.join();
        EXPECT_EQ("Canceled", message);
        EXPECT_NE(Download::STATUS_DOWNLOADING, d.status());
    }
}
