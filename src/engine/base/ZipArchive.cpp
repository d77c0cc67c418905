/*
 * Reads zip archives from a seekable stream and writes the header records of single entries.
 * Opening an archive finds the end record near the end of the stream, follows it (or its Zip64
 * counterpart) to the central directory, and fills a table of entries plus an index by folded
 * name. An entry's content is reached through its local header, then read as stored or inflated on
 * the way. Contents come from one shared archive stream, so nothing may move that stream while a
 * deflated entry is being read.
 */
#include "base/ZipArchive.h"
#include "base/LittleEndian.h"

#include "base/NonLinearPartialInputStream.h"
#include "base/StringUtils.h"

#include <Poco/BufferedStreamBuf.h>
#include <Poco/Checksum.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/UTF8String.h>
#include <Poco/Windows1252Encoding.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace YEX {

namespace {

// The largest 32-bit value doubles as the marker "the real value is in the Zip64 block", so a size
// or offset of exactly 0xFFFFFFFF cannot be stored in a plain 32-bit field.
const Poco::UInt64 MAX_32 = 0xFFFFFFFFu;
const std::size_t END_RECORD_SIZE = 22;
const std::size_t LOCATOR64_SIZE = 20;
const std::size_t END_RECORD64_SIZE = 56;
const std::size_t DIRECTORY_ENTRY_SIZE = 46;
const std::size_t LOCAL_HEADER_SIZE = 30;
// The end record is looked for at 1000 positions: an archive comment of up
// to 999 bytes is passed over.
const std::size_t END_RECORD_POSITIONS = 1000;
// Also the distance between two looks at the cancel flag in verify().
const std::size_t VERIFY_CHUNK = 131072;
const std::size_t CONTENT_CHUNK = 65536;

using LittleEndian::get16;
using LittleEndian::get32;
using LittleEndian::get64;

// Reads exactly n bytes at the stream's position; false when fewer arrive.
bool readExactly(std::istream& in, unsigned char* buffer, std::size_t n) {
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

// Positions the stream at an absolute offset; false when that fails or the
// offset cannot be a stream position.
bool seekTo(std::istream& in, Poco::UInt64 offset) {
    if (offset > static_cast<Poco::UInt64>(std::numeric_limits<std::streamoff>::max()))
        return false;
    // An earlier read that hit the end leaves the fail bit set, and seekg does nothing while it is
    // set.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset), std::ios_base::beg);
    return !in.fail();
}

// Unpacks the two packed 16-bit fields: 0x528F is 10:20:30 (the low five bits, 15, count steps of
// two seconds) and 0x48A4 is 2016-05-04 (36 years after 1980). Fields that form no real date, such
// as a zero date with month 0 and day 0, give 1 January 1970.
Poco::DateTime dosDateTime(Poco::UInt16 time, Poco::UInt16 date) {
    int second = (time & 0x1F) * 2;
    int minute = (time >> 5) & 0x3F;
    int hour = time >> 11;
    int day = date & 0x1F;
    int month = (date >> 5) & 0x0F;
    int year = 1980 + (date >> 9);
    if (!Poco::DateTime::isValid(year, month, day, hour, minute, second))
        return Poco::DateTime(1970, 1, 1);
    return Poco::DateTime(year, month, day, hour, minute, second);
}

// Raw deflate data (RFC 1951) of an entry, inflated while it is read from the
// archive stream. At most the entry's compressed size is taken from the
// archive stream, sequentially from where it stands.
class RawInflatingStreamBuf : public Poco::BasicBufferedStreamBuf<char, std::char_traits<char>> {
public:
    // Poco's buffered stream buffer keeps the first 4 bytes of its buffer for putback, so the 4
    // extra bytes let a full OUTPUT_BUFFER be requested at a time.
    RawInflatingStreamBuf(std::istream& source, Poco::UInt64 compressedSize)
        : Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>(OUTPUT_BUFFER + 4, std::ios_base::in),
          _source(source), _remaining(compressedSize), _input(INPUT_BUFFER) {
        // Some writers store an empty deflated entry with no compressed byte
        // at all: it reads as empty.
        _ended = compressedSize == 0;
        std::memset(&_zstream, 0, sizeof(_zstream));
        // Negative window bits tell zlib that the data has no zlib header or trailer, as is the
        // case inside a zip file.
        if (inflateInit2(&_zstream, -MAX_WBITS) != Z_OK)
            throw Poco::IOException("Cannot initialise the inflater");
    }

    ~RawInflatingStreamBuf() override { inflateEnd(&_zstream); }

protected:
    // Returns the number of bytes inflated, with 0 kept for the end of the entry. When called
    // through std::istream's read functions, an exception thrown here sets the stream's bad bit
    // and, by default, goes no further, so callers notice corrupt data as a short count.
    int readFromDevice(char* buffer, std::streamsize length) override {
        if (_ended || length <= 0)
            return 0;
        // A damaged entry stays damaged: once an error was met, a later call must not go on
        // inflating from a broken state.
        if (_failed)
            throw Poco::IOException("Corrupt deflate data");
        const uInt wanted = static_cast<uInt>(std::min<std::streamsize>(length, OUTPUT_BUFFER));
        _zstream.next_out = reinterpret_cast<Bytef*>(buffer);
        _zstream.avail_out = wanted;
        // Inflating may use up input without giving output yet, for example while it reads a
        // block's code tables. A return of 0 would look like the end, so the loop goes on until at
        // least one byte has come out.
        while (_zstream.avail_out == wanted) {
            if (_zstream.avail_in == 0 && !fill()) {
                _failed = true;
                throw Poco::IOException("Unexpected end of deflate data");
            }
            int rc = inflate(&_zstream, Z_NO_FLUSH);
            // Bytes from this last call are still counted by the return below; only the next call
            // returns 0 at once.
            if (rc == Z_STREAM_END) {
                _ended = true;
                break;
            }
            // Z_BUF_ERROR with no input left only means that more is needed, and the next round
            // fetches it; with input still at hand it is an error.
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && _zstream.avail_in == 0)) {
                _failed = true;
                throw Poco::IOException("Corrupt deflate data", _zstream.msg ? _zstream.msg : zError(rc));
            }
        }
        return static_cast<int>(wanted - _zstream.avail_out);
    }

private:
    enum { OUTPUT_BUFFER = 65536, INPUT_BUFFER = 32768 };

