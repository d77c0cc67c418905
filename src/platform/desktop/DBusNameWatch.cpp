#include "platform/desktop/DBusNameWatch.h"

#include <gio/gio.h>

namespace QeraPlatform {

DBusNameWatch::DBusNameWatch(std::vector<Name> names, Appeared appeared)
    : _names(std::move(names)),
      _appeared(std::move(appeared)),
      _context(g_main_context_new()),
      _loop(g_main_loop_new(_context, FALSE)),
      _cancellable(g_cancellable_new()),
      _thread([this] { run(); }) {}

DBusNameWatch::~DBusNameWatch() {
    // A bus being connected gives up; a loop not yet running quits as soon
    // as it runs, since the quit is a source of its context.
    g_cancellable_cancel(_cancellable);
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        _loop, nullptr);
    g_source_attach(quit, _context);
    g_source_unref(quit);
    _thread.join();
    g_object_unref(_cancellable);
    g_main_loop_unref(_loop);
    g_main_context_unref(_context);
}

void DBusNameWatch::run() {
    g_main_context_push_thread_default(_context);
    std::vector<guint> watches;
    for (size_t index = 0; index < _names.size(); ++index) {
        const bool system = _names[index].bus == DBusCallQueue::SYSTEM_BUS;
        GError* failure = nullptr;
        GDBusConnection* bus =
            g_bus_get_sync(system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, _cancellable, &failure);
        if (bus == nullptr) {
            g_clear_error(&failure);
            continue;
        }
        // The shared connection would end the whole process when the bus goes.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        watches.push_back(g_bus_watch_name_on_connection(
            bus, _names[index].name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                const Watched* watched = static_cast<const Watched*>(data);
                watched->watch->_appeared(watched->index);
            },
            nullptr, new Watched{this, index},
            [](gpointer data) {
                Watched* watched = static_cast<Watched*>(data);
                ++watched->watch->_unwatched;
                delete watched;
            }));
        g_object_unref(bus);
    }
    g_main_loop_run(_loop);
    for (guint id : watches) {
        g_bus_unwatch_name(id);
    }
    // What the watches still had queued on the context runs (without
    // calling `appeared` any more) until each has let its data go.
    while (_unwatched < watches.size()) {
        g_main_context_iteration(_context, TRUE);
    }
    g_main_context_pop_thread_default(_context);
}

} // namespace QeraPlatform
