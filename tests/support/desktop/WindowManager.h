// A real window manager (openbox) on the test's X server, for tests whose
// fault lives in how the window system hands out activation and the
// keyboard: started by the constructor, ready once it names itself on the
// root window, ended by the destructor.
#pragma once

#include "support/BackgroundProcess.h"
#include "support/TestSupport.h"

#include <string>

namespace QeraTest {

class WindowManager {
public:
    explicit WindowManager(const std::string& folder) : _log(folder + "/openbox.log") {
        _process.start({"openbox", "--sm-disable"}, _log);
    }
    ~WindowManager() { _process.stop(); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once it has taken the screen; false when it ended before. The
    // root window's check property may still name the window of a manager
    // that ended before (a test's earlier one): only a check window that
    // exists and names the manager counts.
    bool ready() {
        const bool named = waitUntil([&] {
            return !_process.running() ||
                   runShell("id=$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '/window id/ {print $5}') && "
                            "[ -n \"$id\" ] && xprop -id \"$id\" _NET_WM_NAME | grep -q Openbox")
                           .exitCode == 0;
        });
        return named && _process.running();
    }

    std::string log() const { return readFile(_log); }

private:
    std::string _log;
    BackgroundProcess _process;
};

} // namespace QeraTest
