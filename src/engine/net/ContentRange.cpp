/*
 * Turns the header text into numbers by cutting it at the first dash and slash; parse() wraps
 * tryParse() and throws where that returns false.
 */
#include "net/ContentRange.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <cstdint>

namespace YEX {

bool ContentRange::tryParse(const std::string& value, ContentRange& range) {
    std::string v = Poco::trim(value);
    // The unit matches in any case; a bare "bytes " is trimmed to five characters above and fails
    // here.
    if (v.size() < 6 || Poco::icompare(v.substr(0, 6), "bytes ") != 0)
        return false;
    v = Poco::trim(v.substr(6));
    const std::string::size_type dash = v.find('-');
    const std::string::size_type slash = v.find('/');
    if (dash == std::string::npos || slash == std::string::npos || dash > slash)
        return false;
    ContentRange r;
    // For "0-1/500", dash is 1 and slash 3, so the second number is the one character at 2.
    if (!Poco::NumberParser::tryParseUnsigned64(Poco::trim(v.substr(0, dash)), r.first) ||
        !Poco::NumberParser::tryParseUnsigned64(Poco::trim(v.substr(dash + 1, slash - dash - 1)), r.last))
        return false;
    const std::string totalText = Poco::trim(v.substr(slash + 1));
    if (totalText == "*") {
        r.total = -1;
    } else {
        Poco::UInt64 t = 0;
        // A total beyond the signed range is no size a file has.
        if (!Poco::NumberParser::tryParseUnsigned64(totalText, t) || t > static_cast<Poco::UInt64>(INT64_MAX))
            return false;
        r.total = static_cast<Poco::Int64>(t);
    }
    if (r.first > r.last)
        return false;
    // Assigned only after every check, so a failed call leaves the caller's range untouched.
    range = r;
    return true;
}

ContentRange ContentRange::parse(const std::string& value) {
    ContentRange r;
    if (!tryParse(value, r))
        throw Poco::SyntaxException("Invalid Content-Range", value);
    return r;
}

} // namespace YEX
