#include "base/NonLinearPartialInputStream.h"

#include <algorithm>
#include <memory>

namespace YEX {

NonLinearPartialInputStreamBuf::NonLinearPartialInputStreamBuf(std::istream& source, std::streampos start,
                                                               Poco::UInt64 length, int bufferSize, Poco::Mutex* mutex)
    : DataSourceStreamBuf(bufferSize), _start(start), _length(length), _source(source), _mutex(mutex) {}

int NonLinearPartialInputStreamBuf::readFromDataSource(char* buffer, int length) {
    if (_sourcePosition >= _length || length <= 0)
        return 0;
    // The seek and the read belong together: another reader of the source
    // must not move it in between.
    std::unique_ptr<Poco::Mutex::ScopedLock> lock;
    if (_mutex != nullptr)
        lock.reset(new Poco::Mutex::ScopedLock(*_mutex));
    // A source that ended on an earlier read (of this or another window)
    // has its end-of-file state cleared; a source that failed otherwise is
    // left failed and reads as end of file.
    if (_source.bad())
        return 0;
    _source.clear();
    Poco::UInt64 want = std::min<Poco::UInt64>(static_cast<Poco::UInt64>(length), _length - _sourcePosition);
    // A window of absurd length (its size comes from an archive) can be
    // sought beyond any stream position: that reads as end of file.
    std::streamoff position;
    if (__builtin_add_overflow(static_cast<std::streamoff>(_start), static_cast<std::streamoff>(_sourcePosition),
                               &position))
        return 0;
    _source.seekg(position, std::ios_base::beg);
    if (!_source)
        return 0;
    _source.read(buffer, static_cast<std::streamsize>(want));
    return static_cast<int>(_source.gcount());
}

NonLinearPartialInputStream::NonLinearPartialInputStream(std::istream& source, std::streampos start,
                                                         Poco::UInt64 length)
    : std::istream(&_buf), _buf(source, start, length, 8192) {}

NonLinearPartialInputStream::~NonLinearPartialInputStream() = default;

} // namespace YEX
