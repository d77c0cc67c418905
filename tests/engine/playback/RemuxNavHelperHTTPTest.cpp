// The navigation helper served over HTTP on the H.264/AAC twins of the
// disc corpus: the real playback server publishes each segment the
// navigation reaches, curl reads it, also while loads swap segments.
#include "support/DiscLibrary.h"
#include "support/NginxServer.h"
#include "support/NavDelegateRecorder.h"
#include "support/PlaybackFixtures.h"

#include "playback/NavSegment.h"
#include "playback/RemuxNavSegmentSource.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/RemuxNavHelperHTTP.h"

#include <Poco/File.h>
#include <Poco/RegularExpression.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace QeraTest;
using YEX::RemuxNavHelper;
using YEX::RemuxNavHelperHTTP;

namespace {

// A window across the end of the header and the start of the video.
const unsigned RANGE_FIRST = 16777216 - 4096;
const unsigned RANGE_LENGTH = 4096 + 65536;
const std::string RANGE = "-r " + std::to_string(RANGE_FIRST) + "-" + std::to_string(RANGE_FIRST + RANGE_LENGTH - 1);

struct ServedDisc {
    DiscLibrary lib;
    TempDir dir;
    YEX::PlaybackHTTPServer server{"127.0.0.1"};
    NavDelegateRecorder delegate;
    std::unique_ptr<RemuxNavHelperHTTP> helper;
    int loads = 0;

    explicit ServedDisc(const std::string& disc) : lib({disc}, true) {
        helper.reset(new RemuxNavHelperHTTP(lib.item(disc)));
        helper->setDelegate(&delegate);
    }
    ~ServedDisc() {
        helper->stop();
        helper->setPlaybackServer(nullptr);
        helper.reset();
    }

    // Waits for the next prepared segment and shows it, as the back end does.
    bool show() {
        if (!delegate.waitForState(RemuxNavHelper::STATE_LOADED, ++loads)) {
            return false;
        }
        helper->notifyVideoReady();
        // The subpicture unit is read on the pool.
        helper->waitForLoads();
        helper->updatePlayPosition(1);
        return helper->getNavigationState() == RemuxNavHelper::STATE_PLAYING;
    }

    // The current segment's own bytes in the range, read as the server
    // reads them.
    std::string segmentBytes(unsigned first, unsigned length) {
        Poco::ScopedLock<Poco::Mutex> lock(helper->mutex());
        Poco::ScopedLock<Poco::Mutex> remux(helper->remuxMutex());
        std::istream& in = *helper->segment()->stream();
        std::string out(length, '\0');
        in.clear();
        in.seekg(first);
        in.read(&out[0], length);
        EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(length));
        return out;
    }
    unsigned dataSize() {
        Poco::ScopedLock<Poco::Mutex> lock(helper->mutex());
        return helper->segment()->dataSize();
    }

    // Leads the navigation on: a menu's second button, or a title's end.
    void next() {
        if (helper->isMenuShowing()) {
            const YEX::RemuxNavButton b = helper->getButtons().at(1);
            ASSERT_TRUE(helper->selectAtPos(b.left + b.width / 2, b.top + b.height / 2));
            ASSERT_TRUE(helper->activateButton());
        } else {
            helper->notifyPlaybackFinished();
        }
    }
};

} // namespace

TEST(RemuxNavHelperHTTP, TheFirstLoadStartsTheServerAndPublishesTheMenu) {
    ServedDisc d("firstplay-menu");
    d.helper->setPlaybackServer(&d.server);
    // Nothing is prepared yet: nothing starts.
    EXPECT_FALSE(d.server.isRunning());
    EXPECT_EQ(d.helper->getPlayURL(), "");
    EXPECT_EQ(d.helper->playbackServer(), &d.server);
    d.helper->start();
    ASSERT_TRUE(d.show());
    EXPECT_TRUE(d.server.isRunning());
    const std::string url = d.helper->getPlayURL();
    EXPECT_TRUE(Poco::RegularExpression("^http://127\\.0\\.0\\.1:5359/[0-9a-f-]{36}/play\\.velldvd$").match(url)) << url;
    EXPECT_EQ(d.server.playbackURL(), url);

    const HttpAnswer a = curl(d.dir.path(), url, RANGE);
    ASSERT_EQ(a.exitCode, 0) << a.output;
    EXPECT_EQ(a.status, 206);
    EXPECT_EQ(a.header("content-type"), "video/mp4");
    EXPECT_EQ(a.header("accept-ranges"), "bytes");
    EXPECT_EQ(a.header("content-range"), "bytes " + std::to_string(RANGE_FIRST) + "-" +
                                             std::to_string(RANGE_FIRST + RANGE_LENGTH - 1) + "/" +
                                             std::to_string(d.dataSize()));
    EXPECT_TRUE(a.body == d.segmentBytes(RANGE_FIRST, RANGE_LENGTH));
    // The whole segment, start to end.
    const HttpAnswer whole = curl(d.dir.path(), url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), d.dataSize());
    EXPECT_TRUE(whole.body.substr(RANGE_FIRST, RANGE_LENGTH) == a.body);
}

