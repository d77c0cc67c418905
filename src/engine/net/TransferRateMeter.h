// The transfer rate of a download (KiB/s) and the time left at that rate,
// measured over windows: after each block of data the meter checks whether
// the current window has lasted its length; then it takes the bytes that
// came during the window over the time the window really lasted (on a slow
// link a block can take longer than a window) and opens the next window. A
// (re)start opens the first window only after a delay, and that first
// window records the byte count without giving a rate. The clock is the
// caller's choice (microseconds on any fixed epoch).
#pragma once

#include <Poco/Types.h>

#include <atomic>
#include <functional>

namespace YEX {

class TransferRateMeter {
public:
    typedef std::function<Poco::Int64()> Clock;

    static constexpr long DEFAULT_START_DELAY_MS = 6000;
    static constexpr long DEFAULT_WINDOW_MS = 3000;

    // The system clock unless another is given.
    explicit TransferRateMeter(Clock clock = Clock());

    TransferRateMeter(const TransferRateMeter&) = delete;
    TransferRateMeter& operator=(const TransferRateMeter&) = delete;

    void setTiming(long startDelayMs, long windowMs);
    long startDelayMs() const { return _startDelayMs.load(); }
    long windowMs() const { return _windowMs.load(); }

    // No rate known (0), no remaining time (-1); the first window opens
    // after the start delay.
    void reset();
    // After a block: the bytes present so far and the total size.
    void update(Poco::UInt64 bytesDone, Poco::UInt64 totalSize);

    int rate() const { return _rate.load(); }                   // KiB/s, 0 = unknown
    int remainingTime() const { return _remainingTime.load(); } // seconds, -1 = unknown
    // Milliseconds until the current window closes, plus one window more
    // while no window has been measured yet (the first one gives no rate).
    Poco::Int64 timeToNextUpdate() const;

private:
    Poco::Int64 now() const;

    Clock _clock;
    std::atomic<long> _startDelayMs{DEFAULT_START_DELAY_MS};
    std::atomic<long> _windowMs{DEFAULT_WINDOW_MS};
    std::atomic<int> _rate{0};
    std::atomic<int> _remainingTime{-1};
    std::atomic<Poco::Int64> _windowStart{0}; // microseconds
    std::atomic<Poco::UInt64> _windowBytes{0}; // 0 = no window measured yet
};

} // namespace YEX
