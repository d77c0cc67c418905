// Launcher progress through the launcher-entry protocol: the signal
// com.canonical.Unity.LauncherEntry.Update on the session bus, naming the
// application by its desktop file and carrying "progress" and
// "progress-visible". Docks and task bars that know the protocol listen
// for it; where none listens, or there is no session bus, nothing happens.
#pragma once

#include "platform/desktop/DBusCallQueue.h"
#include "platform/desktop/LauncherProgress.h"

#include <string>

namespace QeraPlatform {

class LauncherEntryProgress : public LauncherProgress {
public:
    static const char* const INTERFACE;
    static const char* const OBJECT_PATH;

    // desktopFile: the application's desktop file name ("qera-player.desktop").
    explicit LauncherEntryProgress(const std::string& desktopFile);

    // The application's URI in the signal: "application://" and the file name.
    const std::string& applicationURI() const { return _uri; }

    void update(double progress, bool visible) override;

private:
    std::string _uri;
    DBusCallQueue _queue;
};

} // namespace QeraPlatform
