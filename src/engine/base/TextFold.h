// Case folding of titles and names for the item lists, with the results of
// Poco's UTF-8 functions and a short way for the common text that is all
// ASCII (listing a large library folds every title on each question).
#pragma once

#include <Poco/Types.h>

#include <string>

namespace YEX {
namespace TextFold {

// Whether every byte of the text is below 0x80.
bool isAscii(const std::string& text);

// The text as Poco::UTF8::toLower gives it.
std::string toLower(const std::string& text);

// The first character of the text as Poco::UTF8::toUpper gives it (0 for an
// empty text, '?' for a byte that starts no character), so that a group
// letter needs no copy of the whole title.
Poco::UInt32 firstUpper(const std::string& text);

// Poco::UTF8::icompare(a, b): negative, zero or positive.
int icompare(const std::string& a, const std::string& b);

// A sort key: each character as Poco::UTF8::icompare sees it (lower-cased by
// the Unicode tables, -1 for a byte that is no UTF-8), written as four
// big-endian bytes, so that comparing keys bytewise gives the order of
// icompare, invalid bytes included.
std::string sortKey(const std::string& text);

} // namespace TextFold
} // namespace YEX
