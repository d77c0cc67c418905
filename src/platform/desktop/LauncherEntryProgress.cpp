#include "platform/desktop/LauncherEntryProgress.h"

#include <gio/gio.h>

namespace QeraPlatform {

const char* const LauncherEntryProgress::INTERFACE = "com.canonical.Unity.LauncherEntry";
const char* const LauncherEntryProgress::OBJECT_PATH = "/com/canonical/unity/launcherentry/qera_player";

LauncherEntryProgress::LauncherEntryProgress(const std::string& desktopFile) : _uri("application://" + desktopFile) {}

void LauncherEntryProgress::update(double progress, bool visible) {
    _queue.post([this, progress, visible] {
        std::string error;
        GDBusConnection* bus = _queue.connection(DBusCallQueue::SESSION_BUS, error);
        if (bus == nullptr) {
            return; // no session bus: no launcher to tell
        }
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress));
        g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
        // A signal needs no answer; a failure to queue it changes nothing
        // that the caller could act on.
        g_dbus_connection_emit_signal(bus, nullptr, OBJECT_PATH, INTERFACE, "Update",
                                      g_variant_new("(sa{sv})", _uri.c_str(), &properties), nullptr);
    });
}

} // namespace QeraPlatform
