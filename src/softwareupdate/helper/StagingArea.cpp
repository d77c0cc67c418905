/*
 * Finds, makes, swaps in and clears away the folders in which an update is prepared. A run takes
 * the lock first, then recovers, and only then creates a folder, swaps and removes it. What one
 * run leaves for the next is held on disk alone: the folder's name, which StagingName must
 * recognise, and the entry "old" inside it.
 */
#include "StagingArea.h"

#include "StagingName.h"
#include "UnpackedTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace StagingArea {

namespace {

// Must equal the mark in StagingName.cpp, or stagingFolders() would no longer find what create()
// makes.
const char* const MARK = ".update-";

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The staging folders of the prefix: root-owned folders, not links.
std::vector<std::string> stagingFolders(const std::string& prefix) {
    std::vector<std::string> found;
    const std::string parent = parentOf(prefix);
    const std::string name = nameOf(prefix);
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(dir)) {
        struct stat info {};
        // The name is tested first, so fstatat() runs only for entries that match this prefix.
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would pass as a folder.
        if (StagingName::stagedName(entry->d_name) == name &&
            fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == 0) {
            found.push_back((parent == "/" ? std::string() : parent) + "/" + entry->d_name);
        }
    }
    closedir(dir);
    return found;
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
    // FTW_DP marks a folder whose contents have been visited, which by now is empty. A nonzero
    // result stops the walk and leaves errno for removeTree() to report.
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

} // namespace

bool lock(const std::string& prefix) {
    // Kept open for the run: the lock ends with the process.
    const int fd = open(parentOf(prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without LOCK_NB this waits until another helper using the same parent folder has ended.
    return fd >= 0 && flock(fd, LOCK_EX) == 0;
}

bool recover(const std::string& prefix) {
    const std::vector<std::string> folders = stagingFolders(prefix);
    struct stat info {};
    // Only ENOENT counts as a missing prefix; after any other error nothing is moved.
    if (lstat(prefix.c_str(), &info) != 0 && errno == ENOENT) {
        for (const std::string& folder : folders) {
            const std::string old = folder + "/old";
            if (lstat(old.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                if (rename(old.c_str(), prefix.c_str()) != 0 || !UnpackedTree::syncFolder(parentOf(prefix))) {
                    std::cerr << "qera-update-helper: the old tree in " << folder << " could not be put back: "
                              << std::strerror(errno) << '\n';
                    return false;
                }
                std::cout << "qera-update-helper: put back the tree of an interrupted update from " << folder
                          << '\n';
                break;
            }
        }
    }
    // Looked up again because the loop above may have put a tree back. Staging folders are removed
    // only while something is at the prefix, since one of them could otherwise hold the last copy.
    if (lstat(prefix.c_str(), &info) != 0) {
        // Nothing to put back: whatever is left stays for a person to see.
        return true;
    }
    for (const std::string& folder : folders) {
        removeTree(folder);
    }
    return true;
}

std::string create(const std::string& prefix) {
    const std::string parent = parentOf(prefix);
    // For "/opt/app" the pattern is "/opt/.app.update-XXXXXX". mkdtemp() overwrites the X's in
    // place, hence the writable, zero-terminated copy.
    std::string pattern = (parent == "/" ? std::string() : parent) + "/." + nameOf(prefix) + MARK + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) == nullptr ? std::string() : std::string(name.data());
}

bool swap(const std::string& newTree, const std::string& prefix, const std::string& staging) {
    // After an exchange the old tree lies at newTree, inside the staging folder, and goes when the
    // caller removes that folder.
    bool swapped = renameat2(AT_FDCWD, newTree.c_str(), AT_FDCWD, prefix.c_str(), RENAME_EXCHANGE) == 0;
    if (!swapped) {
        // EINVAL and ENOSYS mean that the file system or the kernel lacks the exchange; other
        // errors are real failures, with nothing moved.
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
        // Between these two renames nothing is at the prefix; the next run
        // puts the old tree back from the staging folder (recover).
        const std::string old = staging + "/old";
        if (rename(prefix.c_str(), old.c_str()) != 0) {
            return false;
        }
        if (rename(newTree.c_str(), prefix.c_str()) != 0) {
            // The rename that puts the old tree back may change errno, but the caller reports the
            // first failure.
            const int error = errno;
            rename(old.c_str(), prefix.c_str());
            errno = error;
            return false;
        }
        swapped = true;
    }
    return swapped && UnpackedTree::syncFolder(parentOf(prefix));
}

void removeTree(const std::string& path) {
    if (nftw(path.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS) != 0) {
        std::cerr << "qera-update-helper: could not remove " << path << ": " << std::strerror(errno) << '\n';
    }
}

} // namespace StagingArea
