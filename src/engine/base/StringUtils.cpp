#include "base/StringUtils.h"

#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/Windows1252Encoding.h>

#include <cstring>

namespace YEX {

std::string buildFileNameFromStr(const std::string& text) {
    static const char* removed = "#:/|<>*?\\\"";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0' || std::strchr(removed, c) == nullptr)
            out += c;
    }
    return out;
}

namespace {

std::string convert(Poco::TextEncoding& from, Poco::TextEncoding& to, const std::string& text) {
    Poco::TextConverter converter(from, to, '?');
    std::string result;
    converter.convert(text, result);
    return result;
}

} // namespace

std::string fromWindows1252(const std::string& text) {
    Poco::Windows1252Encoding windows1252;
    Poco::UTF8Encoding utf8;
    return convert(windows1252, utf8, text);
}

std::string toWindows1252(const std::string& text) {
    Poco::Windows1252Encoding windows1252;
    Poco::UTF8Encoding utf8;
    return convert(utf8, windows1252, text);
}

std::ostream& writeStringValue(const std::string& text, std::ostream& out) {
    static const char* hex = "0123456789ABCDEF";
    std::string lit;
    lit.reserve(text.size() + 2);
    lit += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '\b': lit += "\\b"; break;
        case '\t': lit += "\\t"; break;
        case '\n': lit += "\\n"; break;
        case '\f': lit += "\\f"; break;
        case '\r': lit += "\\r"; break;
        case '"': lit += "\\\""; break;
        case '\\': lit += "\\\\"; break;
        default:
            if (c >= 0x01 && c <= 0x1F) {
                lit += "\\u00";
                lit += hex[c >> 4];
                lit += hex[c & 0x0F];
            } else {
                lit += static_cast<char>(c);
            }
        }
    }
    lit += '"';
    // Written as raw bytes, so width, fill and base of the stream neither
    // apply nor change.
    out.write(lit.data(), static_cast<std::streamsize>(lit.size()));
    return out;
}

} // namespace YEX
