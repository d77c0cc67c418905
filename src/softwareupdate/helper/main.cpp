// The install helper, run with administrator rights by pkexec:
//
//   qera-update-helper PACKAGE SIGNATURE
//   qera-update-helper --recover
//
// It installs an update package (a tar of the installed tree) over the tree
// it belongs to: the install prefix is the folder above the helper's own
// folder (PREFIX/bin/qera-update-helper). The package, a regular file of at
// most MAX_PACKAGE_BYTES (the update information names no size), is first
// copied into a folder of its own beside the prefix, and that copy's
// signature is checked with the "Key" of the installed update settings, so
// a package changed after the user's check, or while this runs, is refused.
// The copy is unpacked into a new folder there, owned by root and with no
// group or other write; a tree with anything but files, folders and links
// inside it, with setuid or setgid files, or whose version is not newer
// than the installed one is refused. The tree is synced and then takes the
// prefix's place in one rename; until that rename the old tree stays whole.
//
// Every run first puts back the old tree of a swap that was interrupted
// (see StagingArea.h) and removes staging folders that killed runs left;
// "--recover" does only that. A helper run from the old tree inside such a
// staging folder works on the prefix that tree came from.
//
// Exit statuses: 0 installed (or recovered); 1 bad arguments or an unusable
// prefix or settings; 2 signature refused; 3 unpacking or replacing failed;
// 4 the package or its contents refused; 5 its version is not newer.
#include "softwareupdate/SUPackageSignature.h"

#include "StagingArea.h"
#include "StagingName.h"
#include "UnpackedTree.h"

#include "base/LicenseVersion.h"
#include "base/XMLDoc.h"

#include <Poco/Exception.h>
#include <Poco/Process.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef QERA_APP_NAME
#error "QERA_APP_NAME names the application's data folder"
#endif

namespace {

enum ExitStatus {
    INSTALLED = 0,
    UNUSABLE = 1,
    SIGNATURE_REFUSED = 2,
    INSTALL_FAILED = 3,
    PACKAGE_REFUSED = 4,
    NOT_NEWER = 5,
};

// The largest package copied: well above any installed tree, far below
// what would fill the disk beside the prefix.
const off_t MAX_PACKAGE_BYTES = off_t(1) << 30;

const char* const SETTINGS = "share/" QERA_APP_NAME "/SoftwareUpdate.xml";

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string ownPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return std::string();
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Trees shared with other software are never swapped as a whole.
bool isSharedPrefix(const std::string& prefix) {
    static const char* const shared[] = {"/", "/usr", "/usr/local", "/opt", "/home", "/tmp", "/var"};
    for (const char* path : shared) {
        if (prefix == path) {
            return true;
        }
    }
    return false;
}

enum class Copy { COPIED, REFUSED, FAILED };

// Copies the package by its descriptor into a file only root can write.
// Only a regular file, opened without following a link and without waiting
// on a FIFO, and only the size it had when opened: nothing that grows or
// never ends.
Copy copyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) {
        return errno == ELOOP ? Copy::REFUSED : Copy::FAILED;
    }
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MAX_PACKAGE_BYTES) {
        std::cerr << "qera-update-helper: " << from << " is not a regular file of at most " << MAX_PACKAGE_BYTES
                  << " bytes\n";
        close(in);
        return Copy::REFUSED;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return Copy::FAILED;
    }
    std::vector<char> buffer(65536);
    off_t left = info.st_size;
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = read(in, buffer.data(), static_cast<std::size_t>(std::min<off_t>(left, buffer.size())));
        ok = n > 0 && write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
        left -= ok ? n : 0;
    }
    close(in);
    ok = fsync(out) == 0 && ok;
    return close(out) == 0 && ok ? Copy::COPIED : Copy::FAILED;
}

bool isNewer(const std::string& installed, const std::string& candidate) {
    Poco::UInt16 installedParts[4];
    Poco::UInt16 candidateParts[4];
    return YEX::LicenseVersion::tryParse(installed, installedParts) &&
           YEX::LicenseVersion::tryParse(candidate, candidateParts) &&
           YEX::LicenseVersion::compareVersions(candidateParts, installedParts) > 0;
}

