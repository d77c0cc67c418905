/*
 * Turns dotted version text into four 16-bit numbers, and compares and prints them. The text
 * constructor, parse and isVersion rest on tryParse, so they accept the same input.
 */
#include "base/LicenseVersion.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <algorithm>

namespace YEX {

LicenseVersion::LicenseVersion(const std::string& text) { parse(text, _parts); }

LicenseVersion::LicenseVersion(const Poco::UInt16 parts[4]) { std::copy(parts, parts + 4, _parts); }

bool LicenseVersion::parse(const std::string& text, Poco::UInt16 parts[4]) {
    if (!tryParse(text, parts))
        throw Poco::ApplicationException("Invalid version string");
    return true;
}

bool LicenseVersion::tryParse(const std::string& text, Poco::UInt16 parts[4]) {
    if (text.empty())
        return false;
    // Filled apart from parts, so a failed parse leaves the caller's array as it was. Components
    // not given stay 0: "1.2" yields 1, 2, 0, 0.
    Poco::UInt16 result[4] = {0, 0, 0, 0};
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string component = Poco::trim(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        int value = 0;
        if (!Poco::NumberParser::tryParse(component, value, ','))
            return false;
        // Components past the fourth are checked as numbers but not kept.
        if (count < 4)
            result[count] = static_cast<Poco::UInt16>(static_cast<unsigned int>(value) & 0xFFFFu);
        ++count;
        if (dot == std::string::npos)
            break;
        // After a trailing dot start equals the text's length, so the next component is empty and
        // "1.2." is refused.
        start = dot + 1;
    }
    std::copy(result, result + 4, parts);
    return true;
}

bool LicenseVersion::isVersion(const std::string& text) {
    Poco::UInt16 scratch[4];
    return tryParse(text, scratch);
}

int LicenseVersion::compareVersions(const Poco::UInt16 a[4], const Poco::UInt16 b[4]) {
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

std::string LicenseVersion::toString() const {
    return Poco::format("%hu.%hu.%hu.%hu", _parts[0], _parts[1], _parts[2], _parts[3]);
}

void LicenseVersion::toBinary(Poco::UInt16 parts[4]) const { std::copy(_parts, _parts + 4, parts); }

} // namespace YEX
