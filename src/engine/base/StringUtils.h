// Text helpers: file names from titles, windows-1252 text and JSON string
// literals.
#pragma once

#include <ostream>
#include <string>

namespace YEX {

// The text with every one of  # : / | < > * ? \ "  removed.
std::string buildFileNameFromStr(const std::string& text);

// windows-1252 text as UTF-8, and UTF-8 text as windows-1252 with "?" for
// the characters that windows-1252 lacks.
std::string fromWindows1252(const std::string& text);
std::string toWindows1252(const std::string& text);

// Writes text as a JSON string literal that every JSON reader takes: control
// characters, the zero byte among them, are escaped, and what is not
// well-formed UTF-8 becomes U+FFFD (one for each longest start of a
// character, as Unicode recommends). The stream's formatting state is the
// same afterwards.
std::ostream& writeStringValue(const std::string& text, std::ostream& out);

} // namespace YEX
