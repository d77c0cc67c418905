// The time of the engine's timing rules (the sign-in window, the user-data
// synchronisation delays, the speed reports of downloads) and the waits
// that follow it. The system clock serves the program; tests install one
// whose time they move by hand, so that no rule needs real waiting.
#pragma once

#include <Poco/Event.h>
#include <Poco/Timestamp.h>

namespace YEX {

class Clock {
public:
    virtual ~Clock();

    virtual Poco::Timestamp now() const = 0;
    // Waits until the event is signalled (true) or this clock reaches the
    // deadline (false); a deadline that has passed returns at once, with
    // the event's state taken as it is.
    virtual bool waitUntil(Poco::Event& event, const Poco::Timestamp& deadline) = 0;

    // The real time; waits are the event's own timed waits.
    static Clock& system();
};

} // namespace YEX
