// Little-endian integers in byte strings, as the ZIP records, the download
// resume information and the library's category lists store them.
#pragma once

#include <Poco/Types.h>

#include <string>

namespace YEX {
namespace LittleEndian {

inline Poco::UInt16 get16(const unsigned char* p) { return static_cast<Poco::UInt16>(p[0] | (p[1] << 8)); }

inline Poco::UInt32 get32(const unsigned char* p) {
    return static_cast<Poco::UInt32>(p[0]) | (static_cast<Poco::UInt32>(p[1]) << 8) |
           (static_cast<Poco::UInt32>(p[2]) << 16) | (static_cast<Poco::UInt32>(p[3]) << 24);
}

inline Poco::UInt64 get64(const unsigned char* p) {
    return static_cast<Poco::UInt64>(get32(p)) | (static_cast<Poco::UInt64>(get32(p + 4)) << 32);
}

inline Poco::UInt16 get16(const char* p) { return get16(reinterpret_cast<const unsigned char*>(p)); }
inline Poco::UInt32 get32(const char* p) { return get32(reinterpret_cast<const unsigned char*>(p)); }
inline Poco::UInt64 get64(const char* p) { return get64(reinterpret_cast<const unsigned char*>(p)); }

// Appending to a string.
inline void put16(std::string& out, Poco::UInt64 v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

inline void put32(std::string& out, Poco::UInt64 v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}

inline void put64(std::string& out, Poco::UInt64 v) {
    put32(out, v & 0xFFFFFFFFu);
    put32(out, v >> 32);
}

} // namespace LittleEndian
} // namespace YEX
