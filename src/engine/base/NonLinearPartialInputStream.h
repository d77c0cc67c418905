// A window (start, length) of another stream. Every read seeks the source
// again, so several windows over one source can be read in turn; windows
// read from several threads share a mutex, held around each seek and read.
#pragma once

#include "base/DataSourceStreamBuf.h"

#include <Poco/Mutex.h>

#include <istream>

namespace YEX {

class NonLinearPartialInputStreamBuf : public DataSourceStreamBuf {
public:
    NonLinearPartialInputStreamBuf(std::istream& source, std::streampos start, Poco::UInt64 length,
                                   int bufferSize, Poco::Mutex* mutex = nullptr);

    Poco::UInt64 getDataSourceSize() override { return _length; }

protected:
    int readFromDataSource(char* buffer, int length) override;

private:
    std::streampos _start;
    Poco::UInt64 _length;
    std::istream& _source; // not owned
    Poco::Mutex* _mutex;   // not owned; null when the source is not shared
};

class NonLinearPartialInputStream : public std::istream {
public:
    NonLinearPartialInputStream(std::istream& source, std::streampos start, Poco::UInt64 length);
    ~NonLinearPartialInputStream() override;

    NonLinearPartialInputStreamBuf* rdbuf() { return &_buf; }

private:
    NonLinearPartialInputStreamBuf _buf;
};

} // namespace YEX
