/*
 * Resolves a name to a path below a folder, first as text and then against the file system. Both
 * are split into parts with the dots applied, joined again and compared by prefix; the canonical
 * forms are compared afterwards, since text alone does not show links.
 */
#include "base/ConfinedPath.h"

#include "platform/FileSystem.h"

#include <Poco/Path.h>

#include <vector>

namespace YEX {

namespace {

// Splits at the separators and applies "." and ".."; false when ".." climbs
// above the start.
bool appendParts(std::vector<std::string>& parts, const std::string& text, bool backslashSeparates) {
    std::string part;
    auto flush = [&]() {
        // Leading, doubled and trailing separators give empty parts, which are dropped.
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : text) {
        if (c == '/' || (backslashSeparates && c == '\\')) {
            if (!flush()) {
                return false;
            }
        } else {
            part += c;
        }
    }
    // The last part has no separator after it and is still pending here.
    return flush();
}

std::string joinParts(const std::vector<std::string>& parts) {
    std::string result;
    for (const std::string& part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

// The parts of the folder made absolute; false when ".." climbs above "/".
bool folderPartsOf(const std::string& folder, std::vector<std::string>& parts) {
    Poco::Path base(folder);
    base.makeAbsolute();
    return appendParts(parts, base.toString(Poco::Path::PATH_UNIX), false);
}

} // namespace

std::string ConfinedPath::absoluteFolder(const std::string& folder) {
    std::vector<std::string> parts;
    if (folder.empty() || !folderPartsOf(folder, parts)) {
        return folder;
    }
    return joinParts(parts);
}

// The added slash keeps "/disc2/a" from counting as below "/disc", and the size test excludes the
// folder itself.
bool ConfinedPath::isBelow(const std::string& folder, const std::string& path) {
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::string ConfinedPath::resolve(const std::string& folder, const std::string& name, bool backslashSeparates) {
    if (folder.empty() || name.empty()) {
        return std::string();
    }
    std::vector<std::string> folderParts;
    if (!folderPartsOf(folder, folderParts)) {
        return std::string();
    }
    const bool absolute = name[0] == '/' || (backslashSeparates && name[0] == '\\');
    // A relative name starts from the folder's parts, so ".." may leave the folder and return:
    // "../b/c" in "/a/b" gives "/a/b/c". Only the end result is tested.
    std::vector<std::string> parts = absolute ? std::vector<std::string>() : folderParts;
    if (!appendParts(parts, name, backslashSeparates)) {
        return std::string();
    }
    const std::string folderText = joinParts(folderParts);
    const std::string result = joinParts(parts);
    if (!isBelow(folderText, result)) {
        return std::string();
    }
    // A link inside the folder may still point elsewhere.
    const std::string realResult = QeraPlatform::canonicalPath(result);
    // With an empty canonical path the comparison of texts alone decides.
    if (!realResult.empty()) {
        // The folder may itself be reached through a link, so it needs its canonical form too;
        // otherwise paths inside it would be refused.
        const std::string realFolder = QeraPlatform::canonicalPath(folderText);
        if (realFolder.empty() || !isBelow(realFolder, realResult)) {
            return std::string();
        }
    }
    return result;
}

} // namespace YEX