    // Takes the next compressed bytes from the archive stream.
    bool fill() {
        // Called only when avail_in is 0, so overwriting _input loses no pending data.
        if (_remaining == 0 || !_source.good())
            return false;
        // Limited by _remaining, so that the read never runs on into the next entry's header.
        std::size_t want = static_cast<std::size_t>(std::min<Poco::UInt64>(_remaining, _input.size()));
        _source.read(_input.data(), static_cast<std::streamsize>(want));
        std::size_t got = static_cast<std::size_t>(_source.gcount());
        if (got == 0)
            return false;
        _remaining -= got;
        _zstream.next_in = reinterpret_cast<Bytef*>(_input.data());
        _zstream.avail_in = static_cast<uInt>(got);
        return true;
    }

    std::istream& _source; // not owned
    // Compressed bytes of the entry not yet taken from _source.
    Poco::UInt64 _remaining;
    // _zstream.next_in points into this buffer, so it keeps its size for the whole life of the
    // object.
    std::vector<char> _input;
    z_stream _zstream;
    bool _ended = false;
    bool _failed = false;
};

} // namespace

// ---------------------------------------------------------------------------
// ZipArchiveFile, reading side

ZipArchiveFile::ZipArchiveFile() = default;

// Splits at the separators, drops empty and "." parts and lets ".." remove the part before it:
// "a/./b//../c/" becomes "a/c/". A leading and a trailing separator survive as "/", the trailing
// one only if any part is left, so "a/../" gives an empty text.
std::string ZipArchiveFile::normalisePath(const std::string& path, bool backslashSeparates) {
    auto isSeparator = [backslashSeparates](char c) { return c == '/' || (backslashSeparates && c == '\\'); };
    if (path.empty())
        return path;
    const bool absolute = isSeparator(path.front());
    const bool folder = isSeparator(path.back());
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = i;
        while (j < path.size() && !isSeparator(path[j]))
            ++j;
        std::string part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
            // dropped
        } else if (part == "..") {
            // A ".." with nothing to remove is kept in a relative path ("../x" stays) but dropped
            // in an absolute one ("/../x" becomes "/x"). A kept ".." is not removed by the next
            // one, so "../../x" stays whole.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            result += '/';
        result += parts[k];
    }
    if (folder && !parts.empty())
        result += '/';
    return result;
}

