#include "base/DataSourceStreamBuf.h"

#include <algorithm>
#include <limits>

namespace YEX {

DataSourceStreamBuf::DataSourceStreamBuf(int bufferSize)
    : Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>(bufferSize, std::ios_base::in) {
    // The base starts its get area just past its 4-byte put-back area.
    _bufferBase = eback() - 4;
}

DataSourceStreamBuf::~DataSourceStreamBuf() = default;

int DataSourceStreamBuf::readFromDevice(char* buffer, std::streamsize length) {
    int wanted = length > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                          : static_cast<int>(length);
    int n = readFromDataSource(buffer, wanted);
    if (n > 0) {
        _sourcePosition += static_cast<Poco::UInt64>(n);
    } else {
        // The base has already moved the last bytes into its put-back area
        // but keeps the old get area: drop it, or a seek back to just before
        // the last fetch would be served with bytes from the end.
        emptyBuffer();
    }
    return n;
}

void DataSourceStreamBuf::emptyBuffer() {
    char* start = _bufferBase + 4;
    setg(start, start, start);
}

int DataSourceStreamBuf::sync() {
    const Poco::UInt64 unread = static_cast<Poco::UInt64>(egptr() - gptr());
    const Poco::UInt64 current = _sourcePosition - unread;
    emptyBuffer();
    _sourcePosition = current;
    return 0;
}

DataSourceStreamBuf::pos_type DataSourceStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                           std::ios_base::openmode) {
    const Poco::Int64 unread = egptr() - gptr();
    const Poco::Int64 current = static_cast<Poco::Int64>(_sourcePosition) - unread;
    if (off == 0 && dir == std::ios_base::cur)
        return pos_type(off_type(current));

    Poco::Int64 base;
    switch (dir) {
    case std::ios_base::beg:
        base = 0;
        break;
    case std::ios_base::cur:
        base = current;
        break;
    case std::ios_base::end:
        base = static_cast<Poco::Int64>(std::min<Poco::UInt64>(getDataSourceSize(),
                                                               std::numeric_limits<Poco::Int64>::max()));
        break;
    default:
        return pos_type(off_type(-1));
    }
    // A target before the start of the data, or beyond any stream position,
    // is refused and leaves the position as it was.
    Poco::Int64 target;
    if (__builtin_add_overflow(base, static_cast<Poco::Int64>(off), &target) || target < 0)
        return pos_type(off_type(-1));

    const Poco::Int64 delta = target - current;
    const Poco::Int64 before = gptr() - eback(); // put-back bytes included
    if (delta >= -before && delta < unread) {
        gbump(static_cast<int>(delta));
        _sourcePosition = static_cast<Poco::UInt64>(target + (egptr() - gptr()));
    } else {
        emptyBuffer();
        _sourcePosition = static_cast<Poco::UInt64>(target);
    }
    return pos_type(off_type(target));
}

DataSourceStreamBuf::pos_type DataSourceStreamBuf::seekpos(pos_type pos, std::ios_base::openmode mode) {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
}

} // namespace YEX
