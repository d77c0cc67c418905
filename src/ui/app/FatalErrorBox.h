// The error box after a crash or an exception that escaped the event loop,
// with the offer to contact support.
#pragma once

#include <exception>

#include <wx/string.h>

namespace YEX {
class ContentManager;
}

class FatalErrorBox {
public:
    // The box's text: the first paragraph, the detail with a blank line
    // after it when there is one, the apology and the question.
    static wxString Message(const wxString& detail);
    // The support request's text.
    static wxString SupportText(const wxString& detail);
    // The detail of an exception: a Poco exception's display text, a
    // standard exception's type and what(), else "unknown exception".
    static wxString Describe(std::exception_ptr exception);

    // Shows the box; on "Contact Support" the support request dialog
    // follows on the manager, pre-filled with SupportText and carrying a
    // debug report of the current exception when crashReport is set.
    static void Show(YEX::ContentManager& manager, bool crashReport, const wxString& detail);
};
