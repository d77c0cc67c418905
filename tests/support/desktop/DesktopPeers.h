// The real desktop services that the desktop tests run against, on the
// private bus of the test's session (support/desktop/desktop-session):
// gnome-keyring's Secret Service and python3-dbusmock's mocked services.
#pragma once

#include "support/BackgroundProcess.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace QeraTest {

// True when the name has an owner on the bus ("session" or "system").
bool busNameOwned(const std::string& bus, const std::string& name);
// Waits until the name is owned; false when the process ends first or the
// time runs out.
bool waitForBusName(BackgroundProcess& process, const std::string& bus, const std::string& name,
                    long timeoutMs = HANG_GUARD_MS);

// Runs "gdbus call" on the bus; the output (a GVariant text) or the error.
CommandResult gdbusCall(const std::string& bus, const std::string& destination, const std::string& path,
                        const std::string& method, const std::vector<std::string>& arguments = {});

// Starts gnome-keyring's Secret Service with an unlocked login keyring in
// the folder; waits for it on the session bus.
void startKeyring(BackgroundProcess& process, const std::string& folder);

// Starts python3-dbusmock with the arguments (after "-m dbusmock") and waits
// for the name on the bus.
void startDBusMock(BackgroundProcess& process, const std::string& folder, const std::vector<std::string>& arguments,
                   const std::string& bus, const std::string& name);

// Starts a screen saver (org.freedesktop.ScreenSaver with Inhibit and
// UnInhibit, support/desktop/freedesktop_screensaver.py) on the session bus;
// its methods are there as soon as its name is owned.
void startScreenSaver(BackgroundProcess& process, const std::string& folder);
// The inhibitors that screen saver holds, as "(cookie, 'who', 'why')".
std::vector<std::string> screenSaverInhibitors();

} // namespace QeraTest
