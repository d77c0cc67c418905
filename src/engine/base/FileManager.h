// Questions to the file system: free space, largest file, sparse files,
// mounted media and the storage-class hook.
#pragma once

#include <Poco/Types.h>

#include <string>
#include <vector>

namespace YEX {

// Bytes available to the user on the volume holding the path; 0 when the
// volume cannot be queried.
Poco::UInt64 getAvailableStorageSize(const char* path);

// Largest file the volume holding the path can keep: 2^bits for a file-size
// bit count of 1 to 32; 0 (no limit known) for more bits or a failed query.
Poco::UInt64 getMaxFileSize(const std::string& path);

bool isSparseFileSupported(const std::string& path);
bool createSparseFile(const std::string& path, Poco::UInt64 size);

// Clears roots and appends every mounted removable volume.
void getOpticalDriveRoots(std::vector<std::string>& roots);

class FileManager {
public:
    enum FileStorageType {
        FILE_STORAGE_DEFAULT = 0,
        FILE_STORAGE_APPLICATION_DATA = 1, // library database, download files, web cache
    };

    static void setFileStorageType(const std::string& path, FileStorageType type);

private:
    static void setFileStorageTypeImpl(const std::string& path, FileStorageType type);
};

} // namespace YEX
