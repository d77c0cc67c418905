// The web image cache from many threads at once: synchronous fetches of the
// same URLs (stores that collide), queued requests of several owners with
// cancels, resets and the event, and the cache destroyed with requests
// still queued. Built also under ThreadSanitizer.
#include "support/LibraryFixture.h"

#include "library/WebCache.h"

#include <Poco/Delegate.h>

#include <atomic>
#include <thread>

using namespace QeraTest;
using YEX::WebCache;
using YEX::WebCacheData;

namespace {

class EventCounter {
public:
    void on(const void*, const WebCacheData& data) {
        if (!data.data.empty())
            ++count;
    }
    std::atomic<int> count{0};
};

} // namespace

TEST(WebCacheConcurrencyTest, FetchesQueuesCancelsAndResetsFromManyThreads) {
    std::unique_ptr<ManagerOnTemp> temp(new ManagerOnTemp);
    TempDir dir;
    const std::string image(20000, 'i');
    writeFile(dir.file("img.png"), image);
    WebCache* cache = temp->manager.webCache();
    std::vector<std::string> urls;
    for (int i = 0; i < 8; ++i) {
        const std::string file = dir.file("local" + std::to_string(i) + ".png");
        writeFile(file, image);
        urls.push_back(cache->localFileURL(file));
    }
    EventCounter counter;
    cache->dataAvailable += Poco::delegate(&counter, &EventCounter::on);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                for (const std::string& url : urls) {
                    const std::vector<unsigned char> data = cache->requestData(url);
                    if (std::string(data.begin(), data.end()) != image)
                        ++wrong;
                }
            }
        });
    }
    int owners[3];
    threads.emplace_back([&] {
        for (int round = 0; round < 30; ++round) {
            for (const std::string& url : urls)
                cache->request(url, nullptr, &owners[round % 3]);
            cache->cancelPendingRequests(&owners[(round + 1) % 3]);
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 10; ++round) {
            cache->reset();
            cache->getCacheEntry(urls[round % urls.size()]);
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // After the storm the worker still serves and announces what is queued
    // (what the storm queued may all have gone with a reset, which clears
    // the queue).
    for (const std::string& url : urls)
        cache->request(url, nullptr, &owners[1]);
    EXPECT_TRUE(waitUntil([&] { return counter.count.load() > 0; }));
    for (const std::string& url : urls)
        cache->request(url, nullptr, nullptr);
    temp.reset(); // with requests still queued
    EXPECT_EQ(wrong.load(), 0);
}
