// Whole seconds since the Unix epoch, the form the library database keeps
// its dates in.
#pragma once

#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <limits>

namespace YEX {

// Fractions of a second are dropped.
inline Poco::Int64 toEpochSeconds(const Poco::Timestamp& time) { return time.epochMicroseconds() / 1000000; }

// Seconds beyond what a timestamp can hold (a damaged row) are clamped.
inline Poco::Timestamp fromEpochSeconds(Poco::Int64 seconds) {
    const Poco::Int64 limit = std::numeric_limits<Poco::Int64>::max() / 1000000;
    if (seconds > limit) {
        seconds = limit;
    } else if (seconds < -limit) {
        seconds = -limit;
    }
    return Poco::Timestamp(seconds * 1000000);
}

} // namespace YEX
