// Downloads from a real range server: nginx on loopback, started by the
// tests. A large package byte for byte, a process killed with SIGKILL and
// resumed, a reader far ahead of the sequential run, a ZIP package read
// while it downloads, and range checksums against zlib.
#include "support/DownloadTestHelpers.h"

#include "base/FileReadStream.h"
#include "base/ZipArchive.h"
#include "net/Download.h"
#include "net/DownloadResumeInfo.h"
#include "net/DownloadStream.h"
#include "support/BackgroundProcess.h"
#include "support/NginxServer.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

using QeraTest::waitUntil;
using DownloadTest::waitSettled;
using QeraTest::NginxServer;
using QeraTest::TempDir;
using YEX::Download;

using DownloadTest::C;

namespace {

// nginx serving dir/www, with /slow1/, /slow4/ and /slow8/ limited to 1, 4
// and 8 MiB/s per connection.
class Peer {
public:
    Peer() {
        Poco::File(dir.file("www/slow1")).createDirectories();
        Poco::File(dir.file("www/slow4")).createDirectories();
        Poco::File(dir.file("www/slow8")).createDirectories();
        Poco::File(dir.file("dl")).createDirectories();
        NginxServer::Options options;
        options.root = dir.file("www");
        options.serverConfig = "location /slow1/ { limit_rate 1m; }\n location /slow4/ { limit_rate 4m; }\n location /slow8/ { limit_rate 8m; }\n";
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }

    std::string www(const std::string& path) const { return dir.file("www/" + path); }
    std::string url(const std::string& path) const { return nginx->url("/" + path); }

    TempDir dir;
    std::unique_ptr<NginxServer> nginx;
};

struct Range {
    Poco::UInt64 first = 0;
    Poco::UInt64 last = 0;
};

Range parseRange(const std::string& value) {
    Range r;
    const std::string v = value.substr(6); // "bytes="
    const std::string::size_type dash = v.find('-');
    r.first = Poco::NumberParser::parseUnsigned64(v.substr(0, dash));
    r.last = Poco::NumberParser::parseUnsigned64(v.substr(dash + 1));
    return r;
}

// The ranges of the GET requests for a path, in log order.
std::vector<std::string> rangesFor(const std::vector<QeraTest::NginxLogEntry>& log, const std::string& uri) {
    std::vector<std::string> out;
    for (const auto& e : log) {
        if (e["uri"] == uri)
            out.push_back(e["range"]);
    }
    return out;
}

std::string selfExecutable() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void makeRandomStoredPackage(const std::string& dir, const std::string& zipPath, const std::string& megabytes) {
    const std::string payload = dir + "/payload.bin";
    QeraTest::CommandResult r = QeraTest::runShell(
        "head -c " + megabytes + "M /dev/urandom > " + QeraTest::shellQuote(payload) + " && cd " +
        QeraTest::shellQuote(dir) + " && zip -0 -q " + QeraTest::shellQuote(zipPath) + " payload.bin && rm payload.bin");
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

} // namespace

TEST(DownloadNginx, LargePackageArrivesByteForByteInChunksOnItsOwnThread) {
    Peer peer;
    makeRandomStoredPackage(peer.dir.path(), peer.www("big.zip"), "256");
    const Poco::UInt64 size = Poco::File(peer.www("big.zip")).getSize();
    const std::string base = peer.dir.file("dl/big.zip");

    Download d(YEX::URI(peer.url("big.zip")), base, "big-1", false);
    DownloadTest::StatusRecorder recorder(d);
    d.init();
    EXPECT_EQ(d.dataSize(), size);
    EXPECT_EQ(d.chunkCount(), (size + C - 1) / C);
    d.resume();
    ASSERT_TRUE(waitSettled(d));
    ASSERT_EQ(d.status(), Download::STATUS_COMPLETED) << d.errorText();

    const std::vector<int> statuses = recorder.statuses();
    const std::vector<std::string> threads = recorder.threadNames();
    ASSERT_EQ(statuses, (std::vector<int>{0, 2, 5, 3}));
    for (std::size_t i = 1; i < threads.size(); ++i)
        EXPECT_EQ(threads[i], "Download Thread");

    // The probe, then the whole file in one ranged request.
    const auto log = peer.nginx->log(2);
    const std::vector<std::string> ranges = rangesFor(log, "/big.zip");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "bytes=0-1");
    EXPECT_EQ(ranges[1], "bytes=0-" + std::to_string(size - 1));
    EXPECT_EQ(log.back()["status"], "206");

