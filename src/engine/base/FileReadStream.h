// Seekable, buffered input from a file, read with positioned reads so that
// files beyond 4 GiB are read like any other.
#pragma once

#include "base/DataSourceStreamBuf.h"

#include "platform/FileSystem.h"

#include <istream>
#include <string>

namespace YEX {

class FileReadStreamBuf : public DataSourceStreamBuf {
public:
    FileReadStreamBuf();
    ~FileReadStreamBuf() override;

    // Opens the file read-only (the mode is not used). Failures throw the
    // Poco file exception of the system error, naming the path.
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    bool close();
    bool isOpen() const { return _file.isOpen(); }

    Poco::UInt64 getDataSourceSize() override;

protected:
    int readFromDataSource(char* buffer, int length) override;

private:
    QeraPlatform::File _file;
    Poco::UInt64 _fileSize = 0;
};

class FileReadStream : public std::istream {
public:
    FileReadStream();
    explicit FileReadStream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    ~FileReadStream() override;

    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    void close();
    FileReadStreamBuf* rdbuf() { return &_buf; }

private:
    FileReadStreamBuf _buf;
};

} // namespace YEX
