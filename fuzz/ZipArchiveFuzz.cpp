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
                char buffer[4096];
                while (budget > 0) {
                    in.read(buffer, sizeof buffer);
                    std::size_t got = static_cast<std::size_t>(in.gcount());
                    if (got == 0)
                        break;
                    budget -= std::min(got, budget);
                }
                in.clear();
                in.seekg(static_cast<std::streamoff>(entry.uncompressedSize / 2));
                in.read(buffer, 16);
            } catch (const Poco::Exception&) {
            }
            if (entry.uncompressedSize <= (1u << 16)) {
                try {
                    entry.getContentAsString(stream);
                } catch (const Poco::Exception&) {
                }
            }
        }
        if (zip.entries.size() <= 64 && declared <= (1u << 20)) {
            try {
                zip.verify();
            } catch (const Poco::Exception&) {
            }
        }
    } catch (const Poco::Exception&) {
    }
    return 0;
}
