/*
 * Recognises staging folders by text alone, without looking at the disk. stagedName() parses one
 * entry name, and prefixOfOldTree() applies it to the folder that holds an "old" tree; both answer
 * with an empty string when the form does not match.
 */
#include "StagingName.h"

#include <cstring>

namespace StagingName {

namespace {

const char* const MARK = ".update-";
const std::size_t RANDOM_PART = 6; // mkdtemp's XXXXXX

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

} // namespace

std::string stagedName(const std::string& entry) {
    // The last mark counts, since a prefix's name may contain one itself:
    // ".a.update-b.update-a1B2c3" gives "a.update-b". A mark below index 2 would leave no name
    // between the dot and the mark.
    const std::size_t mark = entry.rfind(MARK);
    if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark < 2 ||
        entry.size() != mark + std::strlen(MARK) + RANDOM_PART) {
        return std::string();
    }
    for (std::size_t i = mark + std::strlen(MARK); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return std::string();
        }
    }
    return entry.substr(1, mark - 1);
}

std::string prefixOfOldTree(const std::string& tree) {
    if (nameOf(tree) != "old") {
        return std::string();
    }
    const std::string staging = parentOf(tree);
    const std::string name = stagedName(nameOf(staging));
    if (name.empty()) {
        return std::string();
    }
    const std::string parent = parentOf(staging);
    // A parent of "/" is dropped to avoid a double slash: "/.app.update-a1B2c3/old" gives "/app".
    return (parent == "/" ? std::string() : parent) + "/" + name;
}

} // namespace StagingName
