// Sleep prevention on a freedesktop session: system sleep through logind's
// Inhibit("idle") on the system bus (the assertion is the file descriptor
// it hands out, kept open while held), display sleep through the session's
// org.freedesktop.ScreenSaver Inhibit and UnInhibit.
#pragma once

#include "platform/desktop/DBusCallQueue.h"
#include "platform/desktop/SleepPrevention.h"

#include <atomic>
#include <map>

namespace QeraPlatform {

class DesktopSleepPrevention : public SleepPrevention {
public:
    DesktopSleepPrevention();
    // Drops what is still held.
    ~DesktopSleepPrevention() override;

    unsigned int acquire(Kind kind, const std::string& who, const std::string& why, Outcome outcome) override;
    void release(unsigned int id, Outcome outcome) override;

private:
    struct Held {
        Kind kind;
        int fd;               // logind's inhibitor, PREVENT_SYSTEM_SLEEP
        unsigned int cookie;  // the screen saver's, PREVENT_DISPLAY_SLEEP
    };

    bool inhibitSystemSleep(const std::string& who, const std::string& why, Held& held, std::string& error);
    bool inhibitDisplaySleep(const std::string& who, const std::string& why, Held& held, std::string& error);
    bool drop(const Held& held, std::string& error);

    std::atomic<unsigned int> _nextId{1};
    std::map<unsigned int, Held> _held; // on the queue's thread only
    DBusCallQueue _queue;               // last: its thread ends first
};

} // namespace QeraPlatform
