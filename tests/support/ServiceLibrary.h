// A content manager on temporary folders that talks to the fake
// distribution service, with the engine's timing rules on a manual clock
// and a recorder of its announcements. The account "me@example.com"
// (password "pw 1") exists on the service; nobody is signed in at first.
#pragma once

#include "fakes/FakeDistributionService.h"
#include "support/LibraryFixture.h"
#include "support/ManualClock.h"

#include "library/ContentManager.h"

#include <string>
#include <vector>

namespace QeraTest {

struct ServiceLibrary {
    static constexpr const char* EMAIL = "me@example.com";
    static constexpr const char* PASSWORD = "pw 1";

    QeraFake::FakeDistributionService service;
    TempDir dir;
    std::string statusPath = dir.file("status");
    std::string contentPath = dir.file("content");
    std::string database = statusPath + "/content.db";
    ManualClock clock;
    YEX::ContentManager manager;
    ManagerRecorder recorder{manager};

    explicit ServiceLibrary(bool activate = true) {
        service.withState([](QeraFake::ServiceState& s) { s.accounts[EMAIL] = PASSWORD; });
        manager.setClock(&clock);
        manager.setStatusPath(statusPath);
        manager.setContentPath(contentPath);
        manager.setServiceURL(service.url());
        if (activate) {
            start();
        }
    }

    // Activates the manager and waits until its start-up tasks have ended.
    void start() {
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
        EXPECT_EQ(manager.getStatus(), YEX::ContentManager::STATUS_READY);
        recorder.clear();
    }

    // Signs in through the account task and waits for the update it starts.
    void signIn(const std::string& email = EMAIL, const std::string& password = PASSWORD) {
        recorder.clear();
        manager.login(email, password);
        ASSERT_TRUE(recorder.waitFor("finished:ContentAccountUpdateTask"));
        ASSERT_EQ(recorder.events("failed:"), std::vector<std::string>());
        ASSERT_TRUE(recorder.waitFor("finished:ContentUpdateTask"));
        ASSERT_TRUE(waitUntil([&] { return manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
        ASSERT_EQ(recorder.events("failed:"), std::vector<std::string>());
    }

    // One update task, waited for; the failures it reported.
    std::vector<std::string> update() {
        recorder.clear();
        manager.update();
        EXPECT_TRUE(recorder.waitFor("finished:ContentUpdateTask"));
        EXPECT_TRUE(waitUntil([&] { return manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
        return recorder.events("failed:");
    }

    // The names of the actions the service received, in order.
    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const auto& call : service.calls()) {
            names.push_back(call.action);
        }
        return names;
    }
};

} // namespace QeraTest
