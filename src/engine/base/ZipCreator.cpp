#include "base/ZipCreator.h"
#include "base/LittleEndian.h"

#include <Poco/Exception.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

namespace YEX {

namespace {

const int WRITE_BUFFER_SIZE = 16384;
const std::size_t NO_ENTRY = std::numeric_limits<std::size_t>::max();
const std::size_t MAX_NAME_LENGTH = 0xFFFF;
const std::size_t DIRECTORY_FLUSH = 65536;

bool needs64(Poco::UInt64 value) { return value > 0xFFFFFFFFu; }

using LittleEndian::put16;
using LittleEndian::put32;
using LittleEndian::put64;

} // namespace

// Raw deflate data (RFC 1951) at zlib's default level, handed to a sink as
// it is produced. Empty input gives the two bytes of one empty final block.
class ZipRawDeflater {
public:
    explicit ZipRawDeflater(std::function<void(const char*, std::size_t)> sink)
        : _sink(std::move(sink)), _output(65536) {
        std::memset(&_zstream, 0, sizeof(_zstream));
        if (deflateInit2(&_zstream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Poco::IOException("Cannot initialise the deflater");
    }

    ~ZipRawDeflater() { deflateEnd(&_zstream); }

    ZipRawDeflater(const ZipRawDeflater&) = delete;
    ZipRawDeflater& operator=(const ZipRawDeflater&) = delete;

    // Most bytes that size bytes of input can become (without flushes
    // other than the final one, as here).
    Poco::UInt64 bound(Poco::UInt64 size) { return deflateBound(&_zstream, static_cast<uLong>(size)); }

    void write(const char* data, std::size_t length) {
        _zstream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        _zstream.avail_in = static_cast<uInt>(length);
        do {
            run(Z_NO_FLUSH);
        } while (_zstream.avail_out == 0);
    }

    void finish() {
        _zstream.next_in = nullptr;
        _zstream.avail_in = 0;
        while (run(Z_FINISH) != Z_STREAM_END) {
        }
    }

private:
    int run(int flush) {
        _zstream.next_out = reinterpret_cast<Bytef*>(_output.data());
        _zstream.avail_out = static_cast<uInt>(_output.size());
        int rc = deflate(&_zstream, flush);
        const std::size_t produced = _output.size() - _zstream.avail_out;
        if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && produced == 0 && flush == Z_FINISH))
            throw Poco::IOException("Deflate failed");
        if (produced > 0)
            _sink(_output.data(), produced);
        return rc;
    }

    std::function<void(const char*, std::size_t)> _sink;
    std::vector<char> _output;
    z_stream _zstream;
};

ZipCreatorStreamBuf::ZipCreatorStreamBuf(std::ostream& target, bool seekable)
    : Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>(WRITE_BUFFER_SIZE, std::ios_base::out),
      _target(target), _seekable(seekable), _current(NO_ENTRY) {
    _bufferStart = pbase();
    // A pipe cannot tell its position: positions are counted from here on.
    if (seekable) {
        std::streampos start = target.tellp();
        _position = start == std::streampos(-1) ? 0 : streamposToFileSize(start);
    }
    setPutArea(false);
}

ZipCreatorStreamBuf::~ZipCreatorStreamBuf() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; a writer that wants to know whether
        // the archive was finished calls close() itself and gets the error.
    }
}

Poco::UInt64 ZipCreatorStreamBuf::streamposToFileSize(std::streampos pos) {
    std::streamoff off = pos;
    return off < 0 ? 0 : static_cast<Poco::UInt64>(off);
}

void ZipCreatorStreamBuf::setPutArea(bool open) {
    // Without a current entry the put area is empty, so that every write
    // reaches writeToDevice at once and fails there.
    setp(_bufferStart, open ? _bufferStart + WRITE_BUFFER_SIZE : _bufferStart);
}

void ZipCreatorStreamBuf::checkTarget() {
    if (!_target)
        throw Poco::WriteFileException("Cannot write the archive");
}

void ZipCreatorStreamBuf::writeTarget(const char* data, std::size_t length) {
    _target.write(data, static_cast<std::streamsize>(length));
    checkTarget();
    _position += length;
}

void ZipCreatorStreamBuf::writeRecord(const std::string& bytes) { writeTarget(bytes.data(), bytes.size()); }

void ZipCreatorStreamBuf::writeLocalHeader(bool dataDescriptor) {
    std::ostringstream header;
    current().writeLocalFileHeader(header, dataDescriptor);
    writeRecord(header.str());
    _dataStart = _position;
    _headerWritten = true;
    _headerZip64 = current().hasZip64Sizes();
}

void ZipCreatorStreamBuf::addEntry(const std::string name, Poco::UInt64 size,
                                   ZipArchiveFile::CompressionMethod method) {
    if (_closed)
        throw Poco::IllegalStateException("The archive is closed");
    if (method != ZipArchiveFile::COMPRESSION_STORED && method != ZipArchiveFile::COMPRESSION_DEFLATE)
        throw Poco::InvalidArgumentException("Unsupported compression method");
    ZipArchiveFile entry;
    entry.name = name;
    if (entry.getEncodedName().size() > MAX_NAME_LENGTH)
        throw Poco::InvalidArgumentException("Entry name too long", name);

    closeEntry();

    _crc.reset(new Poco::Checksum(Poco::Checksum::TYPE_CRC32));
    _headerWritten = false;
    entry.localHeaderOffset = _position;
    entry.uncompressedSize = size;
    entry.compressedSize = size;
    entry.compressionMethod = method;
    entry.modificationTime = Poco::DateTime();
    entry.utf8Name = false;
    entry.forceZip64 = needs64(size);
    _dataDescriptor = !_seekable;
    _bytesWritten = 0;
    if (method == ZipArchiveFile::COMPRESSION_DEFLATE) {
        _deflater.reset(new ZipRawDeflater([this](const char* data, std::size_t length) { writeTarget(data, length); }));
        // Deflate can make incompressible data slightly larger: an entry
        // whose compressed size may reach 4 GiB is written in Zip64 form
        // from its first header on, so that the header rewritten at its end
        // has the same length.
        entry.forceZip64 = entry.forceZip64 || needs64(_deflater->bound(size));
    }
    _entries.push_back(entry);
    _current = _entries.size() - 1;
    setPutArea(true);
}

