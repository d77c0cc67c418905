// The install helper, run with administrator rights by pkexec:
//
//   qera-update-helper PACKAGE SIGNATURE
//
// It installs an update package (a tar of the installed tree) over the tree
// it belongs to: the install prefix is the folder above the helper's own
// folder (PREFIX/bin/qera-update-helper). The package is first copied into
// a folder of its own beside the prefix, and that copy's signature is
// checked with the "Key" of the installed update settings, so a package
// changed after the user's check, or while this runs, is refused. The copy
// is unpacked into a new folder there, which then takes the prefix's place
// in one rename; until that rename the old tree stays whole.
//
// Exit statuses: 0 installed; 1 bad arguments or an unusable prefix or
// settings; 2 signature refused; 3 unpacking or replacing failed.
#include "softwareupdate/SUPackageSignature.h"

#include "base/XMLDoc.h"

#include <Poco/Exception.h>
#include <Poco/Process.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef QERA_APP_NAME
#error "QERA_APP_NAME names the application's data folder"
#endif

namespace {

enum ExitStatus { INSTALLED = 0, UNUSABLE = 1, SIGNATURE_REFUSED = 2, INSTALL_FAILED = 3 };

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

int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

// Removes a tree without following its symbolic links.
void removeTree(const std::string& path) {
    if (nftw(path.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS) != 0) {
        std::cerr << "qera-update-helper: could not remove " << path << ": " << std::strerror(errno) << '\n';
    }
}

// Copies the package by its descriptor into a file only root can write.
bool copyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0 || write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    return close(out) == 0 && ok;
}

// The new tree takes the prefix's place; the old one ends up at newTree.
bool swapInto(const std::string& newTree, const std::string& prefix, const std::string& staging) {
    if (renameat2(AT_FDCWD, newTree.c_str(), AT_FDCWD, prefix.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without exchange: the old tree moves aside first and
    // comes back when the new one cannot take its place.
    const std::string old = staging + "/old";
    if (rename(prefix.c_str(), old.c_str()) != 0) {
        return false;
    }
    if (rename(newTree.c_str(), prefix.c_str()) != 0) {
        rename(old.c_str(), prefix.c_str());
        return false;
    }
    return true; // the old tree goes with the staging folder
}

int install(const std::string& package, const std::string& signature) {
    const std::string self = ownPath();
    const std::string prefix = parentOf(parentOf(self));
    if (self.empty() || isSharedPrefix(prefix)) {
        std::cerr << "qera-update-helper: " << prefix << " is not a tree of its own\n";
        return UNUSABLE;
    }
    std::string key;
    try {
        const YEX::XMLDoc settings(prefix + "/share/" QERA_APP_NAME "/SoftwareUpdate.xml", true);
        key = settings.get("/SoftwareUpdateInfo/Key");
    } catch (const Poco::Exception& e) {
        std::cerr << "qera-update-helper: the update settings could not be read: " << e.displayText() << '\n';
        return UNUSABLE;
    }
    if (key.empty()) {
        std::cerr << "qera-update-helper: the installed settings hold no key\n";
        return UNUSABLE;
    }

    std::string pattern = parentOf(prefix) + "/." + prefix.substr(prefix.find_last_of('/') + 1) + ".update-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::cerr << "qera-update-helper: no folder beside " << prefix << ": " << std::strerror(errno) << '\n';
        return INSTALL_FAILED;
    }
    const std::string staging = name.data();
    const std::string copy = staging + "/package";
    int result = INSTALLED;
    try {
        if (!copyFile(package, copy)) {
            std::cerr << "qera-update-helper: the package " << package << " could not be read\n";
            result = INSTALL_FAILED;
        } else if (!SUPackageSignature::verify(key, signature, copy)) {
            std::cerr << "qera-update-helper: the package's signature does not verify\n";
            result = SIGNATURE_REFUSED;
        }
    } catch (const Poco::Exception& e) {
        std::cerr << "qera-update-helper: the signature could not be checked: " << e.displayText() << '\n';
        result = SIGNATURE_REFUSED;
    }
    const std::string tree = staging + "/tree";
    if (result == INSTALLED && mkdir(tree.c_str(), 0755) != 0) {
        result = INSTALL_FAILED;
    }
    if (result == INSTALLED) {
        // Files owned by whoever installs, never by the package's maker.
        const Poco::Process::Args args = {"-x", "-f", copy, "-C", tree, "--no-same-owner"};
        try {
            Poco::ProcessHandle tar = Poco::Process::launch("/usr/bin/tar", args);
            if (tar.wait() != 0) {
                std::cerr << "qera-update-helper: the package could not be unpacked\n";
                result = INSTALL_FAILED;
            }
        } catch (const Poco::Exception& e) {
            std::cerr << "qera-update-helper: tar could not be run: " << e.displayText() << '\n';
            result = INSTALL_FAILED;
        }
    }
    if (result == INSTALLED) {
        struct stat prefixInfo {};
        if (stat(prefix.c_str(), &prefixInfo) != 0 || chmod(tree.c_str(), prefixInfo.st_mode & 07777) != 0 ||
            !swapInto(tree, prefix, staging)) {
            std::cerr << "qera-update-helper: " << prefix << " could not be replaced: " << std::strerror(errno)
                      << '\n';
            result = INSTALL_FAILED;
        }
    }
    removeTree(staging);
    if (result == INSTALLED) {
        std::cout << "qera-update-helper: installed into " << prefix << '\n';
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::cerr << "usage: qera-update-helper PACKAGE SIGNATURE\n";
        return UNUSABLE;
    }
    return install(argv[1], argv[2]);
}
