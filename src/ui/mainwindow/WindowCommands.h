// The main window's own commands (menu items and the info bar's buttons that
// stand for them) and which of them has something to run. A command without
// a handler is shown disabled, never enabled and silent: a dialog that
// arrives later only sets its command's handler here, and the window's
// state rules then decide when it is enabled.
#pragma once

#include <functional>
#include <map>
#include <vector>

class WindowCommands {
public:
    using Handler = std::function<void()>;

    // Every command of the table, in menu order; none has a handler yet.
    WindowCommands();

    static const std::vector<int>& Ids();

    // The seam for the dialogs: installs (or, with an empty handler,
    // removes) what the command runs.
    void setHandler(int id, Handler handler);
    bool hasHandler(int id) const;
    // Runs the command's handler; false when it has none (or is no command
    // of the table).
    bool run(int id) const;
    // Whether the command is to be enabled: it has a handler and the
    // window's state allows it.
    bool enabled(int id, bool stateAllows) const { return stateAllows && hasHandler(id); }

private:
    std::map<int, Handler> _handlers;
};