// Reads one central directory entry and leaves the stream at the start of the next, which is what
// lets ZipArchive::parse call it in a row without seeking. An entry with a 9-byte name, no extra
// field and a 5-byte comment takes 46 + 9 + 5 = 60 bytes.
void ZipArchiveFile::parse(std::istream& in, Poco::TextConverter& converter) {
    unsigned char record[DIRECTORY_ENTRY_SIZE];
    if (!readExactly(in, record, sizeof(record)) || get32(record) != ZipArchive::HEADER_FILE)
        throw Poco::Exception("Invalid file header");

    const Poco::UInt16 flags = get16(record + 8);
    const Poco::UInt16 method = get16(record + 10);
    modificationTime = dosDateTime(get16(record + 12), get16(record + 14));
    crc32 = get32(record + 16);
    compressedSize = get32(record + 20);
    uncompressedSize = get32(record + 24);
    const std::size_t nameLength = get16(record + 28);
    const std::size_t extraLength = get16(record + 30);
    const std::size_t commentLength = get16(record + 32);
    localHeaderOffset = get32(record + 42);

    std::string raw(nameLength, '\0');
    if (nameLength > 0 && !readExactly(in, reinterpret_cast<unsigned char*>(&raw[0]), nameLength))
        throw Poco::Exception("Invalid file header");
    // Flag bit 11 says that the name is UTF-8; otherwise the converter turns it into UTF-8, so
    // that name has one encoding in memory. The flag is kept because getEncodedName needs it to go
    // back.
    utf8Name = (flags & 0x0800) != 0;
    std::string text;
    if (utf8Name)
        text = raw;
    else
        converter.convert(raw, text);
    // Backslashes in archive names count as separators here, while findFile takes them literally
    // in the name it is asked for: an entry "a\b" is found as "a/b".
    name = normalisePath(text, text.find('\\') != std::string::npos);

    // An unknown method does not stop the listing; the entry is kept, and an exception follows
    // only when its content is opened.
    switch (method) {
    case 0:
        compressionMethod = COMPRESSION_STORED;
        break;
    case 8:
        compressionMethod = COMPRESSION_DEFLATE;
        break;
    default:
        compressionMethod = COMPRESSION_UNSUPPORTED;
        break;
    }

    std::vector<unsigned char> extra(extraLength);
    if (extraLength > 0 && !readExactly(in, extra.data(), extraLength))
        throw Poco::Exception("Invalid file header");
    // The Zip64 block may stand anywhere in the extra field (Info-ZIP puts
    // its time and owner blocks first); its values are present only for the
    // fields that hold 0xFFFFFFFF, in the order uncompressed size,
    // compressed size, local header offset.
    if (extraLength >= 5) {
        std::size_t pos = 0;
        while (pos + 4 <= extraLength) {
            const Poco::UInt16 id = get16(&extra[pos]);
            const std::size_t declared = get16(&extra[pos + 2]);
            // A block may declare more than is left of the extra field; the clipped size keeps the
            // reads below inside the buffer.
            const std::size_t size = std::min(declared, extraLength - pos - 4);
            if (id == 1) {
                const unsigned char* data = &extra[pos + 4];
                std::size_t used = 0;
                auto next = [&]() -> Poco::UInt64 {
                    // A value that the block is too short to hold reads as 0.
                    Poco::UInt64 value = used + 8 <= size ? get64(data + used) : 0;
                    used += 8;
                    return value;
                };
                if (uncompressedSize == MAX_32)
                    uncompressedSize = next();
                if (compressedSize == MAX_32)
                    compressedSize = next();
                if (localHeaderOffset == MAX_32)
                    localHeaderOffset = next();
                break;
            }
            // Steps by the declared size, so a block that claims too much ends the loop.
            pos += 4 + declared;
        }
    }
    // The comment is not kept, but must be passed over for the stream to stand at the next entry.
    if (commentLength > 0)
        in.seekg(static_cast<std::streamoff>(commentLength), std::ios_base::cur);
}

