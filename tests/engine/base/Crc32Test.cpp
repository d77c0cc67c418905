// The fast CRC-32 against zlib's, over lengths and alignments on both sides
// of the vector widths, and continued over pieces.
#include "base/Crc32.h"

#include "support/TestSupport.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Offset and length must lie within bytes, as nothing here checks them; crc is the value for the
// bytes before, 0 at the start.
uLong zlibCrc(uLong crc, const std::string& bytes, std::size_t offset, std::size_t length) {
    return crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + offset), static_cast<uInt>(length));
}

TEST(Crc32, GivesZlibsValueForEveryLengthAndAlignment) {
    const std::string bytes = QeraTest::randomBytes(1 << 20, 5);
    // The longest length leaves room for the largest offset: 8 + 1048568 is exactly the 1048576
    // bytes made.
    const std::size_t lengths[] = {0, 1, 3, 15, 16, 17, 31, 63, 64, 65, 127, 255, 256, 1000, 4095, 65537, (1 << 20) - 8};
    for (std::size_t offset : {0, 1, 5, 8}) {
        for (std::size_t length : lengths) {
            EXPECT_EQ(zlibCrc(0, bytes, offset, length), YEX::crc32Update(0, bytes.data() + offset, length))
                << "offset " << offset << ", length " << length;
        }
    }
    // A fixed value, so this check does not rest on zlib; 43 leaves out the terminating null.
    EXPECT_EQ(0x414FA339u, YEX::crc32Update(0, "The quick brown fox jumps over the lazy dog", 43));
}

TEST(Crc32, ContinuesOverPiecesAsOverTheWhole) {
    const std::string bytes = QeraTest::randomBytes(300000, 9);
    Poco::UInt32 crc = 0;
    std::size_t done = 0;
    // The pieces start at offsets 0, 1, 8, 72, 4168 and 104168, and leave 195831 bytes for the
    // last call.
    for (std::size_t piece : {1, 7, 64, 4096, 100000, 1}) {
        crc = YEX::crc32Update(crc, bytes.data() + done, piece);
        done += piece;
    }
    crc = YEX::crc32Update(crc, bytes.data() + done, bytes.size() - done);
    EXPECT_EQ(zlibCrc(0, bytes, 0, bytes.size()), crc);
}

} // namespace
