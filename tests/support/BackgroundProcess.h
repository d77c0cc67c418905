// A peer program run in the background by a test (nginx, tinyproxy, ...),
// its standard output and error appended to a file; stopped with SIGTERM
// and reaped when the object goes away.
#pragma once

#include "support/TestSupport.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace QeraTest {

class BackgroundProcess {
public:
    BackgroundProcess() = default;
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Starts args[0] (looked up on the PATH) with the arguments; throws
    // std::runtime_error when it cannot be run.
    void start(const std::vector<std::string>& args, const std::string& outputFile);

    // False once the program has ended (it is reaped then).
    bool running();

    // Sends SIGTERM and waits for the end. Harmless when not running.
    void stop();

    pid_t pid() const { return _pid; }
    // The wait status (as waitpid gives it) of the program once running() or
    // stop() has reaped it; -1 before.
    int lastStatus() const { return _status; }

private:
    pid_t _pid = -1;
    int _status = -1;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool loopbackPortOpen(int port);

// Waits up to timeoutMs until every port accepts connections; false when
// the process ends first or the time runs out.
bool waitForPorts(BackgroundProcess& process, const std::vector<int>& ports, long timeoutMs = HANG_GUARD_MS);

} // namespace QeraTest
