// Helpers shared by the test programs: temporary folders, running the
// independent peer tools (zip, python3, sqlite3, xmllint, ...) and files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QeraTest {

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string _path;
};

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a command line with /bin/sh and collects its output.
CommandResult runShell(const std::string& command);

// Quotes a text for use as one word of a shell command.
std::string shellQuote(const std::string& text);

// True when a program of that name is on the PATH.
bool haveProgram(const std::string& name);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Bytes that compress badly and differ from run to run of the seed only.
std::string randomBytes(std::size_t size, unsigned seed);

// The system's python3, which scripts/setup installs: called by its path,
// so that a version manager's wrapper ahead of it in PATH (which costs
// seconds of CPU at each start) is not run at every call.
extern const char* const SYSTEM_PYTHON;

// Runs a python3 script given as text (written to a file in dir), with
// arguments; returns its result.
CommandResult runPython(const std::string& dir, const std::string& script,
                        const std::vector<std::string>& args = {});

// The bound of every wait in the tests for an event or a state: a guard
// against a hang, far beyond what the slowest loaded machine takes, and
// below CTest's time-out of a test program (600 s or more), so that a hang fails
// with the test's own message. Never a speed expectation: a test that
// needs a state to last makes it last, rather than waiting less.
constexpr long HANG_GUARD_MS = 300000;

// Polls the condition every intervalMs for at most timeoutMs; true once it
// holds. A condition that runs a program polls less often: each poll costs
// the program's start.
bool waitUntil(const std::function<bool()>& condition, long timeoutMs = HANG_GUARD_MS,
               long intervalMs = 20);

} // namespace QeraTest
