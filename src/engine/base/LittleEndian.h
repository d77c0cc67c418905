// Appending little-endian integers to a byte string, as the ZIP records and
// other binary formats of the engine store them.
#pragma once

#include <Poco/Types.h>

#include <string>

namespace YEX {
namespace LittleEndian {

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