// Leaves the archive stream at the first byte of the entry's data. The name and extra lengths are
// read from the local header because its extra field can differ in length from the directory's.
// With the header at 1000, an 8-byte name and 28 extra bytes, the data starts at 1000 + 30 + 8 +
// 28 = 1066.
void ZipArchiveFile::prepareStream(std::istream& archive, bool allowCompressed) const {
    unsigned char header[LOCAL_HEADER_SIZE];
    if (!seekTo(archive, localHeaderOffset) || !readExactly(archive, header, sizeof(header)) ||
        get32(header) != ZipArchive::HEADER_LOCAL_FILE)
        throw Poco::Exception("Invalid local file header");
    const std::streamoff skip = static_cast<std::streamoff>(get16(header + 26)) + get16(header + 28);
    archive.seekg(skip, std::ios_base::cur);
    if (!archive)
        throw Poco::Exception("Invalid local file header");
    if (compressionMethod != COMPRESSION_STORED && !allowCompressed)
        throw Poco::Exception("Unsupported compression method");
}

// Gives the whole content or throws, never a part of it. Sizes above 0xFFFFFFFF are refused at
// once, and the checksum is not compared here but in verify().
std::string ZipArchiveFile::getContentAsString(std::istream& archive) const {
    if (uncompressedSize > MAX_32)
        throw Poco::Exception("Content could not be retrieved");
    ZipArchiveFileInputStream in(archive, *this);
    // Read in chunks: the recorded size comes from the archive and is only
    // trusted as far as the data really reaches.
    std::string content;
    // At most 1 MiB is reserved in advance; beyond that the string grows with the data that
    // arrives.
    content.reserve(static_cast<std::size_t>(std::min<Poco::UInt64>(uncompressedSize, 1u << 20)));
    std::vector<char> chunk(CONTENT_CHUNK);
    Poco::UInt64 remaining = uncompressedSize;
    while (remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<Poco::UInt64>(remaining, chunk.size()));
        in.read(chunk.data(), static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        content.append(chunk.data(), got);
        remaining -= got;
        if (got < want)
            break;
    }
    // Reached with bytes missing when the archive is cut short or the inflater failed, since both
    // show up as a short read.
    if (remaining > 0)
        throw Poco::Exception("Content could not be retrieved");
    return content;
}

// ---------------------------------------------------------------------------
// ZipArchiveFile, writing side