int ZipCreatorStreamBuf::writeToDevice(const char* buffer, std::streamsize length) {
    if (_current == NO_ENTRY)
        throw Poco::FileException("No file created");
    if (!_headerWritten)
        writeLocalHeader(_dataDescriptor);
    if (length > 0) {
        const std::size_t n = static_cast<std::size_t>(length);
        if (_deflater)
            _deflater->write(buffer, n);
        else
            writeTarget(buffer, n);
        _crc->update(buffer, static_cast<unsigned>(n));
        _bytesWritten += n;
    }
    return static_cast<int>(length);
}

void ZipCreatorStreamBuf::freeHelperStreams() { _deflater.reset(); }

void ZipCreatorStreamBuf::closeEntry() {
    if (_current == NO_ENTRY)
        return;
    sync();
    if (!_headerWritten)
        writeLocalHeader(_dataDescriptor);
    if (_deflater)
        _deflater->finish();

    ZipArchiveFile& entry = current();
    const Poco::UInt64 compressed = _position - _dataStart;
    if (needs64(compressed) || needs64(_position))
        _zip64 = true;
    entry.uncompressedSize = _bytesWritten;
    entry.compressedSize = compressed;
    entry.crc32 = _crc->checksum();
    // The records keep the form of the first local header.
    if (_headerZip64)
        entry.forceZip64 = true;
    const bool outgrown = !_headerZip64 && entry.hasZip64Sizes();

    freeHelperStreams();
    _crc.reset();
    _current = NO_ENTRY;
    setPutArea(false);

    if (_dataDescriptor) {
        std::ostringstream descriptor;
        entry.writeDataDescriptor(descriptor);
        writeRecord(descriptor.str());
    } else {
        // More data than the size given to addEntry, beyond 4 GiB: the local
        // header has no room for the Zip64 block it would now need.
        if (outgrown)
            throw Poco::DataException("Entry larger than its declared size", entry.name);
        std::ostringstream header;
        entry.writeLocalFileHeader(header, false);
        const std::string bytes = header.str();
        _target.seekp(static_cast<std::streamoff>(entry.localHeaderOffset), std::ios_base::beg);
        _target.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        _target.seekp(static_cast<std::streamoff>(_position), std::ios_base::beg);
        checkTarget();
    }
}

void ZipCreatorStreamBuf::close() {
    if (_closed)
        return;
    closeEntry();

    const Poco::UInt64 directoryOffset = _position;
    std::ostringstream directory;
    for (const auto& entry : _entries) {
        entry.writeDirectoryEntry(directory);
        if (directory.tellp() >= static_cast<std::streamoff>(DIRECTORY_FLUSH)) {
            writeRecord(directory.str());
            directory.str(std::string());
        }
    }
    writeRecord(directory.str());
    const Poco::UInt64 directorySize = _position - directoryOffset;
    const Poco::UInt64 count = _entries.size();
    // 0xFFFFFFFF in the end record means "see the Zip64 record", so that
    // value itself needs the Zip64 form too.
    if (count > 0xFFFF || directoryOffset >= 0xFFFFFFFFu || directorySize >= 0xFFFFFFFFu)
        _zip64 = true;

    std::string records;
    if (_zip64) {
        const Poco::UInt64 record64Offset = _position;
        put32(records, ZipArchive::HEADER_CENTRAL_FOOTER64);
        put64(records, 44);
        put16(records, 45); // made by
        put16(records, 45); // needed
        put32(records, 0);  // this disk
        put32(records, 0);  // disk of the directory
        put64(records, count);
        put64(records, count);
        put64(records, directorySize);
        put64(records, directoryOffset);
        put32(records, ZipArchive::HEADER_CENTRAL_LOCATOR64);
        put32(records, 0);
        put64(records, record64Offset);
        put32(records, 1);
    }
    put32(records, ZipArchive::HEADER_CENTRAL);
    put16(records, 0);
    put16(records, 0);
    put16(records, count >= 0xFFFF ? 0xFFFF : count);
    put16(records, count >= 0xFFFF ? 0xFFFF : count);
    put32(records, needs64(directorySize) ? 0xFFFFFFFFu : directorySize);
    put32(records, _zip64 ? 0xFFFFFFFFu : directoryOffset);
    put16(records, 0);
    writeRecord(records);
    _closed = true;
    _target.flush();
    checkTarget();
}

ZipCreator::ZipCreator(std::ostream& target, bool seekable) : std::ostream(&_buf), _buf(target, seekable) {}

ZipCreator::~ZipCreator() {
    try {
        _buf.close();
    } catch (...) {
        // As in the buffer's destructor: errors reach only an explicit close().
    }
}

void ZipCreator::addEntry(const std::string name, Poco::UInt64 size, ZipArchiveFile::CompressionMethod method) {
    _buf.addEntry(name, size, method);
}

void ZipCreator::close() { _buf.close(); }

} // namespace YEX
