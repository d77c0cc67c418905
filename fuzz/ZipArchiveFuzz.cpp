// Opens arbitrary bytes as a ZIP archive and uses every reading operation on
// it, with bounded reads: only the reader's own exceptions may come out.
#include "base/ZipArchive.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        YEX::ZipArchive zip(stream);
        std::size_t budget = 4u << 20; // entry bytes read per input
        Poco::UInt64 declared = 0;
        std::size_t count = 0;
        for (const auto& entry : zip.entries) {
            if (++count > 64)
                break;
            zip.findFile(entry.name);
            declared += std::min<Poco::UInt64>(entry.uncompressedSize, 1u << 30);
            try {
                YEX::ZipArchiveFileInputStream in(stream, entry);
                // Small reads through the buffers and large ones straight
                // into the caller's memory, in turn.
                static char buffer[65536];
                for (int turn = 0; budget > 0; ++turn) {
                    const std::streamsize want = turn % 3 == 2 ? 65536 : 4096 + turn % 3;
                    in.read(buffer, want);
                    std::size_t got = static_cast<std::size_t>(in.gcount());
                    if (got == 0)
                        break;
                    budget -= std::min(got, budget);
                }
                in.clear();
                in.seekg(static_cast<std::streamoff>(entry.uncompressedSize / 2));
                in.read(buffer, 16);
                in.seekg(-2, std::ios_base::cur);
                in.read(buffer, 9000);
            } catch (const Poco::Exception&) {
                // The reader's own error for a bad archive or entry is the expected end.
            }
            if (entry.uncompressedSize <= (1u << 16)) {
                try {
                    entry.getContentAsString(stream);
                } catch (const Poco::Exception&) {
                    // The reader's own error for a bad archive or entry is the expected end.
                }
            }
        }
        if (zip.entries.size() <= 64 && declared <= (1u << 20)) {
            try {
                zip.verify();
            } catch (const Poco::Exception&) {
                // The reader's own error for a bad archive or entry is the expected end.
            }
        }
    } catch (const Poco::Exception&) {
        // The reader's own error for a bad archive or entry is the expected end.
    }
    return 0;
}
