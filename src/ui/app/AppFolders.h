// The folders and files of the application, as UTF-8 paths for the
// engine: computed folders end with a separator.
#pragma once

#include <string>

struct AppFolders {
    std::string data;           // the user's local application-data folder
    std::string defaultContent; // data + "Downloads/"
    std::string status;         // data + ".DownloadStatus/"
    std::string resource;       // the resources folder + "/YEXResource/"
    std::string extraScan;      // the home folder + "/Downloads" (no separator)
    std::string actionTokens;   // data + "ActionTokens"
    std::string ipcSocket;      // data + ".VPIPC"
    std::string crashRecord;    // data + ".CrashRecord"

    // From the toolkit's standard paths (after the application name is set).
    static AppFolders fromToolkit();
    // Below a data folder, a resources folder and a home folder given.
    static AppFolders below(const std::string& data, const std::string& resources, const std::string& home);
};
