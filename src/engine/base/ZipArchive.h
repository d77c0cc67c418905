// Reading ZIP archives (classic and Zip64, one disk, stored and deflate
// entries) from a seekable stream that the caller keeps alive: the central
// directory is read once, entries are then served by name as streams, as
// strings, or checked against their CRC-32.
#pragma once

#include <Poco/DateTime.h>
#include <Poco/Types.h>

#include <atomic>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace Poco {
class TextConverter;
}

namespace YEX {

// One entry of an archive: a copyable value. The reading operations fill it
// from the central directory; the writing operations put its records into
// an archive being written.
class ZipArchiveFile {
public:
    enum CompressionMethod {
        COMPRESSION_STORED = 0,
        COMPRESSION_DEFLATE = 1,
        COMPRESSION_UNSUPPORTED = 1000 // any other method of the format
    };

    // Empty name, zero sizes and offset, stored, CRC 0, the current UTC
    // time, name not flagged as UTF-8.
    ZipArchiveFile();

    std::string name;                 // UTF-8, "/" separators, normalised
    Poco::UInt64 uncompressedSize = 0;
    Poco::UInt64 compressedSize = 0;
    Poco::UInt64 localHeaderOffset = 0;
    CompressionMethod compressionMethod = COMPRESSION_STORED;
    Poco::UInt32 crc32 = 0;
    Poco::DateTime modificationTime;
    bool utf8Name = false;            // general-purpose flag bit 11
    // Writing only: the sizes are written in Zip64 form even when they fit
    // in 32 bits, so that a local header written before the entry's data
    // and the one written after it have the same length.
    bool forceZip64 = false;

    // Reads one central directory entry at the stream's position; names
    // without the UTF-8 flag are converted with the converter
    // (windows-1252 to UTF-8). Failure: "Invalid file header".
    void parse(std::istream& in, Poco::TextConverter& converter);

    // Leaves the archive stream at the entry's first data byte.
    // Failures: "Invalid local file header"; "Unsupported compression
    // method" for a compressed entry when those are not allowed.
    void prepareStream(std::istream& archive, bool allowCompressed) const;

    // The entry's whole content. Failure: "Content could not be retrieved"
    // when fewer bytes arrive than the entry's size or the size needs more
    // than 32 bits.
    std::string getContentAsString(std::istream& archive) const;

    // Writing side (each writes at the stream's position).
    void writeLocalFileHeader(std::ostream& out, bool dataDescriptor) const;
    void writeDirectoryEntry(std::ostream& out) const;
    void writeDataDescriptor(std::ostream& out) const;
    // 4 + 8 x the number of 64-bit values of the entry's Zip64 block, or 0.
    int getExtraFieldLength(bool localHeader) const;
    void writeExtraField(std::ostream& out, bool localHeader) const;

    // The name as written: its UTF-8 bytes with the UTF-8 flag, otherwise
    // windows-1252 with "?" for characters that it lacks.
    std::string getEncodedName() const;

    // True when the sizes go into a Zip64 block.
    bool hasZip64Sizes() const;
    // True when the local header offset goes into a Zip64 block.
    bool hasZip64Offset() const;

    // Normalises an entry path: separators are "/" (and "\" as well when
    // backslashSeparates is set), empty and "." components are dropped,
    // ".." removes the component before it (a leading ".." of a relative
    // path stays), a leading "/" and a trailing "/" stay.
    static std::string normalisePath(const std::string& path, bool backslashSeparates);
};

class ZipArchive {
public:
    static const Poco::UInt32 HEADER_LOCAL_FILE = 0x04034B50;
    static const Poco::UInt32 HEADER_FILE = 0x02014B50;
    static const Poco::UInt32 HEADER_CENTRAL = 0x06054B50;
    static const Poco::UInt32 HEADER_CENTRAL_LOCATOR64 = 0x07064B50;
    static const Poco::UInt32 HEADER_CENTRAL_FOOTER64 = 0x06064B50;
    static const Poco::UInt32 HEADER_DATA_DESCRIPTOR = 0x08074B50;

    // Keeps the stream (not owned; it must stay alive and seekable while
    // the archive or any entry stream is used) and reads the directory.
    explicit ZipArchive(std::istream& stream);

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Reads the end records and the central directory into entries.
    // Failures: "Invalid Zip Archive" (no end record within the last 1021
    // bytes), "Invalid file header" (a directory that is not where and as
    // large as the end records say).
    void parse(std::istream& stream);

    // The entry whose name equals the wanted one, without regard to letter
    // case, after normalising it ("./a//b" looks up "a/b"); null when none.
    // The first such entry in central-directory order; found through an
    // index of the names, so that a book's hundreds of look-ups do not each
    // compare every name.
    const ZipArchiveFile* findFile(const std::string name) const;

    // The content of the named entry; "" when no entry has the name.
    std::string getFileAsString(const std::string name) const;

    // Checks every entry's data against its CRC-32. Failure: "CRC Error in
    // <name>". Returns without an error when cancelVerify was called.
    void verify() const;
    // Makes a verify running on another thread return before its next chunk.
    void cancelVerify();

    bool isZip64() const { return _zip64; }
    std::istream& getStream() const { return _stream; }

    std::vector<ZipArchiveFile> entries; // in central-directory order

private:
    std::istream& _stream;
    bool _zip64 = false;
    // The index in entries of the first entry of each name in lower case.
    std::unordered_map<std::string, std::size_t> _byFoldedName;
    mutable std::atomic<bool> _cancel{false};
};

// An input stream over one entry. Stored entries can seek anywhere inside
// the entry; deflate entries read the archive stream sequentially (nothing
// else may move it meanwhile) and cannot seek.
class ZipArchiveFileInputStream : public std::istream {
public:
    ZipArchiveFileInputStream(std::istream& archive, const ZipArchiveFile& entry);
    // Failure: Poco::FileNotFoundException "File not found" with the name.
    ZipArchiveFileInputStream(std::istream& archive, const ZipArchive& zip, const std::string name);
    ~ZipArchiveFileInputStream() override;

    ZipArchiveFileInputStream(const ZipArchiveFileInputStream&) = delete;
    ZipArchiveFileInputStream& operator=(const ZipArchiveFileInputStream&) = delete;

protected:
    // Build the inner streams of the entry and return the buffer that the
    // constructors install.
    std::streambuf* getStreamBuf(std::istream& archive, const ZipArchiveFile& entry);
    std::streambuf* getStreamBuf(std::istream& archive, const ZipArchive& zip, const std::string name);

private:
    std::unique_ptr<std::istream> _window;      // stored entries
    std::unique_ptr<std::streambuf> _inflater;  // deflate entries
};

} // namespace YEX
