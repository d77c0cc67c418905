#include "ui/common/StringHelpers.h"

#include <wx/intl.h>

#include <cmath>

wxString wxStrFromStd(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string StdFromWxStr(const wxString& text) { return text.utf8_string(); }

wxString SizeToString(long long bytes) {
    if (bytes >= 900000001LL) {
        return wxString::Format(_("%.1f GB"), static_cast<double>(bytes) / 1000000000.0);
    }
    if (bytes <= 900000LL) {
        return wxString::Format(_("%d KB"), static_cast<int>(std::llround(static_cast<double>(bytes) / 1000.0)));
    }
    return wxString::Format(_("%d MB"), static_cast<int>(bytes / 1000000LL));
}
