/*
 * Turns the byte counts passed to update into a rate and a time left, one window at a time. reset
 * sets the start of the first window, update closes a window once it has lasted long enough and
 * opens the next, and timeToNextUpdate reads the same window state to tell how long that will
 * take.
 */
#include "net/TransferRateMeter.h"

#include <Poco/Timestamp.h>

#include <algorithm>

namespace YEX {

TransferRateMeter::TransferRateMeter(Clock clock) : _clock(std::move(clock)) {}

Poco::Int64 TransferRateMeter::now() const {
    return _clock ? _clock() : Poco::Timestamp().epochMicroseconds();
}

void TransferRateMeter::setTiming(long startDelayMs, long windowMs) {
    _startDelayMs = startDelayMs;
    _windowMs = windowMs;
}

void TransferRateMeter::reset() {
    _rate = 0;
    _remainingTime = -1;
    // The start lies in the future, so update sees a negative elapsed time and returns during the
    // delay.
    _windowStart = now() + static_cast<Poco::Int64>(_startDelayMs.load()) * 1000;
    _windowBytes = 0;
}

void TransferRateMeter::update(Poco::UInt64 bytesDone, Poco::UInt64 totalSize) {
    const Poco::Int64 t = now();
    const Poco::Int64 window = std::max(1L, _windowMs.load());
    const Poco::Int64 elapsedMicros = t - _windowStart.load();
    if (elapsedMicros < window * 1000)
        return;
    const Poco::UInt64 atStart = _windowBytes.load();
    if (atStart != 0) {
        // The difference below is unsigned and would wrap if the count went back, as after a
        // restarted download.
        if (bytesDone <= atStart) {
            _rate = 0;
            _remainingTime = -1;
        } else {
            // KiB per second over the time that really passed (at least
            // one window, never 0).
            const double seconds = static_cast<double>(elapsedMicros) / 1e6;
            // For example, 2 MiB more in 4 s gives 2048 / 4 = 512 KiB/s; with 7 MiB left, 7168 /
            // 512 = 14 s remain.
            const int r = static_cast<int>(static_cast<double>(bytesDone - atStart) / 1024.0 / seconds);
            _rate = r;
            const Poco::Int32 leftKiB =
                static_cast<Poco::Int32>((totalSize > bytesDone ? totalSize - bytesDone : 0) / 1024);
            // A rate below 1 KiB/s truncates to 0, which must not be divided by.
            _remainingTime = r > 0 ? leftKiB / r : -1;
        }
    }
    _windowBytes = bytesDone;
    _windowStart = t;
}

Poco::Int64 TransferRateMeter::timeToNextUpdate() const {
    const Poco::Int64 window = _windowMs.load();
    const Poco::Int64 elapsedMs = (now() - _windowStart.load()) / 1000;
    Poco::Int64 t = window - elapsedMs;
    // Right after reset with the default timing this gives 3000 + 6000 + 3000 = 12000 ms. The
    // result is negative when a block is overdue.
    if (_rate.load() == 0 && _windowBytes.load() == 0)
        t += window;
    return t;
}

} // namespace YEX
