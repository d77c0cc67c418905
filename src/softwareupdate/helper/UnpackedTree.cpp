/*
 * Checks an unpacked tree, flushes it to disk and reads its version. vet() and sync() are nftw()
 * walks whose callbacks stop at the first nonzero result. A new tree is vetted first, because
 * version() opens files through links and relies on those staying inside, and because vet()
 * changes modes that sync() must then write out.
 */
#include "UnpackedTree.h"

#include "base/XMLDoc.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace UnpackedTree {

namespace {

// nftw passes no context: the walk's state while one runs (the helper is
// single-threaded).
struct Walk {
    std::string root;
    // Stays empty when nftw() fails by itself, which vet() uses to tell that case from a refusal.
    std::string why;
};
Walk* g_walk = nullptr;

// A link's target stays inside the tree when it is relative, climbs no
// higher than the link's own depth, and climbs only at its start: a ".."
// after another component could climb out through a link to the top.
bool staysInside(const std::string& target, int depth) {
    if (target.empty() || target[0] == '/') {
        return false;
    }
    // For a link at ROOT/a/b/link the depth is 2: "../../x" is accepted, "../../../x" takes the
    // depth below zero and is refused, and "x/../y" is refused because it climbs after descending.
    bool descending = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos) {
            end = target.size();
        }
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (descending || --depth < 0) {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            descending = true;
        }
        start = end + 1;
    }
    return true;
}

int vetEntry(const char* path, const struct stat* info, int type, struct FTW* where) {
    const std::string name = path;
    // Has to come first: with FTW_NS the stat data is undefined, and the contents of an FTW_DNR
    // folder would go unchecked.
    if (type == FTW_NS || type == FTW_DNR) {
        g_walk->why = name + " cannot be read";
        return 1;
    }
    const mode_t kind = info->st_mode & S_IFMT;
    if (kind == S_IFLNK) {
        std::vector<char> target(PATH_MAX + 1);
        // readlink() adds no terminating zero, so the string below is built from the returned
        // length.
        const ssize_t n = readlink(path, target.data(), target.size() - 1);
        // The link's depth below the top: the folders it may climb.
        if (n <= 0 || !staysInside(std::string(target.data(), static_cast<std::size_t>(n)), where->level - 1)) {
            g_walk->why = name + " is a link that leaves the tree";
            return 1;
        }
        // Links leave before the mode checks, as chmod() would follow the link and change its
        // target.
        return 0;
    }
    if (kind != S_IFREG && kind != S_IFDIR) {
        g_walk->why = name + " is neither a file, a folder nor a link";
        return 1;
    }
    // Tested before the masking below, which would silently clear these bits instead of refusing
    // the entry.
    if ((info->st_mode & (S_ISUID | S_ISGID)) != 0) {
        g_walk->why = name + " is setuid or setgid";
        return 1;
    }
    // 0775 and 01777 both become 0755, while 0644 stays as it is and needs no chmod(). The
    // comparison uses 07777 so that a sticky bit alone also leads to a change.
    const mode_t masked = info->st_mode & 0777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    if ((info->st_mode & 07777) != masked && chmod(path, masked) != 0) {
        g_walk->why = name + ": " + std::strerror(errno);
        return 1;
    }
    return 0;
}

int syncEntry(const char* path, const struct stat* info, int type, struct FTW*) {
    if (type == FTW_SL || (info->st_mode & S_IFMT) == S_IFLNK) {
        return 0; // a link's own entry is synced with its folder
    }
    // Read-only is enough for fsync(), and it is the only way to open a folder.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return 1;
    }
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok ? 0 : 1;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Cuts trailing blanks and the carriage return of a CRLF line, so "1.2.3 \r" gives "1.2.3". A
    // file that cannot be opened gives an empty string, like an empty one.
    const std::size_t end = line.find_last_not_of(" \t\r");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// folder + "/" + reference with "." and ".." taken lexically; empty when it
// leaves root.
std::string inside(const std::string& root, const std::string& folder, const std::string& reference) {
    if (reference.empty() || reference[0] == '/' || folder.compare(0, root.size(), root) != 0) {
        return std::string();
    }
    std::vector<std::string> parts;
    // With root "/opt/app" and folder "/opt/app/share/x", the reference "../../VERSION" gives
    // "/opt/app/VERSION"; one more ".." finds no part left to remove and the result is empty.
    // Unlike in staysInside(), a ".." after a name is allowed.
    const std::string below = folder.substr(root.size()) + "/" + reference;
    std::size_t start = 0;
    while (start <= below.size()) {
        std::size_t end = below.find('/', start);
        if (end == std::string::npos) {
            end = below.size();
        }
        const std::string part = below.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                return std::string();
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path = root;
    for (const std::string& part : parts) {
        path += "/" + part;
    }
    return path;
}

} // namespace

bool vet(const std::string& root, std::string& why) {
    Walk walk{root, std::string()};
    g_walk = &walk;
    const int result = nftw(root.c_str(), vetEntry, 32, FTW_PHYS);
    g_walk = nullptr;
    // A refusal has set its reason in the walk; otherwise errno from nftw() explains the failure,
    // such as a missing root.
    why = result == 0 ? std::string() : (walk.why.empty() ? root + ": " + std::strerror(errno) : walk.why);
    return result == 0;
}

bool sync(const std::string& root) { return nftw(root.c_str(), syncEntry, 32, FTW_PHYS | FTW_DEPTH) == 0; }

bool syncFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

std::string version(const std::string& root, const std::string& settingsPath) {
    try {
        const YEX::XMLDoc settings(root + "/" + settingsPath, true);
        std::string found = settings.get("/SoftwareUpdateInfo/AppVersion");
        // References are relative to the folder of the settings file, not to the root.
        const std::string folder = root + "/" + settingsPath.substr(0, settingsPath.find_last_of('/'));
        // Each fallback runs only while nothing has been found, so a version in the settings wins
        // over the file, and the file over the bundle.
        if (found.empty()) {
            const std::string file =
                inside(root, folder, settings.get("/SoftwareUpdateInfo/AppVersionRef[@type='file']"));
            if (!file.empty()) {
                found = firstLine(file);
            }
        }
        if (found.empty()) {
            const std::string bundle =
                inside(root, folder, settings.get("/SoftwareUpdateInfo/AppVersionRef[@type='bundle']"));
            if (!bundle.empty()) {
                found = firstLine(bundle + "/VERSION");
            }
        }
        return found;
    } catch (const Poco::Exception&) {
        // Settings that raise a Poco exception look to the caller like a tree without a version.
        return std::string();
    }
}

} // namespace UnpackedTree