namespace {

using LittleEndian::put16;
using LittleEndian::put32;
using LittleEndian::put64;

void writeBytes(std::ostream& out, const std::string& bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// DOS time and date of a moment; years outside 1980..2107 are clamped.
void putDosDateTime(std::string& out, const Poco::DateTime& t) {
    int year = std::min(std::max(t.year(), 1980), 2107);
    put16(out, static_cast<Poco::UInt64>((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2)));
    put16(out, static_cast<Poco::UInt64>(((year - 1980) << 9) | (t.month() << 5) | t.day()));
}

Poco::UInt16 methodCode(ZipArchiveFile::CompressionMethod method) {
    return method == ZipArchiveFile::COMPRESSION_DEFLATE ? 8 : 0;
}

} // namespace

// The test is "at least 0xFFFFFFFF", as that value is itself the marker. One large size moves both
// into the Zip64 block. The headers, the extra field and the data descriptor all take their layout
// from this, so the answer must not change between writing an entry's local header and its
// descriptor; forceZip64 fixes it in advance when the sizes are not yet known.
bool ZipArchiveFile::hasZip64Sizes() const {
    return forceZip64 || uncompressedSize > MAX_32 - 1 || compressedSize > MAX_32 - 1;
}

bool ZipArchiveFile::hasZip64Offset() const { return localHeaderOffset > MAX_32 - 1; }

// The bytes must match the UTF-8 flag that the headers write from utf8Name, or a reader would
// decode the name wrongly.
std::string ZipArchiveFile::getEncodedName() const {
    return utf8Name ? name : toWindows1252(name);
}

// Length with the 4-byte block header: 20 for the two sizes, 28 for sizes and offset, 12 for the
// offset alone, 0 when no block is needed. A local header has no offset field, so the offset
// counts only in the directory.
int ZipArchiveFile::getExtraFieldLength(bool localHeader) const {
    int values = hasZip64Sizes() ? 2 : 0;
    if (!localHeader && hasZip64Offset())
        ++values;
    return values > 0 ? 4 + 8 * values : 0;
}

void ZipArchiveFile::writeExtraField(std::ostream& out, bool localHeader) const {
    const int length = getExtraFieldLength(localHeader);
    if (length == 0)
        return;
    std::string bytes;
    put16(bytes, 1);
    // The length field leaves out the block's own 4-byte header: 24 for a block of 28 bytes.
    put16(bytes, static_cast<Poco::UInt64>(length - 4));
    if (hasZip64Sizes()) {
        // Uncompressed before compressed, the order in which parse reads them; the header fields
        // have them the other way round.
        put64(bytes, uncompressedSize);
        put64(bytes, compressedSize);
    }
    if (!localHeader && hasZip64Offset())
        put64(bytes, localHeaderOffset);
    writeBytes(out, bytes);
}

// Writes the header, the name and the extra field; the entry's data has to follow directly.
// Version 45 announces Zip64. Flag 0x0008 tells readers that a data descriptor comes after the
// data, so writeDataDescriptor must then be called once the data is written.
void ZipArchiveFile::writeLocalFileHeader(std::ostream& out, bool dataDescriptor) const {
    const std::string encoded = getEncodedName();
    const int extraLength = getExtraFieldLength(true);
    std::string bytes;
    put32(bytes, ZipArchive::HEADER_LOCAL_FILE);
    put16(bytes, extraLength > 0 ? 45 : 10);
    put16(bytes, (dataDescriptor ? 0x0008u : 0u) | (utf8Name ? 0x0800u : 0u));
    put16(bytes, methodCode(compressionMethod));
    putDosDateTime(bytes, modificationTime);
    put32(bytes, crc32);
    put32(bytes, hasZip64Sizes() ? MAX_32 : compressedSize);
    put32(bytes, hasZip64Sizes() ? MAX_32 : uncompressedSize);
    put16(bytes, encoded.size());
    put16(bytes, static_cast<Poco::UInt64>(extraLength));
    bytes += encoded;
    writeBytes(out, bytes);
    writeExtraField(out, true);
}

// Needs the final checksum, sizes and localHeaderOffset. A small entry that starts beyond 4 GiB
// gets version 45 and a 12-byte extra field here, although its local header has neither.
void ZipArchiveFile::writeDirectoryEntry(std::ostream& out) const {
    const std::string encoded = getEncodedName();
    const int extraLength = getExtraFieldLength(false);
    const Poco::UInt64 version = extraLength > 0 ? 45 : 10;
    std::string bytes;
    put32(bytes, ZipArchive::HEADER_FILE);
    put16(bytes, version); // made by
    put16(bytes, version); // needed to extract
    put16(bytes, utf8Name ? 0x0800u : 0u);
    put16(bytes, methodCode(compressionMethod));
    putDosDateTime(bytes, modificationTime);
    put32(bytes, crc32);
    put32(bytes, hasZip64Sizes() ? MAX_32 : compressedSize);
    put32(bytes, hasZip64Sizes() ? MAX_32 : uncompressedSize);
    put16(bytes, encoded.size());
    put16(bytes, static_cast<Poco::UInt64>(extraLength));
    put16(bytes, 0);  // comment length
    put16(bytes, 0);  // disk number start
    put16(bytes, 0);  // internal attributes
    put32(bytes, 32); // external attributes: the archive attribute
    put32(bytes, hasZip64Offset() ? MAX_32 : localHeaderOffset);
    bytes += encoded;
    writeBytes(out, bytes);
    writeExtraField(out, false);
}

// Takes 24 bytes with Zip64 sizes and 16 without. Nothing in the record tells which, so a reader
// has to know it from the entry's headers.
void ZipArchiveFile::writeDataDescriptor(std::ostream& out) const {
    std::string bytes;
    put32(bytes, ZipArchive::HEADER_DATA_DESCRIPTOR);
    put32(bytes, crc32);
    if (hasZip64Sizes()) {
        put64(bytes, compressedSize);
        put64(bytes, uncompressedSize);
    } else {
        put32(bytes, compressedSize);
        put32(bytes, uncompressedSize);
    }
    writeBytes(out, bytes);
}

// ---------------------------------------------------------------------------
// ZipArchive

ZipArchive::ZipArchive(std::istream& stream) : _stream(stream) { parse(stream); }

// Works on local tables and swaps them in at the end, so an exception leaves the entries and the
// index as they were.
void ZipArchive::parse(std::istream& stream) {
    stream.clear();
    stream.seekg(0, std::ios_base::end);
    const std::streamoff end = stream.tellg();
    if (!stream || end < static_cast<std::streamoff>(END_RECORD_SIZE))
        throw Poco::Exception("Invalid Zip Archive");
    const Poco::UInt64 streamSize = static_cast<Poco::UInt64>(end);

    // The end record: its signature is looked for from 22 bytes before the
    // end backwards, over the last 1021 bytes read at once.
    const std::size_t tailSize = static_cast<std::size_t>(
        std::min<Poco::UInt64>(streamSize, END_RECORD_SIZE + END_RECORD_POSITIONS - 1));
    std::vector<unsigned char> tail(tailSize);
    if (!seekTo(stream, streamSize - tailSize) || !readExactly(stream, tail.data(), tailSize))
        throw Poco::Exception("Invalid Zip Archive");
    const unsigned char* endRecord = nullptr;
    // Going backwards, the signature nearest the end wins. The start value is one too high because
    // pos is lowered before use; a stream of just 22 bytes is thus tested at position 0 only.
    for (std::size_t pos = tailSize - END_RECORD_SIZE + 1; pos-- > 0;) {
        if (get32(&tail[pos]) == HEADER_CENTRAL) {
            endRecord = &tail[pos];
            break;
        }
    }
    if (!endRecord)
        throw Poco::Exception("Invalid Zip Archive");
    // With 5000 bytes and a 10-byte comment, the tail starts at 3979 and the record stands at 989
    // in it, so the offset is 4968, which is 5000 - 22 - 10.
    const Poco::UInt64 endRecordOffset = streamSize - tailSize + static_cast<Poco::UInt64>(endRecord - tail.data());

    Poco::UInt64 count = get16(endRecord + 8);
    Poco::UInt64 directorySize = get32(endRecord + 12);
    Poco::UInt64 directoryOffset = get32(endRecord + 16);
    bool zip64 = false;
    if (endRecordOffset >= LOCATOR64_SIZE) {
        unsigned char locator[LOCATOR64_SIZE];
        unsigned char record[END_RECORD64_SIZE];
        // The Zip64 locator, if there is one, stands directly before the end record and holds the
        // absolute offset of the Zip64 end record. If any step fails, the 32-bit values read above
        // stay in force and no error is raised; the next seekTo clears the stream's state.
        if (seekTo(stream, endRecordOffset - LOCATOR64_SIZE) && readExactly(stream, locator, sizeof(locator)) &&
            get32(locator) == HEADER_CENTRAL_LOCATOR64 && seekTo(stream, get64(locator + 8)) &&
            readExactly(stream, record, sizeof(record)) && get32(record) == HEADER_CENTRAL_FOOTER64) {
            zip64 = true;
            count = get64(record + 24) & 0xFFFFFFFFu;
            directorySize = get64(record + 40);
            directoryOffset = get64(record + 48);
        }
    }

    // The entry count comes from the archive: every directory entry takes
    // at least 46 bytes, so a count that the directory or the stream cannot
    // hold is refused before the table is sized.
    if (directoryOffset > streamSize || count > (streamSize - directoryOffset) / DIRECTORY_ENTRY_SIZE ||
        count > directorySize / DIRECTORY_ENTRY_SIZE)
        throw Poco::Exception("Invalid file header");

    // The table grows with the entries actually read, so that a count the
    // archive only claims (a damaged Zip64 end record of a large file)
    // costs no memory before the first bad header stops the reading.
    std::vector<ZipArchiveFile> table;
    table.reserve(static_cast<std::size_t>(std::min<Poco::UInt64>(count, 65536)));
    Poco::Windows1252Encoding windows1252;
    Poco::UTF8Encoding utf8;
    Poco::TextConverter converter(windows1252, utf8, '?');
    if (!seekTo(stream, directoryOffset))
        throw Poco::Exception("Invalid file header");
    for (Poco::UInt64 i = 0; i < count; ++i) {
        ZipArchiveFile entry;
        entry.parse(stream, converter);
        table.push_back(std::move(entry));
    }

    std::unordered_map<std::string, std::size_t> byFoldedName;
    byFoldedName.reserve(table.size());
    // emplace keeps the first of several names that fold alike, the same one that the scan in
    // findFile would meet first. The index holds positions, not pointers, so it stays valid across
    // the swap.
    for (std::size_t i = 0; i < table.size(); ++i)
        byFoldedName.emplace(Poco::UTF8::toLower(table[i].name), i);
    entries.swap(table);
    _byFoldedName.swap(byFoldedName);
    _zip64 = zip64;
}

// Ignores case and resolves "." and "..", so "docs/../README.txt" finds "readme.TXT". The result
// points into entries and is valid only as long as that table is not changed; nullptr means not
// found.
const ZipArchiveFile* ZipArchive::findFile(const std::string name) const {
    const std::string wanted = ZipArchiveFile::normalisePath(name, false);
    const auto indexed = _byFoldedName.find(Poco::UTF8::toLower(wanted));
    // The position and the name are checked again, so an index that no longer fits entries leads
    // to the scan below instead of a wrong entry.
    if (indexed != _byFoldedName.end() && indexed->second < entries.size() &&
        Poco::UTF8::icompare(entries[indexed->second].name, wanted) == 0)
        return &entries[indexed->second];
    // Not in the index: the comparison itself decides, as for names whose
    // bytes are no valid UTF-8.
    for (const auto& entry : entries) {
        if (Poco::UTF8::icompare(entry.name, wanted) == 0)
            return &entry;
    }
    return nullptr;
}

// A missing file gives "", just like an empty one; use findFile to tell them apart. An entry that
// exists but cannot be read throws.
std::string ZipArchive::getFileAsString(const std::string name) const {
    const ZipArchiveFile* entry = findFile(name);
    if (!entry)
        return std::string();
    return entry->getContentAsString(_stream);
}

// Reads every entry in full and compares its CRC-32, throwing at the first that does not match,
// ends early or has an unsupported method. A cancelled run returns normally, so a plain return
// does not prove that all entries were checked.
void ZipArchive::verify() const {
    // Cleared at the start, so cancelVerify acts only on a run that has already begun.
    _cancel = false;
    std::vector<char> buffer(VERIFY_CHUNK);
    for (const auto& entry : entries) {
        ZipArchiveFileInputStream in(_stream, entry);
        Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
        Poco::UInt64 remaining = entry.uncompressedSize;
        bool complete = true;
        while (remaining > 0) {
            if (_cancel)
                return;
            const std::size_t want = static_cast<std::size_t>(std::min<Poco::UInt64>(remaining, buffer.size()));
            in.read(buffer.data(), static_cast<std::streamsize>(want));
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            if (got > 0)
                crc.update(buffer.data(), static_cast<unsigned>(got));
            remaining -= got;
            if (got < want) {
                complete = false;
                break;
            }
        }
        if (_cancel)
            return;
        // An entry without content skips the loop and must have the checksum 0.
        if (!complete || crc.checksum() != entry.crc32)
            throw Poco::Exception(Poco::format("CRC Error in %s", entry.name));
    }
}

void ZipArchive::cancelVerify() { _cancel = true; }

// ---------------------------------------------------------------------------
// ZipArchiveFileInputStream

ZipArchiveFileInputStream::ZipArchiveFileInputStream(std::istream& archive, const ZipArchiveFile& entry)
    : std::istream(nullptr) {
    // The base starts without a buffer, since the real one is kept in members that do not exist
    // yet at that point. Setting it here also clears the bad bit that the null buffer caused.
    rdbuf(getStreamBuf(archive, entry));
}

ZipArchiveFileInputStream::ZipArchiveFileInputStream(std::istream& archive, const ZipArchive& zip,
                                                     const std::string name)
    : std::istream(nullptr) {
    rdbuf(getStreamBuf(archive, zip, name));
}

ZipArchiveFileInputStream::~ZipArchiveFileInputStream() = default;

// The buffer returned is owned by this stream, but it reads from the archive, which must outlive
// it.
std::streambuf* ZipArchiveFileInputStream::getStreamBuf(std::istream& archive, const ZipArchiveFile& entry) {
    entry.prepareStream(archive, true);
    switch (entry.compressionMethod) {
    case ZipArchiveFile::COMPRESSION_STORED:
        // prepareStream has left the archive at the first data byte, so tellg gives the start of
        // the window.
        _window.reset(new NonLinearPartialInputStream(archive, archive.tellg(), entry.uncompressedSize));
        return _window->rdbuf();
    case ZipArchiveFile::COMPRESSION_DEFLATE:
        _inflater.reset(new RawInflatingStreamBuf(archive, entry.compressedSize));
        return _inflater.get();
    default:
        throw Poco::Exception("Unsupported compression method");
    }
}

std::streambuf* ZipArchiveFileInputStream::getStreamBuf(std::istream& archive, const ZipArchive& zip,
                                                        const std::string name) {
    const ZipArchiveFile* entry = zip.findFile(name);
    // Unlike getFileAsString, a missing name is an error here.
    if (!entry)
        throw Poco::FileNotFoundException("File not found", name);
    return getStreamBuf(archive, *entry);
}

} // namespace YEX
