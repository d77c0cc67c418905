// Progress shown on the application's entry in the desktop's launcher
// (dock, task bar).
#pragma once

namespace QeraPlatform {

class LauncherProgress {
public:
    virtual ~LauncherProgress() = default;

    // The progress from 0 to 1, and whether the launcher shows it at all.
    virtual void update(double progress, bool visible) = 0;
};

} // namespace QeraPlatform
