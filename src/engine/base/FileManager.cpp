/*
 * Answers storage questions through the platform layer, with fixed answers for sparse files and no
 * action for storage types.
 */
#include "base/FileManager.h"

#include "platform/FileSystem.h"
#include "platform/RemovableMedia.h"

namespace YEX {

Poco::UInt64 getAvailableStorageSize(const char* path) {
    return path ? QeraPlatform::availableSpace(path) : 0;
}

Poco::UInt64 getMaxFileSize(const std::string& path) {
    const long bits = QeraPlatform::fileSizeBits(path);
    // The 1 is widened before the shift, as 1 << 32 would not fit a 32-bit int: 32 bits give
    // 4294967296, while 64 give 0.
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
