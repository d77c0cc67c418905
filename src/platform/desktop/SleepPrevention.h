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

    // How a request ended.
    enum class Result {
        // Taken, or dropped.
        DONE,
        // The desktop has no service for the kind (no bus, or nothing that
        // owns the service's name or answers its call): asking again is
        // useless until one appears (see watchServices).
        NO_SERVICE,
        // The service is there and refused, or did not answer in time.
        FAILED,
    };

    // The outcome of one request, told once, on a thread of the
    // implementation: how it ended and, when not DONE, why.
    using Outcome = std::function<void(Result result, const std::string& error)>;

    // Told, on a thread of the implementation, that a service for the kind
    // is on the desktop: at the start when it is there already, and each
    // time it appears later.
    using Appeared = std::function<void(Kind kind)>;

    virtual ~SleepPrevention() = default;

    // Asks for an assertion of that kind for `who` (the application) and
    // `why`. Returns its id (never 0) at once; the outcome follows.
    virtual unsigned int acquire(Kind kind, const std::string& who, const std::string& why, Outcome outcome) = 0;
    // Drops the assertion of that id, after its acquisition has ended; one
    // that failed holds nothing, and releasing it succeeds. It ends DONE or
    // FAILED.
    virtual void release(unsigned int id, Outcome outcome) = 0;

    // Calls `appeared` from then on, in place of an earlier one; an empty
    // one stops the calls. A call already under way when it is replaced
    // may end after this returns.
    virtual void watchServices(Appeared appeared) = 0;
};

} // namespace QeraPlatform
