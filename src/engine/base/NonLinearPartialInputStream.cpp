#include "base/NonLinearPartialInputStream.h"

#include <algorithm>

namespace YEX {

NonLinearPartialInputStreamBuf::NonLinearPartialInputStreamBuf(std::istream& source, std::streampos start,
                                                               Poco::UInt64 length, int bufferSize)
    : DataSourceStreamBuf(bufferSize), _start(start), _length(length), _source(source) {}

int NonLinearPartialInputStreamBuf::readFromDataSource(char* buffer, int length) {
    if (_sourcePosition >= _length || length <= 0)
        return 0;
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
