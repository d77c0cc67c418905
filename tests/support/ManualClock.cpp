/*
 * Lets threads wait on a time that only set() and advance() move. waitUntil() files its deadline
 * and polls the event until the clock gets there, and waitForWaiter() blocks on the same condition
 * variable until such a deadline is on file. One mutex guards the time, the deadlines and the
 * count.
 */
#include "support/ManualClock.h"

#include <chrono>

namespace QeraTest {

ManualClock::ManualClock(const Poco::Timestamp& start) : _now(start) {}

Poco::Timestamp ManualClock::now() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _now;
}

bool ManualClock::waitUntil(Poco::Event& event, const Poco::Timestamp& deadline) {
    std::unique_lock<std::mutex> lock(_mutex);
    ++_waitsBegun;
    auto entry = _deadlines.insert(deadline.epochMicroseconds());
    _changed.notify_all();
    bool signalled = false;
    for (;;) {
        // The deadline is tested first, so an event already signalled at that moment still returns
        // true through the zero-length try.
        if (_now >= deadline) {
            lock.unlock();
            signalled = event.tryWait(0);
            lock.lock();
            break;
        }
        // The event cannot be waited for together with the clock: it is
        // looked at every few milliseconds while the clock stands.
        lock.unlock();
        signalled = event.tryWait(2);
        lock.lock();
        if (signalled) {
            break;
        }
    }
    // Erasing by iterator drops one entry, so another wait for the same deadline stays on file.
    _deadlines.erase(entry);
    _changed.notify_all();
    return signalled;
}

void ManualClock::set(const Poco::Timestamp& time) {
    std::lock_guard<std::mutex> lock(_mutex);
    _now = time;
    _changed.notify_all();
}

void ManualClock::advance(Poco::Timestamp::TimeDiff microseconds) {
    std::lock_guard<std::mutex> lock(_mutex);
    _now += microseconds;
    _changed.notify_all();
}

bool ManualClock::waitForWaiter(const Poco::Timestamp& deadline, long timeoutMs) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return _deadlines.count(deadline.epochMicroseconds()) > 0; });
}

int ManualClock::waitsBegun() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _waitsBegun;
}

} // namespace QeraTest
