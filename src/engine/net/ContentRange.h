// The value of an answer's "Content-Range" header for a satisfied range:
// "bytes first-last/total", the total written "*" when the server does not
// know it. The probe of a download takes the total size from it, and every
// range answer must name the range that was asked for.
#pragma once

#include <Poco/Types.h>

#include <string>

namespace YEX {

class ContentRange {
public:
    Poco::UInt64 first = 0;
    Poco::UInt64 last = 0;
    Poco::Int64 total = -1; // -1: "*"

    bool hasTotal() const { return total >= 0; }

    // Throws Poco::SyntaxException "Invalid Content-Range" (with the value)
    // for a value of any other form, a range whose last byte comes before
    // its first included.
    static ContentRange parse(const std::string& value);
    static bool tryParse(const std::string& value, ContentRange& range);
};

} // namespace YEX
