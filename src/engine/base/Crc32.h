// The CRC-32 of ZIP and gzip (the value zlib's crc32 gives), computed with
// the processor's carry-less multiplication where it has one: several
// times zlib's speed, which matters for every byte a download receives.
#pragma once

#include <Poco/Types.h>

#include <cstddef>

namespace YEX {

// The CRC of the bytes appended to data whose CRC is crc (0 to start).
Poco::UInt32 crc32Update(Poco::UInt32 crc, const void* data, std::size_t length);

} // namespace YEX
