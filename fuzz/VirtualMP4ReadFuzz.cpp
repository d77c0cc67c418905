// Reads arbitrary bytes as a title domain's cell index over real pack data
// (the title of the H.264/AAC twin of the "streams" disc that the tests
// build), remuxes every cell of the index into one title and reads the
// virtual MP4: whole, in random windows, and the subpicture units by time.
// A damaged index must be refused or read within its movie: reads return
// no more than asked, a refused movie fails every read, and nothing reads
// or writes outside its buffers.
#include "FuzzPackage.h"
#include "discmedia/CInfoFile.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The pack data of the twin, or 64 packs of a pattern when it was not built.
const std::string& packData() {
    static const std::string data = [] {
        CZIPFile zip;
        std::string out;
        if (zip.OpenFile(FuzzPackage::buildTreeFile("h264-corpus/streams.velldvd").c_str())) {
            CVirtualFileSystem view(&zip);
            if (view.OpenFile("AV_TS\\VTS_01_1.XVO")) {
                out.resize(static_cast<size_t>(view.FileLength()));
                view.ReadBytes(&out[0], static_cast<int>(out.size()));
            }
        }
        if (out.empty()) {
            for (int i = 0; i < 64 * 2048; ++i) {
                out.push_back(static_cast<char>(i * 7));
            }
        }
        return out;
    }();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::istringstream stream(FuzzPackage::storedPackage(
        {{"AV_TS/VTS_01_1.ASI", std::string(reinterpret_cast<const char*>(data), size)},
         {"AV_TS/VTS_01_1.XVO", packData()}}));
    CZIPFile zip;
    if (!zip.OpenFile(&stream)) {
        return 0;
    }
    // The cells of the index, in its order, as a title: the ids from each
    // record's header (vob id at byte 8, cell id at 12, little-endian).
    std::vector<std::pair<int, int>> cells;
    for (size_t at = 0; at + 16 <= size && cells.size() < 64;) {
        uint32_t length = 0, vob = 0, cell = 0;
        std::memcpy(&length, data + at + 4, 4);
        std::memcpy(&vob, data + at + 8, 4);
        std::memcpy(&cell, data + at + 12, 4);
        cells.push_back({static_cast<int>(vob), static_cast<int>(cell)});
        if (length < 16 || length > size - at) {
            break;
        }
        at += length;
    }
    std::unique_ptr<CInfoFile> info(new CInfoFile);
    char name[] = "AV_TS\\VTS_01_1.ASI";
    const bool opened = info->OpenFile(&zip, name, 0, 0);
    for (const auto& c : cells) {
        info->AddCell(c.first, c.second, true);
    }
    const bool built = opened && info->Finalize(size % 2 == 0);
    if (built == info->IsRefused()) {
        std::abort();
    }
    // A built movie's NAL units each hold their start code, follow one
    // another and lie inside the video, so that no length wraps or lands
    // on another unit's bytes.
    if (built) {
        uint64_t end = 0;
        for (const _NALUnit& u : info->GetMovie().nalUnits) {
            if (u.size < 4 || u.offset < end || uint64_t(u.offset) + u.size > info->GetMovie().videoBytes) {
                std::abort();
            }
            end = uint64_t(u.offset) + u.size;
        }
    }
    const unsigned length = static_cast<unsigned>(info->FileLen());
    std::vector<unsigned char> buffer(1 << 16);
    uint32_t seed = static_cast<uint32_t>(size) * 2654435761u;
    for (int i = 0; i < 24; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The media regions and the end of the header (its windows have a
        // target of their own), now and then anywhere.
        const unsigned media = CMP4Parameters::HEADER_SIZE - 64;
        const unsigned position = i % 8 == 7 ? seed % (length + 4096) : media + seed % (length - media + 4096);
        const unsigned want = (seed >> 8) % buffer.size() + 1;
        const int n = info->Read(buffer.data(), position, want);
        if (n > static_cast<int>(want) || (info->IsRefused() && n != -1)) {
            std::abort();
        }
    }
    for (unsigned ms = 0; ms < 6000; ms += 700) {
        delete info->GetSubpictureAfterTime(static_cast<int>(ms / 700) % 3, ms);
    }
    return 0;
}
