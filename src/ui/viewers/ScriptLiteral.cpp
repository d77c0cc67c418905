#include "ui/viewers/ScriptLiteral.h"

wxString ScriptLiteral(const wxString& text) {
    wxString quoted;
    quoted.reserve(text.length() + 8);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        switch (c.GetValue()) {
        case '\\':
            quoted += "\\\\";
            break;
        case '\'':
            quoted += "\\'";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case 0x2028:
            quoted += "\\u2028";
            break;
        case 0x2029:
            quoted += "\\u2029";
            break;
        default:
            quoted += c;
            break;
        }
    }
    return quoted;
}
