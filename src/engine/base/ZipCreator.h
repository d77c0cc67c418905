// Writing a ZIP archive to an output stream, as a stream: start an entry
// with addEntry, write its bytes, start the next one, close. Entries are
// stored or deflated; large sizes and offsets and more than 65535 entries
// get the Zip64 records. On a seekable target each local header is
// completed in place when its entry ends; on any other target a data
// descriptor follows each entry's data.
#pragma once

#include "base/ZipArchive.h"

#include <Poco/BufferedStreamBuf.h>
#include <Poco/Checksum.h>
#include <Poco/Types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace YEX {

class ZipRawDeflater;

class ZipCreatorStreamBuf : public Poco::BasicBufferedStreamBuf<char, std::char_traits<char>> {
public:
    // seekable: the target can seek back (a file), not a pipe or a socket.
    // The target is not owned.
    ZipCreatorStreamBuf(std::ostream& target, bool seekable);
    ~ZipCreatorStreamBuf() override;

    ZipCreatorStreamBuf(const ZipCreatorStreamBuf&) = delete;
    ZipCreatorStreamBuf& operator=(const ZipCreatorStreamBuf&) = delete;

    // Finishes the current entry and starts a new one. name: UTF-8 with "/"
    // separators; size: the entry's real uncompressed size; method stored
    // or deflate. A name longer than 65535 bytes or another method:
    // Poco::InvalidArgumentException, nothing changes.
    void addEntry(const std::string name, Poco::UInt64 size, ZipArchiveFile::CompressionMethod method);
    // Finishes the current entry (its data goes out, its header or data
    // descriptor is completed); nothing to do without one.
    void closeEntry();
    // Finishes the current entry and the archive; a second call does nothing.
    void close();

    bool isClosed() const { return _closed; }
    bool isZip64() const { return _zip64; }
    const std::vector<ZipArchiveFile>& getEntries() const { return _entries; }

    // A stream position as a byte count.
    static Poco::UInt64 streamposToFileSize(std::streampos pos);

protected:
    int writeToDevice(const char* buffer, std::streamsize length) override;

private:
    void freeHelperStreams();
    void writeTarget(const char* data, std::size_t length);
    void writeRecord(const std::string& bytes);
    void writeLocalHeader(bool dataDescriptor);
    void checkTarget();
    void setPutArea(bool open);
    ZipArchiveFile& current() { return _entries[_current]; }

    std::ostream& _target;
    std::vector<ZipArchiveFile> _entries;
    bool _closed = false;
    bool _seekable;
    bool _zip64 = false;
    std::size_t _current;                   // index into _entries; NO_ENTRY before the first addEntry
    std::unique_ptr<Poco::Checksum> _crc;
    Poco::UInt64 _dataStart = 0;
    bool _dataDescriptor = false;
    bool _headerWritten = false;
    bool _headerZip64 = false;              // the local header was written with a Zip64 block
    std::unique_ptr<ZipRawDeflater> _deflater;
    Poco::UInt64 _bytesWritten = 0;
    Poco::UInt64 _position = 0;             // the target's position, counted (pipes cannot tell it)
    char* _bufferStart;
};

class ZipCreator : public std::ostream {
public:
    ZipCreator(std::ostream& target, bool seekable);
    ~ZipCreator() override;

    void addEntry(const std::string name, Poco::UInt64 size, ZipArchiveFile::CompressionMethod method);
    void close();

    ZipCreatorStreamBuf* rdbuf() { return &_buf; }

private:
    ZipCreatorStreamBuf _buf;
};

} // namespace YEX
