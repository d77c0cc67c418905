#include "platform/desktop/DBusCallQueue.h"

#include <gio/gio.h>

namespace QeraPlatform {

const int DBusCallQueue::CALL_TIMEOUT_MS = 5000;

DBusCallQueue::DBusCallQueue() : _cancellable(g_cancellable_new()), _thread([this] { run(); }) {}

DBusCallQueue::~DBusCallQueue() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    g_cancellable_cancel(_cancellable);
    _wake.notify_all();
    _thread.join();
    for (GDBusConnection*& c : _connections) {
        if (c != nullptr) {
            g_object_unref(c);
            c = nullptr;
        }
    }
    g_object_unref(_cancellable);
}

void DBusCallQueue::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

GDBusConnection* DBusCallQueue::connection(Bus bus, std::string& error) {
    GDBusConnection*& slot = _connections[bus == SYSTEM_BUS ? 1 : 0];
    if (slot != nullptr) {
        if (!g_dbus_connection_is_closed(slot)) {
            return slot;
        }
        g_object_unref(slot);
        slot = nullptr;
    }
    GError* failure = nullptr;
    slot = g_bus_get_sync(bus == SYSTEM_BUS ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, _cancellable, &failure);
    if (slot == nullptr) {
        error = failure != nullptr ? failure->message : "no bus";
        g_clear_error(&failure);
        return nullptr;
    }
    // The shared connection would end the whole process when the bus goes.
    g_dbus_connection_set_exit_on_close(slot, FALSE);
    return slot;
}

void DBusCallQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A job reports to its caller through its own callback; one that
            // throws has nothing left to tell, and the jobs after it must run.
        }
    }
}

} // namespace QeraPlatform
