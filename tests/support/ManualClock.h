// A clock for the engine's timing rules that moves only when the test moves
// it. A wait on it ends when its event is signalled or when the test has
// moved the clock to the deadline; the test can see who waits for what.
#pragma once

#include "support/TestSupport.h"

#include "base/Clock.h"

#include <Poco/Event.h>
#include <Poco/Timestamp.h>

#include <condition_variable>
#include <set>
#include <mutex>

namespace QeraTest {

class ManualClock : public YEX::Clock {
public:
    explicit ManualClock(const Poco::Timestamp& start = Poco::Timestamp());

    Poco::Timestamp now() const override;
    bool waitUntil(Poco::Event& event, const Poco::Timestamp& deadline) override;

    void set(const Poco::Timestamp& time);
    void advance(Poco::Timestamp::TimeDiff microseconds);
    void advanceSeconds(double seconds) { advance(static_cast<Poco::Timestamp::TimeDiff>(seconds * 1e6)); }

    // Waits (at most timeoutMs of real time) until a thread waits on this
    // clock for exactly that deadline.
    bool waitForWaiter(const Poco::Timestamp& deadline, long timeoutMs = QeraTest::HANG_GUARD_MS);
    // How many waits have begun so far.
    int waitsBegun() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    Poco::Timestamp _now;
    std::multiset<Poco::Timestamp::TimeVal> _deadlines; // of the waits under way
    int _waitsBegun = 0;
};

} // namespace QeraTest
