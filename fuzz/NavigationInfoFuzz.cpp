// Loads arbitrary bytes as a navigation-pack index (stored in a package,
// as the player reads it) and rebuilds packs of every domain: nothing may
// be read outside the index or written outside the 2048-byte pack.
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"
#include "discmedia/NavigationInfo.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A store-only ZIP holding the data as "AV_TS/NavInfo.ifn", with a comment
// that brings it to the reader's minimum size.
std::string package(const std::string& data) {
    const std::string name = "AV_TS/NavInfo.ifn";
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::istringstream stream(package(std::string(reinterpret_cast<const char*>(data), size)));
    CZIPFile zip;
    if (!zip.OpenFile(&stream)) {
        return 0;
    }
    CVirtualFileSystem file(&zip);
    NavigationInfo info;
    if (!file.OpenFile("AV_TS\\NavInfo.ifn") || !info.LoadNavigationInfo(&file)) {
        return 0;
    }
    std::vector<unsigned char> pack(NavigationInfo::PACK_SIZE);
    for (int vts = 0; vts < 4; ++vts) {
        for (bool menu : {true, false}) {
            const int count = info.GetRecordCount(vts, menu);
            for (int i = 0; i < count && i < 256; ++i) {
                info.GetNavPackIndex(vts, menu, i, pack.data());
            }
            for (int sector : {0, 1, 7, 100, 1000, -1}) {
                info.GetNavPackLBA(vts, menu, sector, pack.data());
            }
        }
    }
    return 0;
}
