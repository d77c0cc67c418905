/*
 * Folds the case of UTF-8 text for comparing, sorting and grouping by first letter. Plain ASCII is
 * handled byte by byte, and Poco's Unicode functions take over once a byte of 0x80 or more
 * matters. The functions share no changing data; sortKey builds its result through appendKey.
 */
#include "base/TextFold.h"

#include <Poco/TextIterator.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/UTF8String.h>
#include <Poco/Unicode.h>

#include <algorithm>

namespace YEX {
namespace TextFold {

namespace {

// Most significant byte first, so comparing two keys as strings orders them like the numbers they
// hold.
void appendKey(std::string& key, Poco::UInt32 c) {
    key += static_cast<char>(c >> 24);
    key += static_cast<char>((c >> 16) & 0xFF);
    key += static_cast<char>((c >> 8) & 0xFF);
    key += static_cast<char>(c & 0xFF);
}

} // namespace

bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string toLower(const std::string& text) {
    if (!isAscii(text)) {
        return Poco::UTF8::toLower(text);
    }
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Empty text gives 0, and a start that cannot be decoded gives "?".
Poco::UInt32 firstUpper(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) {
        return first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first;
    }
    // A non-ASCII start is decoded and mapped by the Unicode tables, as
    // the whole text's upper case would have it.
    static Poco::UTF8Encoding utf8;
    Poco::TextIterator it(text, utf8);
    const int c = *it;
    if (c < 0) {
        return '?';
    }
    return static_cast<Poco::UInt32>(Poco::Unicode::toUpper(c));
}

// A difference in the ASCII part decides at once: "ab" against "AC" gives -1. A non-ASCII byte met
// before that hands both whole strings to Poco.
int icompare(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80) {
            return Poco::UTF8::icompare(a, b);
        }
        if (ca >= 'A' && ca <= 'Z') {
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // The longer one's rest may not be ASCII; Poco orders a prefix first
    // whatever follows it.
    return a.size() < b.size() ? -1 : 1;
}

// Four bytes for each character, its lower-case code plus 2: "A" becomes 97 + 2 = 99, stored as 00
// 00 00 63. Both branches must add the same 2, or ASCII and non-ASCII texts would no longer sort
// together.
std::string sortKey(const std::string& text) {
    std::string key;
    key.reserve(text.size() * 4);
    if (isAscii(text)) {
        for (const char c : text) {
            const unsigned char b = static_cast<unsigned char>(c);
            appendKey(key, static_cast<Poco::UInt32>((b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b) + 2));
        }
        return key;
    }
    static Poco::UTF8Encoding utf8;
    Poco::TextIterator end(text);
    for (Poco::TextIterator it(text, utf8); it != end; ++it) {
        // The iterator gives -1 for bytes it cannot decode; the added 2 keeps that from wrapping
        // to the largest key.
        appendKey(key, static_cast<Poco::UInt32>(Poco::Unicode::toLower(*it) + 2));
    }
    return key;
}

} // namespace TextFold
} // namespace YEX
