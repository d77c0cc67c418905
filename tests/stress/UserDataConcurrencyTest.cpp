// The user-data store under load: writers on several threads while the
// worker and a caller synchronise with the fake service at the same time,
// and the sign-in window shared by their clients. Built also under
// ThreadSanitizer, which reports unguarded fields and lock-order
// inversions.
#include "support/ServiceLibrary.h"

#include "library/UserData.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace QeraTest;
using QeraFake::ServiceState;
using YEX::UserData;

TEST(UserDataConcurrencyTest, WritersAndSynchronisationsLoseNoValue) {
    ServiceLibrary lib;
    lib.signIn();
    UserData* store = lib.manager.userData();
    const int writers = 4;
    const int values = 40;
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&, t] {
            for (int v = 0; v < values; ++v) {
                store->write("t" + std::to_string(t) + "/k" + std::to_string(v), std::to_string(v * 10 + t));
                if (v % 8 == 0) {
                    store->syncAsync(); // the worker joins in
                }
            }
        });
    }
    std::thread syncing([&] {
        while (writing.load()) {
            EXPECT_TRUE(store->sync(nullptr));
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    writing.store(false);
    syncing.join();
    lib.clock.advanceSeconds(1);
    ASSERT_TRUE(store->sync(nullptr));

    std::map<std::string, std::string> received;
    lib.service.withState([&](ServiceState& s) {
        for (const auto& value : s.cloudData) {
            received[value.first] = value.second.content;
        }
    });
    for (int t = 0; t < writers; ++t) {
        for (int v = 0; v < values; ++v) {
            const std::string name = "t" + std::to_string(t) + "/k" + std::to_string(v);
            EXPECT_EQ(received[name], std::to_string(v * 10 + t)) << name;
        }
    }
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
}
