#include "platform/FileSystem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace QeraPlatform {

File::~File() { release(); }

File::File(File&& other) noexcept : _fd(other._fd), _path(std::move(other._path)) { other._fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        release();
        _fd = other._fd;
        _path = std::move(other._path);
        other._fd = -1;
    }
    return *this;
}

void File::open(const std::string& path, Mode mode) {
    release();
    int flags = O_CLOEXEC;
    switch (mode) {
    case READ_ONLY:
        flags |= O_RDONLY;
        break;
    case READ_WRITE:
        flags |= O_RDWR | O_CREAT;
        break;
    case WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case WRITE_TRUNCATE:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case CREATE_PRIVATE:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    // A private file is made with the owner's permissions alone, so that
    // it is never readable by others, not even for a moment.
    const mode_t permissions = mode == CREATE_PRIVATE ? 0600 : 0644;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        Poco::File::handleLastError(path);
    _fd = fd;
    _path = path;
}

int File::release() noexcept {
    if (_fd < 0)
        return 0;
    // A close that fails leaves nothing to retry: Linux releases the
    // descriptor either way, after EINTR too (and then nothing was lost).
    const int rc = ::close(_fd);
    const int error = rc != 0 && errno != EINTR ? errno : 0;
    _fd = -1;
    return error;
}

void File::close() {
    const int error = release();
    if (error != 0) {
        errno = error;
        Poco::File::handleLastError(_path);
    }
}

void File::fail() const {
    Poco::File::handleLastError(_path);
    // handleLastError throws for every errno, but say so to the compiler.
    throw Poco::FileException(_path);
}

std::uint64_t File::size() const {
    struct stat st;
    if (::fstat(_fd, &st) != 0)
        fail();
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t File::readAt(std::uint64_t offset, char* buffer, std::size_t length) const {
    for (;;) {
        const ssize_t n = ::pread(_fd, buffer, length, static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            fail();
    }
}

std::size_t File::sendTo(int socket, std::uint64_t offset, std::size_t length) const {
    off_t position = static_cast<off_t>(offset);
    for (;;) {
        const ssize_t n = ::sendfile(socket, _fd, &position, length);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw Poco::TimeoutException("Sending " + _path);
        // Errors of the socket (a peer that reset or closed) are not the
        // file's: they name the system error, not a file exception.
        throw Poco::IOException("Sending " + _path, std::strerror(errno), errno);
    }
}

bool File::copyTo(std::uint64_t offset, File& target, std::uint64_t targetOffset, std::size_t length,
                  std::size_t& copied) const {
    copied = 0;
    loff_t in = static_cast<loff_t>(offset);
    loff_t out = static_cast<loff_t>(targetOffset);
    for (;;) {
        const ssize_t n = ::copy_file_range(_fd, &in, target._fd, &out, length, 0);
        if (n >= 0) {
            copied = static_cast<std::size_t>(n);
            return true;
        }
        switch (errno) {
        case EINTR:
            continue;
        case EXDEV:      // the two files lie on different file systems
        case EINVAL:     // a kind of file the call does not take
        case EOPNOTSUPP: // a file system without it
        case ENOSYS:     // a kernel without it
            return false;
        default:
            Poco::File::handleLastError(target._path);
            throw Poco::FileException(target._path);
        }
    }
}

void File::writeAt(std::uint64_t offset, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::pwrite(_fd, data, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail();
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

void File::syncData() {
    int rc;
    do {
        rc = ::fdatasync(_fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        fail();
}

void File::sync() {
    int rc;
    do {
        rc = ::fsync(_fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        fail();
}

void syncFolder(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        Poco::File::handleLastError(folder);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int error = rc != 0 ? errno : 0;
    ::close(fd);
    if (error != 0) {
        errno = error;
        Poco::File::handleLastError(folder);
    }
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::int64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool copyFileTimes(const std::string& source, const std::string& target) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return false;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    return ::utimensat(AT_FDCWD, target.c_str(), times, 0) == 0;
}

bool readFileTimes(const std::string& path, FileTimes& times) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    times.access = info.st_atim;
    times.modification = info.st_mtim;
    return true;
}

bool setFileTimes(const std::string& path, const FileTimes& times) {
    const struct timespec both[2] = {times.access, times.modification};
    return ::utimensat(AT_FDCWD, path.c_str(), both, 0) == 0;
}

std::uint64_t availableSpace(const std::string& path) {
    struct statfs st;
    if (::statfs(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_bsize);
}

long fileSizeBits(const std::string& path) {
    errno = 0;
    const long bits = ::pathconf(path.c_str(), _PC_FILESIZEBITS);
    return bits > 0 ? bits : -1;
}

long maxNameLength(const std::string& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? max : -1;
}

std::string canonicalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

void restrictToOwner(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        Poco::File::handleLastError(path);
    const mode_t wanted = S_ISDIR(st.st_mode) ? 0700 : 0600;
    if ((st.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) != 0)
        Poco::File::handleLastError(path);
}

} // namespace QeraPlatform
