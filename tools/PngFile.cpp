/*
 * Packs RGBA pixels into a complete PNG in memory and then writes it to disk in one call. The rows
 * are first copied into one buffer with their filter bytes, compressed as a single zlib stream,
 * and wrapped into chunks by a shared helper that adds length and CRC. The target is opened only
 * after compression has succeeded, so a failure before that leaves an existing file untouched.
 */
#include "PngFile.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void AppendBE32(std::vector<unsigned char>& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// A chunk: its length, type, data and the CRC over type and data.
void AppendChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, size_t length) {
    AppendBE32(out, static_cast<uint32_t>(length));
    // Kept as an index, not a pointer, since the inserts below may move the vector's storage. The
    // CRC starts here and so leaves out the length field.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (length > 0) {
        out.insert(out.end(), data, data + length);
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(4 + length));
    AppendBE32(out, static_cast<uint32_t>(crc));
}

} // namespace

bool WritePngFile(const char* path, const unsigned char* pixels, int width, int height, int stride,
                  std::string* error) {
    // Must come before the casts to size_t, where a negative size would turn into a huge one.
    if (width <= 0 || height <= 0) {
        *error = "empty picture";
        return false;
    }
    // Each row starts with its filter type, 0 (none).
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> raw;
    // A picture of 2 by 3 pixels takes (8 + 1) * 3 = 27 bytes.
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        // stride may exceed the bytes of a row; the surplus is skipped.
        const unsigned char* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        raw.insert(raw.end(), row, row + rowBytes);
    }
    // Goes into compress2 as the buffer's capacity and comes back as the size used, which is why
    // IDAT takes it and not packed.size().
    uLongf packedLength = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedLength);
    if (compress2(packed.data(), &packedLength, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
        *error = "cannot compress the picture";
        return false;
    }
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    AppendBE32(header, static_cast<uint32_t>(width));
    AppendBE32(header, static_cast<uint32_t>(height));
    // 8 bits a sample, colour type 6 (RGBA), deflate, no filter method
    // beyond the standard one, not interlaced.
    const unsigned char rest[5] = {8, 6, 0, 0, 0};
    header.insert(header.end(), rest, rest + 5);
    AppendChunk(file, "IHDR", header.data(), header.size());
    AppendChunk(file, "IDAT", packed.data(), packedLength);
    AppendChunk(file, "IEND", nullptr, 0);

    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        *error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its own
    // failure counts too, as buffered bytes may reach the disk only then.
    if (std::fclose(out) != 0 || !written) {
        *error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}
