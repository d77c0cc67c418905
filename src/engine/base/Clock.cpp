#include "base/Clock.h"

namespace YEX {

Clock::~Clock() = default;

namespace {

class SystemClock : public Clock {
public:
    Poco::Timestamp now() const override { return Poco::Timestamp(); }

    bool waitUntil(Poco::Event& event, const Poco::Timestamp& deadline) override {
        const Poco::Timestamp::TimeDiff left = deadline - Poco::Timestamp();
        if (left <= 0) {
            return event.tryWait(0);
        }
        // Whole milliseconds, at least one, so that the deadline is reached.
        const Poco::Timestamp::TimeDiff ms = (left + 999) / 1000;
        return event.tryWait(ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(ms));
    }
};

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace YEX
