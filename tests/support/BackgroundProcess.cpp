/*
 * Spawns one child process, keeps its pid until waitpid has reaped it, and probes loopback ports
 * to learn when it is ready. A pid of -1 means there is nothing to signal or reap, so running()
 * and stop() can follow each other in either order. A test calls start(), then waitForPorts(),
 * which polls both the child and its ports.
 */
#include "support/BackgroundProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace QeraTest {

BackgroundProcess::~BackgroundProcess() { stop(); }

void BackgroundProcess::start(const std::vector<std::string>& args, const std::string& outputFile) {
    if (args.empty())
        throw std::invalid_argument("no program given");
    // A second start() ends and reaps the earlier child before its pid is overwritten.
    stop();
    _status = -1;
    // argv needs writable char pointers; they point into this copy, which must stay unchanged
    // until the spawn.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Must follow the opening of descriptor 1, so that standard error shares the output file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawnp(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _pid = -1;
        throw std::runtime_error("cannot run " + args[0]);
    }
}

bool BackgroundProcess::running() {
    if (_pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once reaped; an exit code of
    // 3 is stored as 768.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _status = status;
        _pid = -1;
        return false;
    }
    return true;
}

void BackgroundProcess::stop() {
    if (_pid <= 0)
        return;
    kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
    _status = status;
    _pid = -1;
}

bool loopbackPortOpen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

bool waitForPorts(BackgroundProcess& process, const std::vector<int>& ports, long timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!process.running())
            return false;
        bool all = true;
        // After the first closed port, && skips the remaining probes of this round.
        for (int port : ports)
            all = all && loopbackPortOpen(port);
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace QeraTest
