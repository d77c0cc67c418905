/*
 * Gathers candidate mount folders into one list, in which a path found twice keeps its first
 * place. A configured root replaces the system sources entirely; without one, the sub-folders of
 * the user's media folders come first and the optical mounts parsed from the kernel's mount table
 * follow. The root is shared by all threads and is read and written only under one mutex, as a
 * copy, so a listing under way keeps the root it started with.
 */
#include "platform/RemovableMedia.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Mutex.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <pwd.h>

namespace QeraPlatform {

namespace {

Poco::FastMutex& rootMutex() {
    static Poco::FastMutex m;
    return m;
}

std::string& rootValue() {
    static std::string root;
    return root;
}

void appendUnique(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) == list.end())
        list.push_back(path);
}

// Only direct children are taken. A failure to open the folder itself is thrown to the caller,
// while one bad entry is just skipped.
void appendFolders(const std::string& folder, std::vector<std::string>& out) {
    Poco::DirectoryIterator end;
    for (Poco::DirectoryIterator it(folder); it != end; ++it) {
        try {
            if (it->isDirectory())
                appendUnique(out, it.path().toString());
        } catch (const Poco::Exception&) {
            // an entry that vanished or cannot be examined is not a volume
        }
    }
}

// Undoes the octal escapes (\040 for a space and so on) of mountinfo fields.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three digits after the backslash; a shorter tail is copied unchanged. For \040 the
        // sum is 0*64 + 4*8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string userName() {
    // An empty USER counts as unset, and the password database is asked instead.
    if (const char* u = std::getenv("USER"); u && *u)
        return u;
    if (struct passwd* pw = getpwuid(getuid()))
        return pw->pw_name;
    return {};
}

} // namespace

std::vector<std::string> opticalMountsFromMountInfo(const std::string& mountInfo) {
    std::vector<std::string> out;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        // The number of optional fields varies, so the file system type is found from the "-"
        // separator, not by a fixed position.
        auto sep = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || sep == f.end() || sep + 1 == f.end())
            continue;
        const std::string& fsType = *(sep + 1);
        // Unescaping waits until the line is split; a decoded space would otherwise break the
        // mount point in two.
        if (fsType == "iso9660" || fsType == "udf")
            appendUnique(out, unescapeMountField(f[4]));
    }
    return out;
}

std::vector<std::string> removableMediaMounts() {
    std::string root = removableMediaRoot();
    std::vector<std::string> out;
    if (!root.empty()) {
        if (!Poco::File(root).exists())
            throw Poco::FileNotFoundException(root);
        appendFolders(root, out);
        return out;
    }
    std::string user = userName();
    if (!user.empty()) {
        for (const std::string& base : {"/media/" + user, "/run/media/" + user}) {
            try {
                // isDirectory throws when the folder does not exist, so a missing base also ends
                // in the catch below.
                if (Poco::File(base).isDirectory())
                    appendFolders(base, out);
            } catch (const Poco::Exception&) {
                // A media folder that cannot be read holds no volume we
                // can open either; the mount table below still counts.
            }
        }
    }
    std::ifstream info("/proc/self/mountinfo");
    if (info) {
        std::ostringstream text;
        text << info.rdbuf();
        for (const auto& m : opticalMountsFromMountInfo(text.str()))
            appendUnique(out, m);
    }
    return out;
}

void setRemovableMediaRoot(const std::string& root) {
    Poco::FastMutex::ScopedLock lock(rootMutex());
    rootValue() = root;
}

std::string removableMediaRoot() {
    Poco::FastMutex::ScopedLock lock(rootMutex());
    return rootValue();
}

} // namespace QeraPlatform
