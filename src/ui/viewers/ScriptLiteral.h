// Text put into a JavaScript string literal between single quotes.
#pragma once

#include <wx/string.h>

// Backslashes, both quotes and the line terminators (CR, LF, U+2028,
// U+2029) escaped, so that the text reaches the page unchanged and cannot
// end the literal or the statement.
wxString ScriptLiteral(const wxString& text);
