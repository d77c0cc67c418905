// Finds the titles in local folders: the content folder and the further
// folders the application names. One folder level is read; files of a
// scanned extension that are not in the library yet are requested from
// the manager as items, and a stored title of the account whose file is
// found again becomes local.
//
// The extension tables are set up with the manager and changed only before
// the library is used (removeScanFileExtension); the scan runs on the task
// threads and reads them without a lock.
#pragma once

#include <string>
#include <vector>

namespace YEX {

class ContentManager;

class LocalContentScanner {
public:
    // The package extensions "vellmobile", "vellaudio", "vellpackage",
    // "velldvd", "vellhd", "zip", "obb", "epub", "vellvr"; the scanned ones
    // are those followed by "mp4", "mov", "m4v", "exe".
    explicit LocalContentScanner(ContentManager& manager);

    LocalContentScanner(const LocalContentScanner&) = delete;
    LocalContentScanner& operator=(const LocalContentScanner&) = delete;

    // Removes the first scanned extension equal to it; an absent one is
    // ignored.
    void removeScanFileExtension(const std::string& extension);
    // The path's extension, in lower case, is a scanned one.
    bool isSupportedContentFile(const std::string& path) const;
    // The extension (lower case, without the dot) is a package's.
    bool isPackageExtension(const std::string& extension) const;

    // The content folder, then each external folder in its order.
    void scan(const std::string& contentFolder, const std::vector<std::string>& externalFolders);
    // One folder level: files of a scanned extension that are not in the
    // library yet are requested as items; those that cannot become one are
    // skipped (whatever the request throws), and so is a folder that cannot
    // be listed. In an external folder "zip" and "exe" files are skipped.
    void scanFolder(const std::string& folder, bool external);

private:
    bool isScanExtension(const std::string& extension) const;

    ContentManager& _manager; // not owned
    std::vector<std::string> _scanExtensions;
    std::vector<std::string> _packageExtensions;
};

} // namespace YEX
