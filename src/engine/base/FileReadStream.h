// Seekable, buffered input from a file, read with positioned reads so that
// files beyond 4 GiB are read like any other. Several streams may share one
// open file: each keeps its own position and buffer, so they read at once
// from any threads without a lock.
#pragma once

#include "base/DataSourceStreamBuf.h"

#include "platform/FileSystem.h"

#include <istream>
#include <memory>
#include <string>

namespace YEX {

class FileReadStreamBuf : public DataSourceStreamBuf {
public:
    FileReadStreamBuf();
    // Reads the open file, shared with its other readers.
    explicit FileReadStreamBuf(std::shared_ptr<const QeraPlatform::File> file);
    ~FileReadStreamBuf() override;

    // Opens the file read-only (the mode is not used). Failures throw the
    // Poco file exception of the system error, naming the path.
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    bool close();
    bool isOpen() const { return _file && _file->isOpen(); }

    Poco::UInt64 getDataSourceSize() override;
    // The open file read, for callers that let the kernel copy from it.
    std::shared_ptr<const QeraPlatform::File> file() const { return _file; }

protected:
    int readFromDataSource(char* buffer, int length) override;

private:
    std::shared_ptr<const QeraPlatform::File> _file;
    Poco::UInt64 _fileSize = 0;
};

class FileReadStream : public std::istream {
public:
    FileReadStream();
    explicit FileReadStream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    explicit FileReadStream(std::shared_ptr<const QeraPlatform::File> file);
    ~FileReadStream() override;

    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    void close();
    FileReadStreamBuf* rdbuf() { return &_buf; }

private:
    FileReadStreamBuf _buf;
};

} // namespace YEX