// The new tree, unpacked from the verified copy, checked and on disk.
int unpack(const std::string& copy, const std::string& tree, const std::string& prefix) {
    if (mkdir(tree.c_str(), 0700) != 0) {
        return INSTALL_FAILED;
    }
    // Files owned by whoever installs, never by the package's maker; the
    // modes as packed, so that vet() sees a setuid bit to refuse.
    const Poco::Process::Args args = {"-x", "-f", copy, "-C", tree, "--no-same-owner", "--same-permissions"};
    try {
        Poco::ProcessHandle tar = Poco::Process::launch("/usr/bin/tar", args);
        if (tar.wait() != 0) {
            std::cerr << "qera-update-helper: the package could not be unpacked\n";
            return INSTALL_FAILED;
        }
    } catch (const Poco::Exception& e) {
        std::cerr << "qera-update-helper: tar could not be run: " << e.displayText() << '\n';
        return INSTALL_FAILED;
    }
    std::string why;
    if (!UnpackedTree::vet(tree, why)) {
        std::cerr << "qera-update-helper: the package is refused: " << why << '\n';
        return PACKAGE_REFUSED;
    }
    const std::string installed = UnpackedTree::version(prefix, SETTINGS);
    const std::string candidate = UnpackedTree::version(tree, SETTINGS);
    if (!isNewer(installed, candidate)) {
        std::cerr << "qera-update-helper: the package's version \"" << candidate
                  << "\" is not newer than the installed \"" << installed << "\"\n";
        return NOT_NEWER;
    }
    struct stat prefixInfo {};
    if (stat(prefix.c_str(), &prefixInfo) != 0 || chmod(tree.c_str(), prefixInfo.st_mode & 0755) != 0) {
        return INSTALL_FAILED;
    }
    if (!UnpackedTree::sync(tree)) {
        std::cerr << "qera-update-helper: the new tree could not be written to disk: " << std::strerror(errno)
                  << '\n';
        return INSTALL_FAILED;
    }
    return INSTALLED;
}

int install(const std::string& prefix, const std::string& package, const std::string& signature) {
    std::string key;
    try {
        const YEX::XMLDoc settings(prefix + "/" + SETTINGS, true);
        key = settings.get("/SoftwareUpdateInfo/Key");
    } catch (const Poco::Exception& e) {
        std::cerr << "qera-update-helper: the update settings could not be read: " << e.displayText() << '\n';
        return UNUSABLE;
    }
    if (key.empty()) {
        std::cerr << "qera-update-helper: the installed settings hold no key\n";
        return UNUSABLE;
    }

    const std::string staging = StagingArea::create(prefix);
    if (staging.empty()) {
        std::cerr << "qera-update-helper: no folder beside " << prefix << ": " << std::strerror(errno) << '\n';
        return INSTALL_FAILED;
    }
    const std::string copy = staging + "/package";
    int result = INSTALLED;
    try {
        const Copy copied = copyFile(package, copy);
        if (copied != Copy::COPIED) {
            std::cerr << "qera-update-helper: the package " << package << " could not be read\n";
            result = copied == Copy::REFUSED ? PACKAGE_REFUSED : INSTALL_FAILED;
        } else if (!SUPackageSignature::verify(key, signature, copy)) {
            std::cerr << "qera-update-helper: the package's signature does not verify\n";
            result = SIGNATURE_REFUSED;
        }
    } catch (const Poco::Exception& e) {
        std::cerr << "qera-update-helper: the signature could not be checked: " << e.displayText() << '\n';
        result = SIGNATURE_REFUSED;
    }
    const std::string tree = staging + "/tree";
    if (result == INSTALLED) {
        result = unpack(copy, tree, prefix);
    }
    if (result == INSTALLED && !StagingArea::swap(tree, prefix, staging)) {
        std::cerr << "qera-update-helper: " << prefix << " could not be replaced: " << std::strerror(errno) << '\n';
        result = INSTALL_FAILED;
    }
    StagingArea::removeTree(staging);
    if (result == INSTALLED) {
        std::cout << "qera-update-helper: installed into " << prefix << '\n';
    }
    return result;
}

int run(bool recoverOnly, const std::string& package, const std::string& signature) {
    // Nothing this creates is writable by others, whatever pkexec passed on.
    umask(022);
    const std::string self = ownPath();
    std::string prefix = parentOf(parentOf(self));
    const std::string staged = StagingName::prefixOfOldTree(prefix);
    if (!staged.empty()) {
        prefix = staged;
    }
    if (self.empty() || isSharedPrefix(prefix)) {
        std::cerr << "qera-update-helper: " << prefix << " is not a tree of its own\n";
        return UNUSABLE;
    }
    if (!StagingArea::lock(prefix) || !StagingArea::recover(prefix)) {
        return INSTALL_FAILED;
    }
    return recoverOnly ? INSTALLED : install(prefix, package, signature);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--recover") == 0) {
        return run(true, std::string(), std::string());
    }
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::cerr << "usage: qera-update-helper PACKAGE SIGNATURE\n       qera-update-helper --recover\n";
        return UNUSABLE;
    }
    return run(false, argv[1], argv[2]);
}