TEST(RemuxNavHelperHTTP, EachLoadPublishesANewURLAndWithdrawsTheOld) {
    ServedDisc d("firstplay-menu");
    d.helper->setPlaybackServer(&d.server);
    d.helper->start();
    ASSERT_TRUE(d.show());
    const std::string menu = d.helper->getPlayURL();
    d.next();
    ASSERT_TRUE(d.show());
    const std::string title = d.helper->getPlayURL();
    EXPECT_NE(title, menu);
    EXPECT_EQ(curl(d.dir.path(), menu, RANGE).status, 404);
    const HttpAnswer a = curl(d.dir.path(), title, RANGE);
    EXPECT_EQ(a.status, 206);
    EXPECT_TRUE(a.body == d.segmentBytes(RANGE_FIRST, RANGE_LENGTH));

    // Detached, the server is stopped and holds no set of the helper; the
    // URL stays the helper's, and a server attached again publishes it.
    d.helper->setPlaybackServer(nullptr);
    EXPECT_FALSE(d.server.isRunning());
    EXPECT_EQ(d.server.playbackURL(), "");
    EXPECT_EQ(d.helper->getPlayURL(), title);
    d.server.start();
    EXPECT_EQ(curl(d.dir.path(), title, RANGE).status, 404);
    d.server.stop();
    d.helper->setPlaybackServer(&d.server);
    EXPECT_TRUE(d.server.isRunning());
    EXPECT_EQ(curl(d.dir.path(), title, RANGE).status, 206);
}

TEST(RemuxNavHelperHTTP, AWithdrawnSetReadsNothingMoreThoughARequestStillHoldsIt) {
    // A request that outlived the server's bounded wait for its connections
    // keeps its set by a counted reference: after the swap that set's
    // stream gives no bytes, neither the old segment's (deleted) nor the
    // new one's.
    ServedDisc d("firstplay-menu");
    d.helper->setPlaybackServer(&d.server);
    d.helper->start();
    ASSERT_TRUE(d.show());
    const std::string menu = d.helper->getPlayURL();
    const Poco::SharedPtr<YEX::PlaybackHTTPServerParams> held =
        d.server.getParams(menu.substr(std::string("http://127.0.0.1:5359").size()));
    ASSERT_FALSE(held.isNull());
    std::istream& stream = *held->open();
    std::string bytes(4096, '\0');
    stream.seekg(RANGE_FIRST);
    EXPECT_EQ(stream.read(&bytes[0], 4096).gcount(), 4096);
    d.next();
    ASSERT_TRUE(d.show());
    stream.clear();
    stream.seekg(RANGE_FIRST);
    EXPECT_TRUE(stream.fail());
    stream.clear();
    EXPECT_EQ(stream.read(&bytes[0], 4096).gcount(), 0);
}

TEST(RemuxNavHelperHTTP, ReadsDuringSwapsGetOneSegmentsBytesOr404) {
    // Readers ask for the current URL again and again while the navigation
    // goes menu, title, menu, title, menu. Every answer is the whole range
    // of the segment of its URL, or 404 once that one is withdrawn; an
    // answer that a swap cuts off (the server aborts its connections) holds
    // a beginning of those bytes, never another segment's.
    ServedDisc d("firstplay-menu");
    d.helper->setPlaybackServer(&d.server);
    d.helper->start();
    ASSERT_TRUE(d.show());

    struct Answer {
        std::string url;
        HttpAnswer http;
    };
    std::mutex guard;
    std::condition_variable answered;
    std::vector<Answer> answers;
    std::map<std::string, std::string> segments; // URL -> its bytes in the range
    std::map<std::string, int> whole;             // URL -> complete 206 answers
    segments[d.helper->getPlayURL()] = d.segmentBytes(RANGE_FIRST, RANGE_LENGTH);
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                const std::string url = d.helper->getPlayURL();
                Answer a{url, curl(d.dir.path(), url, RANGE)};
                std::lock_guard<std::mutex> lock(guard);
                if (a.http.exitCode == 0 && a.http.status == 206) {
                    ++whole[url];
                }
                answers.push_back(std::move(a));
                answered.notify_all();
            }
        });
    }
    for (int swap = 0; swap < 4; ++swap) {
        {
            // Each segment is read whole a few times before it is swapped.
            const std::string url = d.helper->getPlayURL();
            std::unique_lock<std::mutex> lock(guard);
            ASSERT_TRUE(answered.wait_for(lock, std::chrono::milliseconds(HANG_GUARD_MS), [&] { return whole[url] >= 3; }));
        }
        d.next();
        ASSERT_TRUE(d.show());
        const std::string bytes = d.segmentBytes(RANGE_FIRST, RANGE_LENGTH);
        std::lock_guard<std::mutex> lock(guard);
        segments[d.helper->getPlayURL()] = bytes;
    }
    done = true;
    for (std::thread& t : readers) {
        t.join();
    }
    ASSERT_EQ(segments.size(), 5u);
    int complete = 0, missing = 0, cut = 0;
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.url + " " + std::to_string(a.http.exitCode) + " " + std::to_string(a.http.status));
        ASSERT_EQ(segments.count(a.url), 1u);
        const std::string& expected = segments[a.url];
        if (a.http.exitCode == 0 && a.http.status == 206) {
            ++complete;
            EXPECT_TRUE(a.http.body == expected);
        } else if (a.http.exitCode == 0 && a.http.status == 404) {
            ++missing;
            EXPECT_EQ(a.http.body.compare(0, 6, "Error\n"), 0);
        } else {
            // Cut off by a swap: a short body, an empty reply or a reset.
            ++cut;
            EXPECT_NE(a.http.exitCode, 0);
            EXPECT_TRUE(a.http.status == 0 || a.http.status == 206);
            EXPECT_LT(a.http.body.size(), expected.size());
            EXPECT_TRUE(expected.compare(0, a.http.body.size(), a.http.body) == 0);
        }
    }
    EXPECT_GE(complete, 12);
    std::printf("answers: %d whole, %d 404, %d cut by a swap\n", complete, missing, cut);
}

