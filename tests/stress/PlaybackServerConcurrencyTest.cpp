// The playback server under concurrent readers: ranged requests of a movie
// package and of a shared preset stream (read under its mutex) from many
// client threads, while parameter sets are published and withdrawn and the
// server is stopped and started again. Built also under ThreadSanitizer.
// The server's port is fixed, so the test runs itself again in a network
// namespace of its own.
#include "support/OwnNamespace.h"
#include "support/PlaybackFixtures.h"
#include "support/RangeReader.h"

#include <atomic>
#include <random>
#include <sstream>
#include <thread>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::PlaybackHTTPServerParams;

TEST(PlaybackServerConcurrencyTest, RangesWhileSetsComeAndGoAndTheServerRestarts) {
    switch (runInOwnNamespace("PlaybackServerConcurrencyTest.RangesWhileSetsComeAndGoAndTheServerRestarts")) {
    case Namespace::INSIDE:
        break;
    case Namespace::RAN:
        return;
    case Namespace::REFUSED:
        GTEST_SKIP() << "unshare -rn is refused here";
    }
    TempDir dir;
    const std::string video = randomBytes(2 << 20, 21);
    QeraTest::pythonZip(dir.file("work"), dir.file("movie.vellmobile"), {{"AV_TS.DAT", video}}, false);
    ServedItem served(dir.file("movie.vellmobile"), ContentItem::CT_MOVIE);

    // A set reading one shared stream under its mutex, as a remuxed movie does.
    const std::string remuxed = randomBytes(1 << 20, 22);
    std::istringstream shared(remuxed);
    Poco::Mutex mutex;
    ContentItem disc(&served.library.manager, YEX::URI(), ContentItem::CT_DVD, false);
    Poco::SharedPtr<PlaybackHTTPServerParams> stream(new PlaybackHTTPServerParams(&disc, YEX::CIDAT_REMUX));
    stream->setPresetStream(&shared);
    stream->setStreamMutex(&mutex);
    stream->setDataSize(static_cast<Poco::Int64>(remuxed.size()));
    served.server.addParams(stream);

    const std::string moviePath = served.url("/play.mov").substr(std::string("http://127.0.0.1:5359").size());
    const std::string streamPath = stream->getPlayURL().substr(std::string("http://127.0.0.1:5359").size());
    Tally tally;
    std::vector<std::thread> clients;
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(100 + t));
            for (int i = 0; i < 30; ++i) {
                if (i % 2 == 0) {
                    readRange(moviePath, video, random, tally);
                } else {
                    readRange(streamPath, remuxed, random, tally);
                }
            }
        });
    }
    // Meanwhile: sets published and withdrawn, the server stopped and started.
    for (int round = 0; round < 6; ++round) {
        Poco::SharedPtr<PlaybackHTTPServerParams> extra(new PlaybackHTTPServerParams(&disc, YEX::CIDAT_REMUX));
        served.server.addParams(extra);
        EXPECT_FALSE(served.server.playbackURL().empty());
        served.server.removeParams(extra);
        if (round % 2 == 1) {
            served.server.stop();
            served.server.start();
        }
        waitUntil([&] { return tally.matched.load() + tally.refused.load() + tally.wrong.load() > round * 15; });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(tally.wrong.load(), 0);
    EXPECT_GT(tally.matched.load(), 0);
    EXPECT_EQ(tally.matched.load() + tally.refused.load(), 180);
    served.server.stop();
}
