/*
 * Matches file names against two extension lists and reconciles what a folder holds with the
 * manager's items. Each name is filtered by extension, looked up by its full path, and then either
 * left as a known item, marked local if it was in the cloud state, or requested as a new one. A
 * folder that fails to list or a file whose request throws does not end the scan.
 */
#include "library/LocalContentScanner.h"

#include "library/ContentManager.h"
#include "library/item/ContentItem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <algorithm>

namespace YEX {

LocalContentScanner::LocalContentScanner(ContentManager& manager) : _manager(manager) {
    _packageExtensions = {"vellmobile", "vellaudio", "vellpackage", "velldvd", "vellhd",
                          "zip",        "obb",       "epub",        "vellvr"};
    // Copied before the further types are added, so mp4, mov, m4v and exe are scanned for but do
    // not count as packages.
    _scanExtensions = _packageExtensions;
    for (const char* extension : {"mp4", "mov", "m4v", "exe"}) {
        _scanExtensions.push_back(extension);
    }
}

void LocalContentScanner::removeScanFileExtension(const std::string& extension) {
    // Compares exactly, so "MP4" would remove nothing; the package list keeps an extension removed
    // here.
    auto it = std::find(_scanExtensions.begin(), _scanExtensions.end(), extension);
    if (it != _scanExtensions.end()) {
        _scanExtensions.erase(it);
    }
}

bool LocalContentScanner::isScanExtension(const std::string& extension) const {
    return std::find(_scanExtensions.begin(), _scanExtensions.end(), extension) != _scanExtensions.end();
}

bool LocalContentScanner::isSupportedContentFile(const std::string& path) const {
    // Lowercased first because the lists hold lower case: "Clip.MP4" gives "mp4" and matches.
    return isScanExtension(Poco::toLower(Poco::Path(path).getExtension()));
}

bool LocalContentScanner::isPackageExtension(const std::string& extension) const {
    return std::find(_packageExtensions.begin(), _packageExtensions.end(), extension) != _packageExtensions.end();
}

void LocalContentScanner::scan(const std::string& contentFolder, const std::vector<std::string>& externalFolders) {
    scanFolder(contentFolder, false);
    for (const std::string& folder : externalFolders) {
        scanFolder(folder, true);
    }
}

void LocalContentScanner::scanFolder(const std::string& folder, bool external) {
    if (folder.empty()) {
        return;
    }
    std::vector<std::string> names;
    try {
        Poco::File directory(folder);
        if (!directory.exists() || !directory.isDirectory()) {
            return;
        }
        directory.list(names);
    } catch (const Poco::Exception&) {
        // A folder that cannot be listed (no permission, gone since it was
        // named, an I/O error) is skipped like a missing one; the other
        // folders and the rest of the update go on.
        return;
    }
    for (const std::string& name : names) {
        const std::string extension = Poco::toLower(Poco::Path(name).getExtension());
        if (!isScanExtension(extension)) {
            continue;
        }
        if (external && (extension == "zip" || extension == "exe")) {
            continue;
        }
        Poco::Path path(folder);
        // Makes the last folder name a directory; otherwise setFileName would replace it, and
        // /media/films with a.mp4 would become /media/a.mp4.
        path.makeDirectory();
        path.setFileName(name);
        const std::string file = path.toString();
        ContentItem* item = _manager.findItem(file);
        if (item != nullptr) {
            // Only the cloud state is changed; an item in another state stays as it is, and a
            // known file is not requested again.
            if (item->getStorageStatus() == ContentItem::SS_CLOUD) {
                item->setStorageStatus(ContentItem::SS_LOCAL);
            }
            continue;
        }
        try {
            _manager.requestItemForFileName(file, true);
        } catch (...) {
            // A file that cannot become an item is skipped, whatever the
            // reason; the scan goes on with the next one.
        }
    }
}

} // namespace YEX
