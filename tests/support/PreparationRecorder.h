// Records the statuses an item access announces, with the threads they
// came on, and waits for them with a bound. Statuses print with their
// enum names.
#pragma once

#include "support/TestSupport.h"

#include "library/item/ContentItemData.h"
#include "platform/ThreadName.h"

#include <Poco/Delegate.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace YEX {

// Keeps the history of statuses that an item access announces, so that a test can check their
// order, their threads and when they came. The recorder's delegate on statusChanged appends to two
// lists under a mutex and wakes the waiters, while the test thread copies the lists or blocks on
// the condition variable. The subscription lasts from constructor to destructor, so an access
// deleted earlier must be reported through forget(), or the destructor would use a dead object.
inline const char* statusName(ContentItemData::Status status) {
    switch (status) {
    case ContentItemData::STATUS_NONE: return "STATUS_NONE";
    case ContentItemData::STATUS_STARTED: return "STATUS_STARTED";
    case ContentItemData::STATUS_INIT_DOWNLOAD: return "STATUS_INIT_DOWNLOAD";
    case ContentItemData::STATUS_PREPARING_DATA: return "STATUS_PREPARING_DATA";
    case ContentItemData::STATUS_READY: return "STATUS_READY";
    case ContentItemData::STATUS_FAILED: return "STATUS_FAILED";
    case ContentItemData::STATUS_FAILED_DESCRIPTION: return "STATUS_FAILED_DESCRIPTION";
    case ContentItemData::STATUS_CANCELLED: return "STATUS_CANCELLED";
    case ContentItemData::STATUS_TOO_SLOW: return "STATUS_TOO_SLOW";
    }
    // Reached only by a value outside the cases above; with no default label, compilers can warn
    // when a new enumerator lacks its case.
    return "STATUS_?";
}

// How GoogleTest prints a status in a failed expectation.
inline void PrintTo(ContentItemData::Status status, std::ostream* out) { *out << statusName(status); }

} // namespace YEX

namespace QeraTest {

typedef std::vector<YEX::ContentItemData::Status> Statuses;

class PreparationRecorder {
public:
    // Statuses announced before this point are not recorded, so construct the recorder before
    // starting the preparation.
    explicit PreparationRecorder(YEX::ContentItemData& access) : _access(&access) {
        _access->statusChanged += Poco::delegate(this, &PreparationRecorder::onStatus);
    }
    ~PreparationRecorder() {
        if (_access != nullptr)
            _access->statusChanged -= Poco::delegate(this, &PreparationRecorder::onStatus);
    }
    PreparationRecorder(const PreparationRecorder&) = delete;
    PreparationRecorder& operator=(const PreparationRecorder&) = delete;

    // The access is deleted: nothing to unsubscribe from any more.
    void forget() { _access = nullptr; }

    Statuses statuses() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _statuses;
    }
    // Entry i belongs to entry i of statuses(), but each call locks separately: a status arriving
    // in between makes the later copy longer.
    std::vector<std::string> threadNames() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _threads;
    }

    // Until the status has been announced (at most the timeout).
    bool waitFor(YEX::ContentItemData::Status status, long timeoutMs = QeraTest::HANG_GUARD_MS) const {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate is tested before sleeping and searches the whole history, so a status
        // announced earlier returns true at once; false means the timeout passed.
        return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (YEX::ContentItemData::Status s : _statuses)
                if (s == status)
                    return true;
            return false;
        });
    }

    // Until a status that ends a preparation has been announced.
    bool waitForEnd(long timeoutMs = QeraTest::HANG_GUARD_MS) const {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            // Only the latest status counts: READY followed by STARTED keeps waiting, whereas
            // waitFor(READY) would succeed.
            return !_statuses.empty() && isEnd(_statuses.back());
        });
    }

    static bool isEnd(YEX::ContentItemData::Status s) {
        return s == YEX::ContentItemData::STATUS_READY || s == YEX::ContentItemData::STATUS_FAILED ||
               s == YEX::ContentItemData::STATUS_FAILED_DESCRIPTION || s == YEX::ContentItemData::STATUS_CANCELLED;
    }

private:
    // Runs on the announcing thread, which is why the current thread's name is the one to store.
    void onStatus(const void*, const YEX::ContentItemData::Status& status) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _statuses.push_back(status);
            _threads.push_back(QeraPlatform::currentThreadName());
        }
        // Notified after the lock is released, so woken threads can take the mutex; all are woken
        // because they may wait for different statuses.
        _changed.notify_all();
    }

    YEX::ContentItemData* _access;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    Statuses _statuses;
    std::vector<std::string> _threads;
};

} // namespace QeraTest
