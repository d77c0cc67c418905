/*
 * Hands the running CRC and the new bytes to libdeflate.
 */
#include "base/Crc32.h"

#include <libdeflate.h>

namespace YEX {

Poco::UInt32 crc32Update(Poco::UInt32 crc, const void* data, std::size_t length) {
    return libdeflate_crc32(crc, data, length);
}

} // namespace YEX
