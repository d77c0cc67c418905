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

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4), or, for
// an ill-formed one, the negated length of its longest start that some
// well-formed sequence has (at least 1): that much is replaced by one
// U+FFFD, as Unicode recommends.
int utf8SequenceAt(const std::string& text, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing beyond U+10FFFF
        }
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + static_cast<std::size_t>(k) >= text.size()) {
            return -k;
        }
        const unsigned char c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if (c < low || c > high) {
            return -k;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

} // namespace

std::ostream& writeStringValue(const std::string& text, std::ostream& out) {
    static const char* hex = "0123456789ABCDEF";
    std::string lit;
    lit.reserve(text.size() + 2);
    lit += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A reader of JSON takes UTF-8 only: a byte that is not part of
            // a well-formed character becomes U+FFFD.
            const int length = utf8SequenceAt(text, i);
            if (length > 0) {
                lit.append(text, i, static_cast<std::size_t>(length));
                i += static_cast<std::size_t>(length);
            } else {
                lit += "\xEF\xBF\xBD";
                i += static_cast<std::size_t>(-length);
            }
            continue;
        }
        switch (c) {
        case '\b': lit += "\\b"; break;
        case '\t': lit += "\\t"; break;
        case '\n': lit += "\\n"; break;
        case '\f': lit += "\\f"; break;
        case '\r': lit += "\\r"; break;
        case '"': lit += "\\\""; break;
        case '\\': lit += "\\\\"; break;
        default:
            // Every control character, the zero byte too, as \u00XX.
            if (c <= 0x1F) {
                lit += "\\u00";
                lit += hex[c >> 4];
                lit += hex[c & 0x0F];
            } else {
                lit += static_cast<char>(c);
            }
        }
        ++i;
    }
    lit += '"';
    // Written as raw bytes, so width, fill and base of the stream neither
    // apply nor change.
    out.write(lit.data(), static_cast<std::streamsize>(lit.size()));
    return out;
}

} // namespace YEX
