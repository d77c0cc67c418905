// Follows one named task of a content manager the way a task dialog does,
// through ContentManagerTaskHelper: run() starts the task, waits for its
// end and hands back what the helper read (failed flag, result, message).
#pragma once

#include "support/TestSupport.h"

#include "library/ContentManagerTaskHelper.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace QeraTest {

struct TaskOutcome {
    bool failed = false;
    int result = -1;
    std::string message;
    bool finished = false; // false: the task did not end within the wait
};

class TaskFollower : public YEX::ContentManagerTaskHelper {
public:
    explicit TaskFollower(YEX::ContentManager& manager) : YEX::ContentManagerTaskHelper(manager) {}
    // Its handlers use its own lock and counts.
    ~TaskFollower() override { stopObserving(); }

    // Follows taskName, calls start (which starts the task) and waits for
    // the end of the task of that name.
    TaskOutcome run(const std::string& taskName, const std::function<void()>& start, long timeoutMs = QeraTest::HANG_GUARD_MS) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _starts = 0;
            _finishes = 0;
        }
        monitorTask(taskName);
        start();
        std::unique_lock<std::mutex> lock(_mutex);
        TaskOutcome outcome;
        outcome.finished =
            _cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _finishes > 0; });
        // The fields were written on the task's thread before the finish was
        // handed over under the mutex.
        outcome.failed = targetTaskFailed;
        outcome.result = static_cast<int>(targetTaskResult);
        outcome.message = targetTaskMessage;
        return outcome;
    }

    int starts() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _starts;
    }
    int finishes() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _finishes;
    }
    bool failedFlag() const { return targetTaskFailed; }
    int resultCode() const { return static_cast<int>(targetTaskResult); }
    const std::string& message() const { return targetTaskMessage; }

    void onTargetTaskStarted() override {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_starts;
    }
    void onTargetTaskFinished() override {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_finishes;
        }
        _cv.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    int _starts = 0;
    int _finishes = 0;
};

} // namespace QeraTest
