// Shared by the library, content and stress tests: a content manager on
// temporary folders, a recorder of its events and task notifications with
// bounded waits, and sqlite3 command-line helpers.
#pragma once

#include "base/URI.h"

#include "library/item/ContentItem.h"
#include "library/ContentManager.h"
#include "support/TestSupport.h"

#include <Poco/Delegate.h>
#include <Poco/NObserver.h>
#include <Poco/TaskNotification.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace QeraTest {

// Records what the manager announces, as short texts:
//   "status:N", "cloud:N", "item:TYPE:<content id or null>",
//   "action:TYPE:message:details", "categories:0|1",
//   "started:NAME", "failed:NAME:text", "finished:NAME".
class ManagerRecorder {
public:
    explicit ManagerRecorder(YEX::ContentManager& manager) : _manager(manager) {
        _manager.statusChanged += Poco::delegate(this, &ManagerRecorder::onStatus);
        _manager.cloudStatusChanged += Poco::delegate(this, &ManagerRecorder::onCloud);
        _manager.itemChanged += Poco::delegate(this, &ManagerRecorder::onItem);
        _manager.userActionRequired += Poco::delegate(this, &ManagerRecorder::onAction);
        _manager.categoriesChanged += Poco::delegate(this, &ManagerRecorder::onCategories);
        _manager.addObserver(Poco::NObserver<ManagerRecorder, Poco::TaskStartedNotification>(
            *this, &ManagerRecorder::onStarted));
        _manager.addObserver(Poco::NObserver<ManagerRecorder, Poco::TaskFailedNotification>(
            *this, &ManagerRecorder::onFailed));
        _manager.addObserver(Poco::NObserver<ManagerRecorder, Poco::TaskFinishedNotification>(
            *this, &ManagerRecorder::onFinished));
    }

    ~ManagerRecorder() {
        _manager.removeObserver(Poco::NObserver<ManagerRecorder, Poco::TaskStartedNotification>(
            *this, &ManagerRecorder::onStarted));
        _manager.removeObserver(Poco::NObserver<ManagerRecorder, Poco::TaskFailedNotification>(
            *this, &ManagerRecorder::onFailed));
        _manager.removeObserver(Poco::NObserver<ManagerRecorder, Poco::TaskFinishedNotification>(
            *this, &ManagerRecorder::onFinished));
        _manager.statusChanged -= Poco::delegate(this, &ManagerRecorder::onStatus);
        _manager.cloudStatusChanged -= Poco::delegate(this, &ManagerRecorder::onCloud);
        _manager.itemChanged -= Poco::delegate(this, &ManagerRecorder::onItem);
        _manager.userActionRequired -= Poco::delegate(this, &ManagerRecorder::onAction);
        _manager.categoriesChanged -= Poco::delegate(this, &ManagerRecorder::onCategories);
    }

    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

    // Only the events that start with the prefix, in order.
    std::vector<std::string> events(const std::string& prefix) {
        std::vector<std::string> result;
        for (const std::string& e : events()) {
            if (e.compare(0, prefix.size(), prefix) == 0) {
                result.push_back(e);
            }
        }
        return result;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.clear();
    }

    // Waits (at most the timeout) until an event starting with the text
    // has been recorded.
    // After activate(): both start-up tasks have ended. The init task's end
    // is announced on its own thread, possibly after the update task it
    // started has already ended.
    bool waitForStartUp(long timeoutMs = QeraTest::HANG_GUARD_MS) {
        return waitFor("finished:ContentUpdateTask", timeoutMs) && waitFor("finished:ContentInitTask", timeoutMs);
    }

    bool waitFor(const std::string& text, long timeoutMs = QeraTest::HANG_GUARD_MS) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& e : _events) {
                if (e.compare(0, text.size(), text) == 0) {
                    return true;
                }
            }
            return false;
        });
    }

    void add(const std::string& event) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _events.push_back(event);
        }
        _cv.notify_all();
    }

private:
    void onStatus(const void*, const YEX::ContentManager::Status& status) {
        add("status:" + std::to_string(static_cast<int>(status)));
    }
    void onCloud(const void*, const YEX::ContentManager::CloudStatus& status) {
        add("cloud:" + std::to_string(static_cast<int>(status)));
    }
    void onItem(const void*, const YEX::ContentItemChange& change);
    void onAction(const void*, const YEX::UserAction& action) {
        add("action:" + std::to_string(static_cast<int>(action.type)) + ":" + action.message + ":" + action.details);
    }
    void onCategories(const void*, const bool& has) { add(std::string("categories:") + (has ? "1" : "0")); }
    void onStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& n) { add("started:" + n->task()->name()); }
    void onFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>& n) {
        add("failed:" + n->task()->name() + ":" + n->reason().displayText());
    }
    void onFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& n) { add("finished:" + n->task()->name()); }

    YEX::ContentManager& _manager;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::string> _events;
};

inline void ManagerRecorder::onItem(const void*, const YEX::ContentItemChange& change) {
    add("item:" + std::to_string(static_cast<int>(change.type)) + ":" +
        (change.item != nullptr ? change.item->getContentId() : std::string("null")));
}

// A manager whose status folder and content folder lie in a temporary
// folder (the content folder "Downloads", the status folder ".DownloadStatus").
// A "file" URI whose path is exactly the given text.
inline YEX::URI fileURI(const std::string& path) {
    YEX::URI uri;
    uri.setScheme("file");
    uri.setRawPath(path);
    return uri;
}

// A local item of the manager's library, with its row, identified from
// its contents unless a type is preset.
inline YEX::ContentItem* addLocalItem(YEX::ContentManager& manager, const std::string& file,
                                      YEX::ContentItem::ContentType preset = YEX::ContentItem::CT_UNKNOWN) {
    YEX::ContentItem* item = new YEX::ContentItem(&manager, fileURI(file), preset, true);
    manager.addItem(item, true);
    return item;
}

struct ManagerOnTemp {
    TempDir dir;
    std::string statusPath = dir.file(".DownloadStatus");
    std::string contentPath = dir.file("Downloads");
    std::string database = statusPath + "/content.db";
    YEX::ContentManager manager;

    ManagerOnTemp() {
        manager.setStatusPath(statusPath);
        manager.setContentPath(contentPath);
    }
};

// A manager on temporary folders, activated and idle (status 4 after its
// update task), with a recorder of what it announced since.
struct ActiveManager : ManagerOnTemp {
    ManagerRecorder recorder{manager};

    ActiveManager() {
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
        EXPECT_EQ(recorder.events("failed:"), std::vector<std::string>());
        recorder.clear();
    }
};

// Runs SQL (one or more statements) with the sqlite3 command-line tool.
// The library's own connection may be inside a write transaction at that
// moment: the tool waits for it as the library's connection would, rather
// than failing with "database is locked".
inline CommandResult sqlite(const std::string& database, const std::string& sql) {
    return runShell("sqlite3 -batch -cmd '.timeout " + std::to_string(HANG_GUARD_MS) + "' " + shellQuote(database) + " " + shellQuote(sql));
}

// The output of a query, trimmed of the final line end; fails the test
// when sqlite3 does.
inline std::string query(const std::string& database, const std::string& sql) {
    CommandResult r = sqlite(database, sql);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

} // namespace QeraTest
