// Opens arbitrary bytes as a movie package's ZIP directory and reads every
// entry (and every pack set) through the views, with bounded reads.
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    CZIPFile zip;
    if (!zip.OpenFile(&stream)) {
        return 0;
    }
    static unsigned char buffer[65536];
    for (int i = 0; i < zip.GetEntryCount() && i < 64; ++i) {
        CVirtualFileSystem view(&zip);
        if (!view.OpenFile(zip.GetEntry(i)->name)) {
            continue;
        }
        view.ReadBytes(buffer, sizeof(buffer));
        view.Seek(view.FileLength() / 2);
        view.ReadBytes(buffer, 4096);
        int64_t remaining = 0;
        int64_t start = 0;
        view.GetFile(&remaining, &start);
    }
    zip.GetFileSpecs("AV_TS\\VIDEO_TS.IFO", nullptr, nullptr);
    return 0;
}
