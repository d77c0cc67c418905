#include "base/DataSourceStreamBuf.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace YEX {

namespace {
const int PUT_BACK = 4; // the base's put-back area
}

DataSourceStreamBuf::DataSourceStreamBuf(int bufferSize)
    : Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>(bufferSize, std::ios_base::in),
      _fetchSize(bufferSize - PUT_BACK) {
    // The base starts its get area just past its put-back area.
    _bufferBase = eback() - PUT_BACK;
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
    char* start = _bufferBase + PUT_BACK;
    setg(start, start, start);
}

std::streamsize DataSourceStreamBuf::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize take = std::min(buffered, n - done);
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
        } else if (n - done >= _fetchSize) {
            done += readDirect(s + done, n - done);
            break;
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
    return done;
}

std::streamsize DataSourceStreamBuf::readDirect(char* s, std::streamsize n) {
    std::streamsize got = 0;
    try {
        while (got < n) {
            const int want = static_cast<int>(std::min<std::streamsize>(n - got, std::numeric_limits<int>::max()));
            const int count = readFromDataSource(s + got, want);
            if (count <= 0)
                break;
            _sourcePosition += static_cast<Poco::UInt64>(count);
            got += count;
        }
    } catch (...) {
        // The bytes read before the failure count: the position has moved
        // past them, and so must the put-back area.
        keepPutBack(s, got);
        throw;
    }
    keepPutBack(s, got);
    return got;
}

void DataSourceStreamBuf::keepPutBack(const char* s, std::streamsize got) {
    if (got == 0)
        return;
    // The bytes before the new position: the last ones read, preceded (after
    // a read of fewer bytes than the area holds) by those still before the
    // read position in the buffer.
    char keep[PUT_BACK];
    const int fromRead = static_cast<int>(std::min<std::streamsize>(got, PUT_BACK));
    const int fromBuffer = static_cast<int>(std::min<std::streamsize>(PUT_BACK - fromRead, gptr() - eback()));
    std::memcpy(keep, gptr() - fromBuffer, static_cast<std::size_t>(fromBuffer));
    std::memcpy(keep + fromBuffer, s + got - fromRead, static_cast<std::size_t>(fromRead));
    const int kept = fromBuffer + fromRead;
    char* start = _bufferBase + PUT_BACK;
    std::memcpy(start - kept, keep, static_cast<std::size_t>(kept));
    setg(start - kept, start, start);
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
