/*
 * Builds the application's paths from three base folders; fromToolkit() only supplies the
 * toolkit's folders to below(), which does the joining without touching the disk.
 */
#include "ui/app/AppFolders.h"

#include "ui/common/StringHelpers.h"

#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

// An empty folder becomes "/", and one that already ends with a separator stays as it is.
std::string withSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace

AppFolders AppFolders::fromToolkit() {
    return below(StdFromWxStr(wxStandardPaths::Get().GetUserLocalDataDir()),
                 StdFromWxStr(wxStandardPaths::Get().GetResourcesDir()), StdFromWxStr(wxGetHomeDir()));
}

AppFolders AppFolders::below(const std::string& data, const std::string& resources, const std::string& home) {
    AppFolders folders;
    folders.data = withSeparator(data);
    folders.defaultContent = folders.data + "Downloads/";
    folders.status = folders.data + ".DownloadStatus/";
    folders.resource = withSeparator(resources) + "YEXResource/";
    std::string homeFolder = home;
    // Strips repeated separators, so "/home/a//" gives "/home/a/Downloads"; the size check keeps a
    // lone "/" from being emptied.
    while (homeFolder.size() > 1 && homeFolder.back() == '/') {
        homeFolder.pop_back();
    }
    folders.extraScan = homeFolder + "/Downloads";
    folders.actionTokens = folders.data + "ActionTokens";
    folders.ipcSocket = folders.data + ".VPIPC";
    folders.crashRecord = folders.data + ".CrashRecord";
    return folders;
}
