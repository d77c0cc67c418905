// Runs the desktop layers' D-Bus calls one after another on a thread of its
// own, so that a missing bus or a service that does not answer never holds
// the caller (the user interface posts its calls and goes on).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace QeraPlatform {

class DBusCallQueue {
public:
    enum Bus { SESSION_BUS, SYSTEM_BUS };

    // Milliseconds a call waits for its answer.
    static const int CALL_TIMEOUT_MS;

    DBusCallQueue();
    // Cancels the call in flight, runs what is still queued (calls fail at
    // once then) and ends the thread.
    ~DBusCallQueue();
    DBusCallQueue(const DBusCallQueue&) = delete;
    DBusCallQueue& operator=(const DBusCallQueue&) = delete;

    // Queues a job; jobs run in the order posted.
    void post(std::function<void()> job);

    // On the queue's thread only: the connection to the bus (made on first
    // use and kept), or null with the reason in error when the bus cannot
    // be reached (asked again by the next job).
    GDBusConnection* connection(Bus bus, std::string& error);
    // Cancelled when the queue goes: give it to every blocking call.
    GCancellable* cancellable() const { return _cancellable; }

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    GCancellable* _cancellable;
    GDBusConnection* _connections[2] = {nullptr, nullptr};
    std::thread _thread;
};

} // namespace QeraPlatform
