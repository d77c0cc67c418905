// Sleep prevention on a freedesktop session: system sleep through logind's
// Inhibit("idle") on the system bus (the assertion is the file descriptor
// it hands out, kept open while held), display sleep through the session's
// org.freedesktop.ScreenSaver Inhibit and UnInhibit. Both names are watched
// from the start, so that on a desktop that lacked one the caller is told
// when it comes.
#pragma once

#include "platform/desktop/DBusCallQueue.h"
#include "platform/desktop/DBusNameWatch.h"
#include "platform/desktop/SleepPrevention.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace QeraPlatform {

class DesktopSleepPrevention : public SleepPrevention {
public:
    DesktopSleepPrevention();
    // Drops what is still held.
    ~DesktopSleepPrevention() override;

    unsigned int acquire(Kind kind, const std::string& who, const std::string& why, Outcome outcome) override;
    void release(unsigned int id, Outcome outcome) override;
    void watchServices(Appeared appeared) override;

private:
    struct Held {
        Kind kind;
        int fd;               // logind's inhibitor, PREVENT_SYSTEM_SLEEP
        unsigned int cookie;  // the screen saver's, PREVENT_DISPLAY_SLEEP
    };

    Result inhibitSystemSleep(const std::string& who, const std::string& why, Held& held, std::string& error);
    Result inhibitDisplaySleep(const std::string& who, const std::string& why, Held& held, std::string& error);
    bool drop(const Held& held, std::string& error);
    void appeared(size_t service);

    std::atomic<unsigned int> _nextId{1};
    std::map<unsigned int, Held> _held; // on the queue's thread only
    std::mutex _appearedLock;
    Appeared _appeared;                 // under _appearedLock
    DBusCallQueue _queue;               // after what its jobs use: its thread ends first
    // Made once the queue is there (an appearance may ask for an assertion
    // at once) and ended first of all in the destructor.
    std::unique_ptr<DBusNameWatch> _watch;
};

} // namespace QeraPlatform
