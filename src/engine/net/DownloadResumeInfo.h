// The resume information of a download as bytes, without its files. All
// numbers are little-endian. A 128-byte header:
//    0  magic "DNFO"             4  version (written as 4)
//    8  number of chunks        12  chunk size (i32)
//   16  total size (u64)        24  URL length (u16)   26  id length (u16)
//   28  maximum part size (u64, 0 = one data file)     36  zero to 127
// then the chunk table, one entry per chunk: the chunk's slot when it is
// filled, otherwise -1 (i32), and from version 4 its CRC-32 (u32, 0 when
// not filled); then the URL and the id, raw bytes without terminator.
#pragma once

#include <Poco/Types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace YEX {

class DownloadResumeInfo {
public:
    struct Entry {
        Poco::Int32 slot = -1; // -1: not filled
        Poco::UInt32 crc = 0;
        bool isFilled() const { return slot >= 0; }
    };

    static constexpr Poco::UInt32 MAGIC = 0x4F464E44; // "DNFO" read as little-endian u32
    static constexpr Poco::UInt32 VERSION = 4;
    // The first version whose table holds the chunks' CRC-32 values.
    static constexpr Poco::UInt32 FIRST_VERSION_WITH_CHECKSUMS = 4;
    static constexpr std::size_t HEADER_SIZE = 128;
    // Longest URL and id the information can hold (16-bit lengths).
    static constexpr std::size_t MAX_STRING_LENGTH = 65535;
    static constexpr Poco::Int32 DEFAULT_CHUNK_SIZE = 0x80000; // 524,288 bytes
    // Largest chunk size accepted from stored information.
    static constexpr Poco::Int32 MAX_CHUNK_SIZE = 64 * 1024 * 1024;

    Poco::UInt32 version = VERSION;
    Poco::Int32 chunkSize = DEFAULT_CHUNK_SIZE;
    Poco::UInt64 totalSize = 0;
    Poco::UInt64 maxPartSize = 0;
    std::string url;
    std::string id;
    std::vector<Entry> table; // one entry per chunk, in chunk order

    bool keepsChecksums() const { return version >= FIRST_VERSION_WITH_CHECKSUMS; }
    static std::size_t entrySize(Poco::UInt32 version) { return version >= FIRST_VERSION_WITH_CHECKSUMS ? 8 : 4; }
    // Chunks of the given size that a total size needs.
    static Poco::UInt64 chunkCount(Poco::UInt64 totalSize, Poco::Int32 chunkSize);

    // Bytes of the whole information: header, table, URL and id.
    Poco::UInt64 size() const;
    // The whole information. Throws Poco::InvalidArgumentException for a
    // URL or id longer than MAX_STRING_LENGTH.
    std::string encode() const;
    // Only the chunk table, which lies at HEADER_SIZE (entries of the
    // version's width).
    std::string encodeTable() const;

    // The length of the whole information that begins with the given
    // header bytes, after checking the header (below).
    static Poco::UInt64 decodeLength(const char* data, std::size_t size);
    // The information at the start of the bytes; bytes behind it (the data
    // area of the single-file form) are ignored. Refuses what this program
    // cannot have written, with Poco::Exception "Invalid resume
    // information": another magic, a chunk size outside 1 to
    // MAX_CHUNK_SIZE, a chunk count that is not that of the total size, a
    // maximum part size that is not a whole number of chunks, a slot used
    // twice or far beyond the table's size, and in the two-file form a slot
    // that is not the chunk's own. A version of 5 or above gives "Invalid
    // resume info version"; bytes that end before the information does
    // give std::ios_base::failure. URL and id come as stored.
    static DownloadResumeInfo decode(const char* data, std::size_t size, bool twoFileForm);
};

} // namespace YEX
