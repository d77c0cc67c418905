// Base of long operations that report progress and can be cancelled: the
// worker updates done and total and looks at cancelled between steps; the
// user interface polls progress() and calls cancel() from its own thread.
#pragma once

#include <Poco/Types.h>

#include <atomic>
#include <mutex>

namespace YEX {

class StatusSource {
public:
    StatusSource() = default;
    StatusSource(const StatusSource&) = delete;
    StatusSource& operator=(const StatusSource&) = delete;

    // 0 to 100; the sub-source's progress while one is set.
    virtual Poco::UInt64 progress() const;
    // Cancels the sub-source too.
    virtual void cancel();

    bool isCancelled() const { return _cancelled.load(); }

protected:
    ~StatusSource() = default;

    std::atomic<Poco::UInt64> _done{0};
    std::atomic<Poco::UInt64> _total{100};
    std::atomic<bool> _cancelled{false};
    // Sets (or, with null, clears) the operation delegated to. Once this
    // returns, the user interface thread no longer calls into the previous
    // one, so the worker may then destroy it.
    void setSubSource(StatusSource* sub);

private:
    mutable std::mutex _subSourceMutex; // held while calling into the sub-source
    StatusSource* _subSource = nullptr;  // not owned
};

} // namespace YEX
