#include "base/FileReadStream.h"

#include <Poco/File.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace YEX {

namespace {
const int FILE_BUFFER_SIZE = 32772; // 32768 bytes per fetch after the put-back area
}

FileReadStreamBuf::FileReadStreamBuf() : DataSourceStreamBuf(FILE_BUFFER_SIZE) {}

FileReadStreamBuf::~FileReadStreamBuf() { close(); }

void FileReadStreamBuf::open(const std::string& path, std::ios_base::openmode) {
    close();
    _path = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Poco::File::handleLastError(path);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        Poco::File::handleLastError(path);
    }
    _fd = fd;
    _fileSize = static_cast<Poco::UInt64>(st.st_size);
    emptyBuffer();
    _sourcePosition = 0;
}

bool FileReadStreamBuf::close() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    return true;
}

Poco::UInt64 FileReadStreamBuf::getDataSourceSize() { return _fileSize; }

int FileReadStreamBuf::readFromDataSource(char* buffer, int length) {
    if (_fd < 0)
        return 0;
    for (;;) {
        ssize_t n = ::pread(_fd, buffer, static_cast<size_t>(length), static_cast<off_t>(_sourcePosition));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            Poco::File::handleLastError(_path);
    }
}

FileReadStream::FileReadStream() : std::istream(&_buf) {}

FileReadStream::FileReadStream(const std::string& path, std::ios_base::openmode mode) : std::istream(&_buf) {
    _buf.open(path, mode);
}

FileReadStream::~FileReadStream() = default;

void FileReadStream::open(const std::string& path, std::ios_base::openmode mode) {
    _buf.open(path, mode);
    clear();
}

void FileReadStream::close() { _buf.close(); }

} // namespace YEX
