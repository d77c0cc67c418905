// The engine's notifications raised on many threads at once while the
// window handles them: the callbacks only queue, every handler runs on the
// user-interface thread, and the category tree is copied from the engine's
// published copies while task threads rebuild it (run under ThreadSanitizer too, where touching a
// window from an engine thread shows as a race with the pumping thread).
#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include "library/UserAction.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/stdpaths.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(EngineEventsTest, NotificationsFromOtherThreadsAreHandledOnTheUserInterfaceThreadInOrder) {
    wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
    wxTheApp->SetAppName("QERA Player");
    QeraTest::TempDir dir;
    delete wxConfigBase::Set(
        new wxFileConfig("QERA Player", "", dir.file("settings.conf"), "", wxCONFIG_USE_LOCAL_FILE));
    Poco::File(dir.file("content")).createDirectories();
    {
        YEX::ContentManager manager;
        manager.setStatusPath(dir.file("status"));
        manager.setContentPath(dir.file("content"));
        VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
        ASSERT_TRUE(QeraTest::pumpUntil([&] {
            return window->GetReadinessCount() == 1 && manager.getStatus() == YEX::ContentManager::STATUS_READY;
        }));

        // Four threads raise every kind of notification while this thread
        // keeps handling what they queued.
        std::atomic<int> running{4};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    const YEX::ContentManager::Status status =
                        i % 2 == 0 ? YEX::ContentManager::STATUS_UPDATING : YEX::ContentManager::STATUS_READY;
                    manager.statusChanged.notify(&manager, status);
                    const YEX::ContentManager::CloudStatus cloud = static_cast<YEX::ContentManager::CloudStatus>(i % 4);
                    manager.cloudStatusChanged.notify(&manager, cloud);
                    if (i % 20 == 0) {
                        // A rebuilt tree published while the window copies
                        // the one before: the window reads only copies.
                        manager.updateCategories();
                    } else {
                        manager.categoriesChanged.notify(&manager, i % 3 == 0);
                    }
                    manager.notifyItemChange(nullptr, YEX::ContentItemChange::CHANGE_DOWNLOAD_PROGRESS, "");
                    manager.requestUserAction(YEX::UserAction::ACTION_CLOUD_UPDATE_FAILED, "thread " +
                                                  std::to_string(t), "");
                }
                --running;
            });
        }
        while (running > 0) {
            QeraTest::pumpEvents();
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // The last queued status of all is a ready one: once the queue is
        // handled the status message is cleared, and the readiness step
        // never ran again.
        manager.statusChanged.notify(&manager, YEX::ContentManager::STATUS_READY);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetStatusMessage().empty(); }));
        QeraTest::pumpEvents();
        EXPECT_TRUE(window->GetStatusMessage().empty());
        EXPECT_EQ(1, window->GetReadinessCount());
        EXPECT_EQ(nullptr, window->GetItemList()->GetOverlayWindow());
        delete window;
        // After the window went, notifications reach nobody.
        manager.statusChanged.notify(&manager, YEX::ContentManager::STATUS_UPDATING);
        QeraTest::pumpEvents();
    }
    delete wxConfigBase::Set(nullptr);
}