    // python reads the cache file: 512 KiB chunks in content order, CRCs
    // that match, and the source's bytes.
    auto info = DownloadTest::readInfo(peer.dir.path(), base + ".dlcache");
    EXPECT_EQ(info->getValue<int>("chunk"), 524288);
    EXPECT_EQ(info->getValue<Poco::UInt64>("count"), (size + C - 1) / C);
    EXPECT_TRUE(info->getValue<bool>("crc_ok"));
    Poco::JSON::Array::Ptr slots = info->getArray("slots");
    for (unsigned i = 0; i < slots->size(); ++i)
        ASSERT_EQ(slots->getElement<int>(i), static_cast<int>(i));
    EXPECT_EQ(info->getValue<std::string>("sha256"), DownloadTest::sha256OfFile(peer.www("big.zip")));
}

// Runs only as the child of the SIGKILL test: downloads until it is killed.
TEST(DownloadNginx, ChildProcessOfTheKillTest) {
    const char* url = std::getenv("QERA_DL_CHILD_URL");
    const char* base = std::getenv("QERA_DL_CHILD_BASE");
    if (!url || !base)
        GTEST_SKIP() << "runs only as the child of KilledProcessResumesWithoutFetchingFilledChunksAgain";
    Download d(YEX::URI(url), base, "kill-test", false);
    // The chunk table is saved every 250 ms while data flows (every 20 s
    // normally): the only saves before the kill.
    Download::Timing timing;
    timing.saveIntervalMs = 250;
    d.setTiming(timing);
    d.init();
    d.resume();
    waitSettled(d);
    FAIL() << "the child was not killed";
}

TEST(DownloadNginx, KilledProcessResumesWithoutFetchingFilledChunksAgain) {
    Peer peer;
    // 16 s of transfer at 1 MiB/s: the kill comes a few seconds in, with
    // room to spare for a parent and a child slowed by a loaded machine.
    makeRandomStoredPackage(peer.dir.path(), peer.www("slow1/pkg.zip"), "16");
    const std::string source = peer.www("slow1/pkg.zip");
    const Poco::UInt64 size = Poco::File(source).getSize();
    const std::string base = peer.dir.file("dl/pkg.zip");
    const std::string cache = base + ".dlcache";

    QeraTest::BackgroundProcess child;
    setenv("QERA_DL_CHILD_URL", peer.url("slow1/pkg.zip").c_str(), 1);
    setenv("QERA_DL_CHILD_BASE", base.c_str(), 1);
    child.start({selfExecutable(), "--gtest_filter=DownloadNginx.ChildProcessOfTheKillTest"}, peer.dir.file("child.log"));
    unsetenv("QERA_DL_CHILD_URL");
    unsetenv("QERA_DL_CHILD_BASE");

    // Wait until the periodically saved table shows filled chunks, and
    // then more of them in a later save, then kill the child in the middle
    // of its transfer. The polling reads the table with the engine's own
    // decoder: it is quick enough to catch the child long before its end
    // even on a loaded machine (a python process per look is not). What
    // the kill left is then read by python.
    auto savedChunks = [&]() -> std::size_t {
        try {
            const std::string bytes = QeraTest::readFile(cache);
            const YEX::DownloadResumeInfo stored = YEX::DownloadResumeInfo::decode(bytes.data(), bytes.size(), false);
            return static_cast<std::size_t>(std::count_if(stored.table.begin(), stored.table.end(),
                                                          [](const YEX::DownloadResumeInfo::Entry& e) { return e.isFilled(); }));
        } catch (const std::exception&) {
            return 0; // not written yet, or caught half-way through a save
        }
    };
    std::size_t firstSave = 0;
    ASSERT_TRUE(waitUntil([&] { return (firstSave = savedChunks()) >= 4; }))
        << QeraTest::readFile(peer.dir.file("child.log"));
    ASSERT_TRUE(waitUntil([&] { return savedChunks() > firstSave; }));
    ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !child.running(); }));
    Poco::JSON::Object::Ptr info = DownloadTest::readInfo(peer.dir.path(), cache);
    EXPECT_TRUE(info->getValue<bool>("crc_ok"));
    std::set<Poco::UInt64> filled;
    Poco::JSON::Array::Ptr list = info->getArray("filled");
    for (unsigned i = 0; i < list->size(); ++i)
        filled.insert(list->getElement<Poco::UInt64>(i));
    ASSERT_GE(filled.size(), 4u);
    ASSERT_LT(filled.size(), (size + C - 1) / C);
    // nginx logs the cut request once it sees the connection gone.
    const std::size_t before = peer.nginx->log(2).size(); // the probe and the cut run

    // The next run takes everything from the file, the URL and id included.
    Download d(YEX::URI(), base, "", false);
    EXPECT_EQ(d.url().toString(), peer.url("slow1/pkg.zip"));
    EXPECT_EQ(d.id(), "kill-test");
    EXPECT_EQ(d.bytesDone(), filled.size() * C);
    d.init();
    d.resume();
    ASSERT_TRUE(waitSettled(d));
    ASSERT_EQ(d.status(), Download::STATUS_COMPLETED) << d.errorText();

    const auto log = peer.nginx->log(before + 2);
    ASSERT_GE(log.size(), before + 2);
    EXPECT_EQ(log[before]["range"], "bytes=0-1");
    for (std::size_t i = before + 1; i < log.size(); ++i) {
        const Range r = parseRange(log[i]["range"]);
        for (Poco::UInt64 chunk = r.first / C; chunk <= r.last / C; ++chunk)
            EXPECT_EQ(filled.count(chunk), 0u) << "chunk " << chunk << " fetched again by " << log[i]["range"];
    }
    info = DownloadTest::readInfo(peer.dir.path(), cache);
    EXPECT_EQ(info->getValue<std::string>("sha256"), DownloadTest::sha256OfFile(source));
}

