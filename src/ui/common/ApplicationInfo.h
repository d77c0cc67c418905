// The application's identity strings (UTF-8), read by the start-up, the
// user-agent set-up, the support report and the about box.
#pragma once

#include <string>

class ApplicationInfo {
public:
    static const std::string VERSION;
    static const std::string VERSION_LONG;
    static const std::string APP_ID;
    static const std::string DISPLAY_NAME;
    static const std::string COPYRIGHT;
    static const std::string URL;
    static const std::string ANDROID_PACKAGE_ID;
    // The desktop file that names the application to the desktop (launcher
    // progress, file associations).
    static const std::string DESKTOP_FILE;
};
