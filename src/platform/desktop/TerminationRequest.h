// A request to end the program (SIGTERM from the session or a process
// manager, SIGINT from a terminal), told on the thread that runs the
// default GLib main context (the toolkit's event loop), never inside the
// signal handler.
#pragma once

#include <functional>

namespace QeraPlatform {

class TerminationRequest {
public:
    // Calls `handler` for each request from then on; replaces an earlier one.
    static void install(std::function<void()> handler);
};

} // namespace QeraPlatform
