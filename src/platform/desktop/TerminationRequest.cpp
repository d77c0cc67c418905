/*
 * Turns SIGTERM and SIGINT into calls of one stored handler from the default main context; while a
 * handler is set, another install() only swaps it and the GLib sources stay.
 */
#include "platform/desktop/TerminationRequest.h"

#include <glib-unix.h>

#include <csignal>

namespace QeraPlatform {

namespace {

std::function<void()>& currentHandler() {
    static std::function<void()> handler;
    return handler;
}

gboolean onSignal(gpointer) {
    if (currentHandler()) {
        currentHandler()();
    }
    // Stays attached, so that a later signal is told too.
    return G_SOURCE_CONTINUE;
}

} // namespace

void TerminationRequest::install(std::function<void()> handler) {
    const bool first = !currentHandler();
    currentHandler() = std::move(handler);
    if (first) {
        g_unix_signal_add(SIGTERM, onSignal, nullptr);
        g_unix_signal_add(SIGINT, onSignal, nullptr);
    }
}

} // namespace QeraPlatform
