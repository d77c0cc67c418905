// Decodes arbitrary bytes as the resume information of a download, as the
// single-file form and as the two-file form: only the decoder's own
// refusals may come out, and what it accepts must encode to information
// that decodes to the same again.
#include "net/DownloadResumeInfo.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

namespace {

bool same(const YEX::DownloadResumeInfo& a, const YEX::DownloadResumeInfo& b) {
    if (a.version != b.version || a.chunkSize != b.chunkSize || a.totalSize != b.totalSize ||
        a.maxPartSize != b.maxPartSize || a.url != b.url || a.id != b.id || a.table.size() != b.table.size())
        return false;
    for (std::size_t i = 0; i < a.table.size(); ++i) {
        if (a.table[i].slot != b.table[i].slot || a.table[i].crc != b.table[i].crc)
            return false;
    }
    return true;
}

void tryDecode(const char* data, std::size_t size, bool twoFile) {
    YEX::DownloadResumeInfo info;
    try {
        info = YEX::DownloadResumeInfo::decode(data, size, twoFile);
    } catch (const Poco::Exception&) {
        return; // refused: "Invalid resume information" or "... version"
    } catch (const std::ios_base::failure&) {
        return; // refused: the bytes end before the information does
    }
    if (info.size() > size || info.table.size() != YEX::DownloadResumeInfo::chunkCount(info.totalSize, info.chunkSize))
        std::abort();
    const std::string again = info.encode();
    if (again.size() != info.size() || !same(YEX::DownloadResumeInfo::decode(again.data(), again.size(), twoFile), info))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    tryDecode(bytes, size, false);
    tryDecode(bytes, size, true);
    return 0;
}
