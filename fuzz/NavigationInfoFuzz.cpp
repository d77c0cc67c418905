// Loads arbitrary bytes as a navigation-pack index (stored in a package,
// as the player reads it) and rebuilds packs of every domain: nothing may
// be read outside the index or written outside the 2048-byte pack.
#include "FuzzPackage.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"
#include "discmedia/NavigationInfo.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::istringstream stream(
        FuzzPackage::storedPackage("AV_TS/NavInfo.ifn", std::string(reinterpret_cast<const char*>(data), size)));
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
