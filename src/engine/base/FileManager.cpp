#include "base/FileManager.h"

#include "platform/RemovableMedia.h"

#include <sys/statfs.h>
#include <unistd.h>

namespace YEX {

Poco::UInt64 getAvailableStorageSize(const char* path) {
    struct statfs st;
    if (!path || ::statfs(path, &st) != 0)
        return 0;
    return static_cast<Poco::UInt64>(st.f_bavail) * static_cast<Poco::UInt64>(st.f_bsize);
}

Poco::UInt64 getMaxFileSize(const std::string& path) {
    long bits = ::pathconf(path.c_str(), _PC_FILESIZEBITS);
    if (bits >= 1 && bits <= 32)
        return Poco::UInt64(1) << bits;
    return 0;
}

bool isSparseFileSupported(const std::string&) { return false; }

bool createSparseFile(const std::string&, Poco::UInt64) { return false; }

void getOpticalDriveRoots(std::vector<std::string>& roots) {
    roots.clear();
    roots = QeraPlatform::removableMediaMounts();
}

void FileManager::setFileStorageType(const std::string& path, FileStorageType type) {
    setFileStorageTypeImpl(path, type);
}

void FileManager::setFileStorageTypeImpl(const std::string&, FileStorageType) {
    // Linux has no storage classes for files (no backup exclusion flag);
    // nothing to do.
}

} // namespace YEX
