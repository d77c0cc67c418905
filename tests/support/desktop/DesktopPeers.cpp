#include "support/desktop/DesktopPeers.h"

#include "support/TestSupport.h"

#include <stdexcept>

namespace QeraTest {

bool busNameOwned(const std::string& bus, const std::string& name) {
    CommandResult result = gdbusCall(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.NameHasOwner", {name});
    return result.exitCode == 0 && result.output.find("true") != std::string::npos;
}

bool waitForBusName(BackgroundProcess& process, const std::string& bus, const std::string& name, long timeoutMs) {
    bool ended = false;
    bool owned = waitUntil(
        [&] {
            if (!process.running()) {
                ended = true;
                return true;
            }
            return busNameOwned(bus, name);
        },
        timeoutMs);
    return owned && !ended;
}

CommandResult gdbusCall(const std::string& bus, const std::string& destination, const std::string& path,
                        const std::string& method, const std::vector<std::string>& arguments) {
    std::string command = "gdbus call --" + bus + " --dest " + shellQuote(destination) + " --object-path " +
                          shellQuote(path) + " --method " + shellQuote(method);
    for (const std::string& argument : arguments) {
        command += " " + shellQuote(argument);
    }
    return runShell(command);
}

void startKeyring(BackgroundProcess& process, const std::string& folder) {
    writeFile(folder + "/keyring-password", "test-password");
    process.start({"sh", "-c",
                   "exec gnome-keyring-daemon --foreground --unlock --components=secrets < " +
                       shellQuote(folder + "/keyring-password")},
                  folder + "/keyring.log");
    if (!waitForBusName(process, "session", "org.freedesktop.secrets")) {
        throw std::runtime_error("gnome-keyring did not start: " + readFile(folder + "/keyring.log"));
    }
}

void startDBusMock(BackgroundProcess& process, const std::string& folder, const std::vector<std::string>& arguments,
                   const std::string& bus, const std::string& name) {
    std::vector<std::string> command = {SYSTEM_PYTHON, "-m", "dbusmock"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    process.start(command, folder + "/dbusmock-" + name + ".log");
    if (!waitForBusName(process, bus, name)) {
        throw std::runtime_error("dbusmock did not start: " + readFile(folder + "/dbusmock-" + name + ".log"));
    }
}

void startScreenSaver(BackgroundProcess& process, const std::string& folder) {
    startDBusMock(process, folder,
                  {"--template", std::string(QERA_SOURCE_DIR) + "/tests/support/desktop/freedesktop_screensaver.py"},
                  "session", "org.freedesktop.ScreenSaver");
}

std::vector<std::string> screenSaverInhibitors() {
    const std::string text = gdbusCall("session", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                       "org.freedesktop.ScreenSaver.Test.ListInhibitors")
                                 .output;
    // "([(uint32 4711, 'who', 'why'), (4712, 'who', 'why')],)": the tuples
    // inside the array, with the first one's type annotation dropped.
    std::vector<std::string> inhibitors;
    const size_t open = text.find('[');
    bool quoted = false;
    size_t start = std::string::npos;
    for (size_t at = open == std::string::npos ? text.size() : open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'' && (at == 0 || text[at - 1] != '\\')) {
            quoted = !quoted;
        } else if (!quoted && c == '(') {
            start = at;
        } else if (!quoted && c == ')' && start != std::string::npos) {
            std::string tuple = text.substr(start, at - start + 1);
            if (tuple.compare(0, 8, "(uint32 ") == 0) {
                tuple = "(" + tuple.substr(8);
            }
            inhibitors.push_back(tuple);
            start = std::string::npos;
        } else if (!quoted && c == ']') {
            break;
        }
    }
    return inhibitors;
}

} // namespace QeraTest
