// Files and volumes as the engine needs them: positioned reads and writes
// on an open file, its data flushed to the device, existence and size of a
// path, removal, free space, the limits of a volume (longest file, longest
// name) and the canonical form of a path. Failures of an open file throw
// the Poco file exception of the system error, naming the path; the
// questions about paths answer "unknown" instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <time.h>

namespace QeraPlatform {

class File {
public:
    enum Mode {
        READ_ONLY,
        READ_WRITE,         // created when missing, never truncated
        WRITE_ONLY,         // must exist
        WRITE_TRUNCATE,     // created when missing, emptied
        CREATE_PRIVATE,     // made here, readable and writable by the owner
                            // alone; an existing path fails (Poco::FileExistsException)
    };

    File() = default;
    File(const std::string& path, Mode mode) { open(path, mode); }
    ~File();

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes what was open first.
    void open(const std::string& path, Mode mode);
    // Throws the file exception of the system error when the close reports
    // one: network and FUSE file systems tell of failed writes only there.
    // The descriptor is released either way. The destructor closes quietly.
    void close();
    bool isOpen() const { return _fd >= 0; }
    const std::string& path() const { return _path; }

    std::uint64_t size() const;
    // Up to length bytes at the offset; the count read, 0 at the end.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t length) const;
    // Up to length bytes at the offset sent to a connected stream socket
    // by the kernel, without passing through the process; the count sent,
    // 0 at the end of the file. Fails with Poco::TimeoutException when the
    // socket's send timeout passes, Poco::IOException with the system's
    // text when the peer has gone (SIGPIPE must be ignored or blocked).
    std::size_t sendTo(int socket, std::uint64_t offset, std::size_t length) const;
    // Up to length bytes at the offset copied by the kernel into the target
    // at its offset (copy_file_range), without passing through the
    // process; copied is the count, 0 at the end of this file. False, with
    // nothing copied, when the kernel cannot copy between these two files
    // (another file system, a kind of file or a kernel without the call):
    // the caller then reads and writes. Other failures throw the file
    // exception of the system error, naming the target.
    bool copyTo(std::uint64_t offset, File& target, std::uint64_t targetOffset, std::size_t length,
                std::size_t& copied) const;
    // Every byte, at the offset (a short write is continued).
    void writeAt(std::uint64_t offset, const char* data, std::size_t length);
    // The written data reaches the device before this returns.
    void syncData();
    // The data and the file's metadata (its size, its times) reach the
    // device before this returns.
    void sync();

private:
    [[noreturn]] void fail() const;
    // Closes without a word; the error of ::close, 0 when there was none.
    int release() noexcept;

    int _fd = -1;
    std::string _path;
};

bool exists(const std::string& path);
// Bytes of the file; -1 when it cannot be examined.
std::int64_t fileSize(const std::string& path);
// False when there was nothing to remove or it could not be removed.
bool removeFile(const std::string& path);
// Gives the target the access and modification times of the source, to
// the nanosecond (the creation time cannot be set on this system). False
// when either path cannot be examined or changed.
bool copyFileTimes(const std::string& source, const std::string& target);
// The access and modification times of a file, to the nanosecond.
struct FileTimes {
    struct timespec access {};
    struct timespec modification {};
};
// False when the path cannot be examined.
bool readFileTimes(const std::string& path, FileTimes& times);
// False when the path cannot be changed.
bool setFileTimes(const std::string& path, const FileTimes& times);
// The folder's entries (a file renamed into it, one removed) reach the
// device before this returns. Throws the Poco file exception of the system
// error.
void syncFolder(const std::string& folder);
// Bytes available to the user on the volume holding the path; 0 when the
// volume cannot be queried.
std::uint64_t availableSpace(const std::string& path);
// How many bits the volume holding the path gives a file's size; -1 when
// it cannot tell.
long fileSizeBits(const std::string& path);
// Longest name of an entry of the folder; -1 when it cannot tell (a folder
// not made yet).
long maxNameLength(const std::string& folder);
// The absolute path with every symbolic link resolved; "" when it does not
// exist.
std::string canonicalPath(const std::string& path);
// Leaves the path to its owner alone: a folder gets the mode 0700, a file
// 0600. Throws the Poco file exception of the system error.
void restrictToOwner(const std::string& path);

} // namespace QeraPlatform
