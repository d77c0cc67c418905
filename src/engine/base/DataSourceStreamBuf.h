// A read-only, buffered, seekable stream buffer over a data source that is
// described only by its size and a read at the current source position.
// The file, window, download and remux streams of the engine derive from it.
#pragma once

#include <Poco/BufferedStreamBuf.h>
#include <Poco/Types.h>

#include <ios>

namespace YEX {

class DataSourceStreamBuf : public Poco::BasicBufferedStreamBuf<char, std::char_traits<char>> {
public:
    explicit DataSourceStreamBuf(int bufferSize);
    ~DataSourceStreamBuf() override;

    DataSourceStreamBuf(const DataSourceStreamBuf&) = delete;
    DataSourceStreamBuf& operator=(const DataSourceStreamBuf&) = delete;

    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode mode = std::ios_base::in) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode = std::ios_base::in) override;

    // Drops the buffered bytes and keeps the read position, so that the
    // next read fetches from the data source again (for sources whose bytes
    // may change after they were buffered, such as a running download).
    int sync() override;

    // Reads of at least one fetch's length (the buffer size less its
    // put-back area) that the buffered bytes cannot serve go from the data
    // source straight into the caller's memory. The last bytes read stay in
    // the put-back area, so seeks back and put-backs behave as after a
    // buffered read.
    std::streamsize xsgetn(char* s, std::streamsize n) override;

    // Total size of the data source in bytes.
    virtual Poco::UInt64 getDataSourceSize() = 0;

protected:
    // Reads up to length bytes at the source position; returns the count
    // read, or 0 or -1 at the end of the data. Errors are thrown.
    virtual int readFromDataSource(char* buffer, int length) = 0;

    int readFromDevice(char* buffer, std::streamsize length) override;

    // Drops the buffered bytes, so that the next read fetches from the data
    // source at the source position.
    void emptyBuffer();

    // Offset in the data source of the byte just past the last byte fetched.
    Poco::UInt64 _sourcePosition = 0;

private:
    // Reads straight from the data source into s until n bytes arrived or
    // the data ended; returns the count read.
    std::streamsize readDirect(char* s, std::streamsize n);
    // Puts the last bytes before the new position into the put-back area
    // after got bytes were read straight into s, and empties the get area.
    void keepPutBack(const char* s, std::streamsize got);

    char* _bufferBase; // start of the base's buffer (put-back area included)
    int _fetchSize;    // bytes asked of the data source per refill
};

} // namespace YEX