TEST(RemuxNavHelperHTTP, TheMenuOfAPackageStillDownloadingIsServedAsItsBytesArrive) {
    // The package comes from nginx at 48 KB/s, below the 64 KB/s of its
    // titles, with 2 MB of other data after the disc: the helper opens the
    // package and prepares the first menu from the parts it needs, and the
    // menu's answer waits for its pack data, while the rest of the package
    // is still on its way.
    if (!NginxServer::available()) {
        GTEST_SKIP() << "nginx is missing";
    }
    TempDir dir;
    for (const char* folder : {"www", "nginx"}) {
        Poco::File(dir.file(folder)).createDirectories();
    }
    Poco::File(h264Package("firstplay-menu")).copyTo(dir.file("www/disc.velldvd"));
    // The padding ends the package a little past a download chunk's
    // bound: the directory arrives in a short chunk of its own.
    const CommandResult padded = runPython(dir.path(),
                                           "import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_STORED)\n"
                                           "z.writestr('EXTRA/PADDING.BIN', b'\\0' * 2099000)\n"
                                           "z.close()\n",
                                           {dir.file("www/disc.velldvd")});
    ASSERT_EQ(padded.exitCode, 0) << padded.output;
    NginxServer::Options options;
    options.root = dir.file("www");
    options.serverConfig = "location / { limit_rate 48k; }\n";
    NginxServer nginx(dir.file("nginx"), options);

    ActiveManager library;
    YEX::ContentItem* item =
        library.manager.requestItemForURL(YEX::URI(nginx.url("/disc.velldvd")), "disc-1", "", false, true);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->getDownload(), nullptr);
    item->setContentType(YEX::ContentItem::CT_DVD);
    item->startDownload();

    YEX::PlaybackHTTPServer server("127.0.0.1");
    NavDelegateRecorder delegate;
    RemuxNavHelperHTTP helper(item);
    helper.setDelegate(&delegate);
    helper.setPlaybackServer(&server);
    helper.start();
    ASSERT_TRUE(delegate.waitForState(RemuxNavHelper::STATE_LOADED, 1));
    EXPECT_TRUE(helper.isMenuShowing());
    const HttpAnswer menu = curl(dir.path(), helper.getPlayURL());
    ASSERT_EQ(menu.exitCode, 0) << menu.output;
    EXPECT_EQ(menu.status, 200);
    ASSERT_NE(item->getDownload(), nullptr) << "the package arrived before the menu was read";
    EXPECT_EQ(item->getDownload()->status(), YEX::Download::STATUS_DOWNLOADING);

    // The same menu remuxed from the whole package: from the padding box on
    // (the boxes before it carry their creation time) the bytes are equal.
    DiscLibrary local({"firstplay-menu"}, true);
    NavDelegateRecorder localDelegate;
    RemuxNavHelper reference(local.item("firstplay-menu"), std::make_unique<YEX::RemuxNavSegmentSource>());
    reference.setDelegate(&localDelegate);
    reference.start();
    ASSERT_TRUE(localDelegate.waitForState(RemuxNavHelper::STATE_LOADED, 1));
    std::string expected;
    {
        Poco::ScopedLock<Poco::Mutex> lock(reference.mutex());
        std::istream& in = *reference.segment()->stream();
        in.clear();
        in.seekg(0);
        std::ostringstream all;
        all << in.rdbuf();
        expected = all.str();
    }
    ASSERT_EQ(menu.body.size(), expected.size());
    const size_t from = 16777216 - 65536;
    EXPECT_TRUE(menu.body.compare(from, std::string::npos, expected, from, std::string::npos) == 0);
    reference.stop();
    reference.waitForLoads();
    helper.stop();
    helper.setPlaybackServer(nullptr);
}
