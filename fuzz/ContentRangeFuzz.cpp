// Parses arbitrary bytes as the "Content-Range" header of a range answer:
// only the parser's refusal may come out, both forms agree, and what they
// accept is a range whose last byte does not come before its first, with a
// total that is a size or unknown.
#include "net/ContentRange.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    YEX::ContentRange tried;
    const bool accepted = YEX::ContentRange::tryParse(value, tried);
    try {
        const YEX::ContentRange range = YEX::ContentRange::parse(value);
        if (!accepted || range.first != tried.first || range.last != tried.last || range.total != tried.total)
            std::abort();
        if (range.last < range.first)
            std::abort();
        if (range.total < -1)
            std::abort();
    } catch (const Poco::SyntaxException&) {
        // The refusal of a malformed value: the download reports it.
        if (accepted)
            std::abort();
    }
    return 0;
}
