// The error box after a crash or an exception that escaped the event loop,
// with the offer to contact support.
#pragma once

#include <exception>

#include <wx/string.h>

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

    // Shows the box; on "Contact Support" the support request follows,
    // carrying the crash report when asked.
    static void Show(bool crashReport, const wxString& detail);
    // The support request pre-filled with the text.
    static void ShowSupportRequest(const wxString& text, bool includeCrashReport);
};
