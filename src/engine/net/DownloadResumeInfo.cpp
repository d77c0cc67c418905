/*
 * Turns a download's resume information into bytes and back: a header of fixed size, a table that
 * gives the slot of each chunk, then the URL and the id. encode() and decode() must agree on this
 * layout, and size() and Header::length() on its length. readHeader() checks the header for both
 * decode() and decodeLength(). Data that is too short raises std::ios_base::failure and
 * contradictory data Poco::Exception, so a caller can tell the two apart.
 */
#include "net/DownloadResumeInfo.h"

#include "base/LittleEndian.h"

#include <Poco/Exception.h>

#include <ios>
#include <set>

namespace YEX {

namespace {

const char* const INVALID_TEXT = "Invalid resume information";

struct Header {
    Poco::UInt32 version = 0;
    Poco::UInt64 count = 0;
    Poco::Int32 chunkSize = 0;
    Poco::UInt64 totalSize = 0;
    Poco::UInt16 urlLength = 0;
    Poco::UInt16 idLength = 0;
    Poco::UInt64 maxPartSize = 0;

    Poco::UInt64 length() const {
        return DownloadResumeInfo::HEADER_SIZE + count * DownloadResumeInfo::entrySize(version) + urlLength + idLength;
    }
};

[[noreturn]] void cutShort() { throw std::ios_base::failure("Resume information cut short"); }

Header readHeader(const char* data, std::size_t size) {
    using namespace LittleEndian;
    if (size < DownloadResumeInfo::HEADER_SIZE)
        cutShort();
    if (get32(data) != DownloadResumeInfo::MAGIC)
        throw Poco::Exception(INVALID_TEXT);
    Header h;
    h.version = get32(data + 4);
    if (h.version > DownloadResumeInfo::VERSION)
        throw Poco::Exception("Invalid resume info version");
    const Poco::UInt32 storedCount = get32(data + 8);
    h.chunkSize = static_cast<Poco::Int32>(get32(data + 12));
    h.totalSize = get64(data + 16);
    h.urlLength = get16(data + 24);
    h.idLength = get16(data + 26);
    h.maxPartSize = get64(data + 28);
    // Must come before chunkCount(), which divides by the chunk size.
    if (h.chunkSize <= 0 || h.chunkSize > DownloadResumeInfo::MAX_CHUNK_SIZE)
        throw Poco::Exception(INVALID_TEXT);
    // The count is worked out again and compared: a total of 250 in chunks of 100 must have 3
    // stored. A match also keeps the count within 32 bits.
    h.count = DownloadResumeInfo::chunkCount(h.totalSize, h.chunkSize);
    if (h.count != storedCount)
        throw Poco::Exception(INVALID_TEXT);
    // A part holds whole slots, so a chunk never crosses from one part file into the next and can
    // be read from a single file.
    if (h.maxPartSize != 0 && h.maxPartSize % static_cast<Poco::UInt64>(h.chunkSize) != 0)
        throw Poco::Exception(INVALID_TEXT);
    return h;
}

} // namespace

Poco::UInt64 DownloadResumeInfo::chunkCount(Poco::UInt64 totalSize, Poco::Int32 chunkSize) {
    const Poco::UInt64 c = static_cast<Poco::UInt64>(chunkSize);
    return totalSize / c + (totalSize % c ? 1 : 0);
}

// Must stay equal to the length of what encode() returns.
Poco::UInt64 DownloadResumeInfo::size() const {
    return HEADER_SIZE + table.size() * entrySize(version) + url.size() + id.size();
}

std::string DownloadResumeInfo::encodeTable() const {
    const bool crcs = keepsChecksums();
    std::string out;
    out.reserve(table.size() * entrySize(version));
    for (const Entry& e : table) {
        // A missing chunk is stored as -1, which decode() reads back as a negative slot. Entries
        // are equally wide, filled or not, so the table keeps its length as chunks arrive.
        LittleEndian::put32(out, static_cast<Poco::UInt32>(e.isFilled() ? e.slot : -1));
        if (crcs)
            LittleEndian::put32(out, e.isFilled() ? e.crc : 0);
    }
    return out;
}

// The string lengths go into 16-bit fields, hence the test up front. The table must have
// chunkCount() entries and maxPartSize must be a multiple of chunkSize; decode() rejects anything
// else, but nothing tests it here.
std::string DownloadResumeInfo::encode() const {
    if (url.size() > MAX_STRING_LENGTH || id.size() > MAX_STRING_LENGTH)
        throw Poco::InvalidArgumentException("URL or id too long for the resume information");
    std::string out;
    LittleEndian::put32(out, MAGIC);
    LittleEndian::put32(out, version);
    LittleEndian::put32(out, table.size());
    LittleEndian::put32(out, static_cast<Poco::UInt32>(chunkSize));
    LittleEndian::put64(out, totalSize);
    LittleEndian::put16(out, url.size());
    LittleEndian::put16(out, id.size());
    LittleEndian::put64(out, maxPartSize);
    out.resize(HEADER_SIZE, '\0');
    out += encodeTable();
    out += url;
    out += id;
    return out;
}

// Needs just the bytes of the header, so a caller can learn how much to read before calling
// decode().
Poco::UInt64 DownloadResumeInfo::decodeLength(const char* data, std::size_t size) {
    return readHeader(data, size).length();
}

DownloadResumeInfo DownloadResumeInfo::decode(const char* data, std::size_t size, bool twoFileForm) {
    const Header h = readHeader(data, size);
    // Tested before the table is allocated, so a large count without the data behind it takes no
    // memory. Bytes after the id are ignored.
    if (h.length() > size)
        cutShort();
    DownloadResumeInfo info;
    info.version = h.version;
    info.chunkSize = h.chunkSize;
    info.totalSize = h.totalSize;
    info.maxPartSize = h.maxPartSize;
    info.table.resize(static_cast<std::size_t>(h.count));
    const std::size_t width = entrySize(h.version);
    const char* p = data + HEADER_SIZE;
    std::set<Poco::Int32> slots;
    for (std::size_t i = 0; i < info.table.size(); ++i, p += width) {
        const Poco::Int32 slot = static_cast<Poco::Int32>(LittleEndian::get32(p));
        // The entry keeps its defaults. p still moves on in the loop header, so after the loop it
        // stands at the URL.
        if (slot < 0)
            continue;
        // A slot is the chunk's own index in the two-file form, is never
        // shared, and lies near the table's size (restarts leave a few
        // slots unused).
        if ((twoFileForm && static_cast<std::size_t>(slot) != i) ||
            static_cast<Poco::UInt64>(slot) >= 2 * h.count + 64 || !slots.insert(slot).second)
            throw Poco::Exception(INVALID_TEXT);
        info.table[i].slot = slot;
        info.table[i].crc = width == 8 ? LittleEndian::get32(p + 4) : 0;
    }
    info.url.assign(p, h.urlLength);
    p += h.urlLength;
    info.id.assign(p, h.idLength);
    return info;
}

} // namespace YEX