TEST(DownloadNginx, ReaderFarAheadIsServedBeforeTheSequentialRun) {
    Peer peer;
    makeRandomStoredPackage(peer.dir.path(), peer.www("slow8/pkg.zip"), "32");
    const std::string source = peer.www("slow8/pkg.zip");
    const Poco::UInt64 size = Poco::File(source).getSize();
    const std::string base = peer.dir.file("dl/pkg.zip");
    Download d(YEX::URI(peer.url("slow8/pkg.zip")), base, "", false);
    d.init();
    d.resume();
    ASSERT_TRUE(waitUntil([&] { return d.bytesDone() >= 2 * C; }));

    const Poco::UInt64 ahead = 24 * 1024 * 1024 + 12345;
    std::string bytes(100, '\0');
    {
        YEX::DownloadStream in(d);
        in.seekg(static_cast<std::streamoff>(ahead));
        in.read(&bytes[0], 100);
        ASSERT_EQ(in.gcount(), 100);
    }
    // Served while the sequential run is still far behind.
    EXPECT_LT(d.bytesDone(), 20 * 1024 * 1024u);
    EXPECT_TRUE(d.isRangeFilled(ahead, 100));
    EXPECT_FALSE(d.isRangeFilled(16 * 1024 * 1024, 1));
    EXPECT_EQ(bytes, QeraTest::readFile(source).substr(ahead, 100));

    ASSERT_TRUE(waitSettled(d));
    ASSERT_EQ(d.status(), Download::STATUS_COMPLETED) << d.errorText();
    const std::vector<std::string> ranges = rangesFor(peer.nginx->log(4), "/slow8/pkg.zip");
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], "bytes=0-1");
    EXPECT_EQ(ranges[1], "bytes=0-" + std::to_string(size - 1));
    const Poco::UInt64 aheadChunk = ahead / C * C;
    EXPECT_EQ(ranges[2], "bytes=" + std::to_string(aheadChunk) + "-" + std::to_string(size - 1));
    const Range rest = parseRange(ranges[3]);
    EXPECT_EQ(rest.first % C, 0u);
    EXPECT_EQ(rest.last, aheadChunk - 1);

    // Checksums of ranges of the finished data (its slots out of content
    // order) against zlib's crc32 of the same bytes of the source.
    Download::ReadStreams streams;
    for (const std::string& name : d.dataFileNames())
        streams.push_back(new YEX::FileReadStream(name));
    const std::vector<std::pair<Poco::UInt64, Poco::UInt64>> cases = {
        {0, 1}, {100, 1000}, {C - 10, 20}, {C, C}, {5, 3 * C + 7}, {aheadChunk - 3, 2 * C}, {0, size},
        {size - 100, 100}, {size - 1, 1}, {rest.first + 17, 20 * C}};
    std::string code = "import zlib\ndata = open(sys.argv[1], 'rb').read()\n";
    for (const auto& c : cases)
        code += "print(zlib.crc32(data[" + std::to_string(c.first) + ":" + std::to_string(c.first + c.second) + "]))\n";
    std::istringstream expected(DownloadTest::runFormatScript(peer.dir.path(), code, {source}));
    for (const auto& c : cases) {
        Poco::UInt32 crc = 0;
        expected >> crc;
        EXPECT_EQ(d.getRangeChecksum(streams, c.first, c.second), crc) << c.first << "+" << c.second;
    }
}

