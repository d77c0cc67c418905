// Conversions between the engine's UTF-8 std::string and the toolkit's
// wxString, and the short text of a size in bytes.
#pragma once

#include <wx/string.h>

#include <string>

// Every byte of the string decoded as UTF-8; text that is not valid UTF-8
// gives an empty string.
wxString wxStrFromStd(const std::string& text);
// The UTF-8 encoding of the string.
std::string StdFromWxStr(const wxString& text);
// Decimal units: "%.1f GB" above 900,000,000 bytes, "%d KB" (rounded) up
// to 900,000 bytes, "%d MB" (truncated) between.
wxString SizeToString(long long bytes);
