// The package around a fuzz target's input: the disc-media readers open
// their files through the container, as the player does.
#pragma once

#include <cstdint>
#include <string>

namespace FuzzPackage {

inline void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A store-only ZIP holding the data as its one entry, with a comment that
// brings it to the container reader's minimum size.
inline std::string storedPackage(const std::string& name, const std::string& data) {
    std::string zip;
    put32(zip, 0x04034b50);
    put16(zip, 10);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, 0);
    put32(zip, 0);
    put32(zip, static_cast<uint32_t>(data.size()));
    put32(zip, static_cast<uint32_t>(data.size()));
    put16(zip, static_cast<unsigned>(name.size()));
    put16(zip, 0);
    zip += name + data;
    const uint32_t central = static_cast<uint32_t>(zip.size());
    put32(zip, 0x02014b50);
    put16(zip, 10);
    put16(zip, 10);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, 0);
    put32(zip, 0);
    put32(zip, static_cast<uint32_t>(data.size()));
    put32(zip, static_cast<uint32_t>(data.size()));
    put16(zip, static_cast<unsigned>(name.size()));
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, 0);
    put32(zip, 0);
    zip += name;
    const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, centralSize);
    put32(zip, central);
    put16(zip, 1024);
    zip += std::string(1024, ' ');
    return zip;
}

} // namespace FuzzPackage