TEST(DownloadNginx, ZipPackageIsReadThroughTheStreamWhileItDownloads) {
    Peer peer;
    const std::string source = peer.www("slow4/pkg.zip");
    DownloadTest::makePackage(peer.dir.path(), source,
                              {{"INFO/content.xml", 3000, true}, {"movie.bin", 20 * C, false}, {"notes.txt", 200000, true},
                               {"last.bin", 1000, false}});
    const Poco::UInt64 size = Poco::File(source).getSize();
    const std::string code = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nsys.stdout.buffer.write(z.read(sys.argv[2]))\n";
    const std::string notes = QeraTest::runPython(peer.dir.path(), code, {source, "notes.txt"}).output;
    const std::string last = QeraTest::runPython(peer.dir.path(), code, {source, "last.bin"}).output;
    const std::string movie = QeraTest::runPython(peer.dir.path(), code, {source, "movie.bin"}).output;
    ASSERT_EQ(movie.size(), 20 * C);

    Download d(YEX::URI(peer.url("slow4/pkg.zip")), peer.dir.file("dl/pkg.zip"), "", false);
    d.init();
    // The stream resumes the suspended download itself.
    YEX::DownloadStream in(d);
    YEX::ZipArchive zip(in);
    ASSERT_EQ(zip.entries.size(), 4u);
    EXPECT_EQ(zip.entries[1].name, "movie.bin");
    EXPECT_EQ(zip.getFileAsString("notes.txt"), notes);
    EXPECT_EQ(zip.getFileAsString("last.bin"), last);
    {
        YEX::ZipArchiveFileInputStream entry(in, zip, "movie.bin");
        entry.seekg(static_cast<std::streamoff>(12 * C + 3));
        std::string bytes(4096, '\0');
        entry.read(&bytes[0], 4096);
        ASSERT_EQ(entry.gcount(), 4096);
        EXPECT_EQ(bytes, movie.substr(12 * C + 3, 4096));
    }
    ASSERT_TRUE(waitSettled(d));
    EXPECT_EQ(d.status(), Download::STATUS_COMPLETED) << d.errorText();
    // The directory at the end of the package was read while the download
    // was still at its start (at 4 MiB/s it takes about 2.6 s): nginx saw a
    // request for the last chunks besides the run from the first byte,
    // whichever of the two came first.
    const std::vector<std::string> ranges = rangesFor(peer.nginx->log(3), "/slow4/pkg.zip");
    ASSERT_GE(ranges.size(), 3u);
    EXPECT_EQ(ranges[0], "bytes=0-1");
    bool fromStart = false;
    bool nearEnd = false;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const Range r = parseRange(ranges[i]);
        fromStart = fromStart || r.first == 0;
        nearEnd = nearEnd || (r.first % C == 0 && r.first + 2 * C >= size && r.last == size - 1);
    }
    EXPECT_TRUE(fromStart);
    EXPECT_TRUE(nearEnd) << "no request for the directory";
}
