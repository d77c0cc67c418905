// Reads arbitrary bytes as a title domain's cell index (stored in a
// package, as the remuxer reads it): every record, each sound one appended
// to a movie description, then the movie's MP4 header written through
// windows. The reading must end, stay within the index and the record,
// every table must hold no more entries than its record has room for, and
// every accepted cell must keep its blocks and NAL units within its bytes.
#include "FuzzPackage.h"
#include "discmedia/CCellInformation.h"
#include "discmedia/CMP4File.h"
#include "discmedia/CMP4Parameters.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::istringstream stream(
        FuzzPackage::storedPackage("AV_TS/VTS_01_1.ASI", std::string(reinterpret_cast<const char*>(data), size)));
    CZIPFile zip;
    if (!zip.OpenFile(&stream)) {
        return 0;
    }
    CVirtualFileSystem index(&zip);
    if (!index.OpenFile("AV_TS\\VTS_01_1.ASI")) {
        return 0;
    }
    int mask = 0;
    std::vector<std::unique_ptr<CCellInformation>> records;
    while (index.CurrentFilePosition() < index.FileLength()) {
        const int64_t before = index.CurrentFilePosition();
        records.emplace_back(new CCellInformation(&index, 0, &mask));
        // Every record moves the reading on: by its length, or to the end.
        if (index.CurrentFilePosition() <= before || records.size() > size / CCellInformation::HEADER_SIZE + 1) {
            std::abort();
        }
    }
    std::unique_ptr<CMP4Parameters> movie(new CMP4Parameters);
    const size_t entries = size / 4 + 1;
    for (size_t pass = 0; pass < 2; ++pass) {
        for (const auto& record : records) {
            bool capture[CMP4Parameters::AUDIO_STREAMS];
            for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
                capture[j] = movie->audioSampleRate[j] == 0;
            }
            const bool added = record->AddCell(movie.get(), movie->videoWidth == 0, capture, (pass & 1) == 0);
            if (added && !record->IsValid()) {
                std::abort();
            }
            // Every accepted cell keeps the streams' data where the sample
            // tables say it is: the blocks hold exactly the bytes so far,
            // and each NAL unit holds its start code, follows the one
            // before it and lies inside the video.
            uint64_t held = 0;
            for (const _BlockPosition& b : movie->blocks[TrackVideo][0]) {
                held += static_cast<uint64_t>(b.length);
            }
            for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
                uint64_t audio = 0;
                for (const _BlockPosition& b : movie->blocks[TrackAudio][j]) {
                    audio += static_cast<uint64_t>(b.length);
                }
                if (audio != movie->audioBytes[j]) {
                    std::abort();
                }
            }
            uint64_t end = 0;
            for (const _NALUnit& u : movie->nalUnits) {
                if (u.size < 4 || u.offset < end || uint64_t(u.offset) + u.size > movie->videoBytes) {
                    std::abort();
                }
                end = uint64_t(u.offset) + u.size;
            }
            if (held != movie->videoBytes) {
                std::abort();
            }
        }
    }
    // No table can hold more entries than the index has room for (twice).
    if (movie->sampleSizes[TrackVideo][0].size() > 2 * entries || movie->nalUnits.size() > 2 * entries ||
        movie->blocks[TrackVideo][0].size() > 2 * entries || movie->chapterBytes > CMP4Parameters::CHAPTER_BUFFER ||
        movie->avcConfigLength > CMP4Parameters::CONFIG_LIMIT) {
        std::abort();
    }
    CMP4File file(mask, 0);
    file.SetParameters(movie.get());
    if (!file.HeaderFits()) {
        return 0;
    }
    int front = 0, moov = 0, endOfMoov = 0, free = 0;
    file.GetHeaderSizes(front, moov, endOfMoov, free);
    static unsigned char window[65536];
    for (uint32_t position = 0; position < static_cast<uint32_t>(endOfMoov) + 16; position += sizeof(window)) {
        unsigned char* out = window;
        int skip = static_cast<int>(position);
        int capacity = sizeof(window);
        file.WriteAtomToBuffer(&out, &skip, &capacity);
    }
    return 0;
}
