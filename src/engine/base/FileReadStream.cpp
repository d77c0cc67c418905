/*
 * Feeds the base buffer from a file by positioned reads at _sourcePosition, which the base class
 * advances. The size is read once when a file is taken on, and seeks from the end rely on it.
 * Opening another file through the stream restarts at 0 with clean flags.
 */
#include "base/FileReadStream.h"

namespace YEX {

namespace {
const int FILE_BUFFER_SIZE = 32772; // 32768 bytes per fetch after the put-back area
}

FileReadStreamBuf::FileReadStreamBuf() : DataSourceStreamBuf(FILE_BUFFER_SIZE) {}

// _file is declared before _fileSize, so the moved-in pointer is already set when the size is read
// from it.
FileReadStreamBuf::FileReadStreamBuf(std::shared_ptr<const QeraPlatform::File> file)
    : DataSourceStreamBuf(FILE_BUFFER_SIZE), _file(std::move(file)), _fileSize(_file ? _file->size() : 0) {}

FileReadStreamBuf::~FileReadStreamBuf() { close(); }

void FileReadStreamBuf::open(const std::string& path, std::ios_base::openmode) {
    // Closed first: if the new file cannot be opened, the buffer is left without one.
    close();
    std::shared_ptr<QeraPlatform::File> file(new QeraPlatform::File(path, QeraPlatform::File::READ_ONLY));
    _fileSize = file->size();
    _file = std::move(file);
    emptyBuffer();
    _sourcePosition = 0;
}

bool FileReadStreamBuf::close() {
    // A shared file stays open for its other readers.
    _file.reset();
    return true;
}

Poco::UInt64 FileReadStreamBuf::getDataSourceSize() { return _fileSize; }

int FileReadStreamBuf::readFromDataSource(char* buffer, int length) {
    if (!isOpen())
        return 0;
    return static_cast<int>(_file->readAt(_sourcePosition, buffer, static_cast<std::size_t>(length)));
}

FileReadStream::FileReadStream() : std::istream(&_buf) {}

FileReadStream::FileReadStream(const std::string& path, std::ios_base::openmode mode) : std::istream(&_buf) {
    _buf.open(path, mode);
}

FileReadStream::FileReadStream(std::shared_ptr<const QeraPlatform::File> file)
    : std::istream(&_buf), _buf(std::move(file)) {}

FileReadStream::~FileReadStream() = default;

void FileReadStream::open(const std::string& path, std::ios_base::openmode mode) {
    _buf.open(path, mode);
    // Reached only when the open succeeded; drops end-of-file or failure flags left by the
    // previous file.
    clear();
}

void FileReadStream::close() { _buf.close(); }

} // namespace YEX
