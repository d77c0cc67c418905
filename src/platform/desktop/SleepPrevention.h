// Keeping the system or the display from idle sleep: assertions that the
// desktop honours while they are held.
#pragma once

#include <functional>
#include <string>

namespace QeraPlatform {

class SleepPrevention {
public:
    enum Kind {
        PREVENT_SYSTEM_SLEEP,
        PREVENT_DISPLAY_SLEEP,
    };

    // The outcome of one request, told once, on a thread of the
    // implementation: whether it succeeded and, when not, why.
    using Outcome = std::function<void(bool succeeded, const std::string& error)>;

    virtual ~SleepPrevention() = default;

    // Asks for an assertion of that kind for `who` (the application) and
    // `why`. Returns its id (never 0) at once; the outcome follows.
    virtual unsigned int acquire(Kind kind, const std::string& who, const std::string& why, Outcome outcome) = 0;
    // Drops the assertion of that id, after its acquisition has ended; one
    // that failed holds nothing, and releasing it succeeds.
    virtual void release(unsigned int id, Outcome outcome) = 0;
};

} // namespace QeraPlatform
