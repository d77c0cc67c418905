// Text helpers: file names from titles and JSON string literals.
#pragma once

#include <ostream>
#include <string>

namespace YEX {

// The text with every one of  # : / | < > * ? \ "  removed.
std::string buildFileNameFromStr(const std::string& text);

// Writes text as a JSON string literal; the stream's formatting state is
// the same afterwards.
std::ostream& writeStringValue(const std::string& text, std::ostream& out);

} // namespace YEX
