// Tells when names gain an owner on their buses (a desktop service starts,
// or starts again). The watches run on a GLib main context of their own, on
// a thread of their own: neither the toolkit's event loop nor the call
// queue's jobs need to run for a service's arrival to be seen.
#pragma once

#include "platform/desktop/DBusCallQueue.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace QeraPlatform {

class DBusNameWatch {
public:
    struct Name {
        DBusCallQueue::Bus bus;
        std::string name;
    };
    // Told on the watch's thread with the index of the name in `names`:
    // once at the start for each name owned then, and each time one gains
    // an owner later.
    using Appeared = std::function<void(size_t index)>;

    // Starts watching at once. A bus that cannot be reached is not watched
    // (its names never appear).
    DBusNameWatch(std::vector<Name> names, Appeared appeared);
    // Ends the watches; no call of `appeared` is under way or follows once
    // it returns.
    ~DBusNameWatch();
    DBusNameWatch(const DBusNameWatch&) = delete;
    DBusNameWatch& operator=(const DBusNameWatch&) = delete;

private:
    struct Watched {
        DBusNameWatch* watch;
        size_t index;
    };

    void run();

    const std::vector<Name> _names;
    const Appeared _appeared;
    GMainContext* _context;
    GMainLoop* _loop;
    GCancellable* _cancellable;
    size_t _unwatched = 0; // on the watch's thread only
    std::thread _thread;   // last: it starts once the rest is set
};

} // namespace QeraPlatform
