// Addresses that the service hands the dialogs (link fields, shop pages):
// only http and https addresses reach the browser, so that a service text
// cannot open local files or other handlers of the desktop.
#pragma once

#include <wx/string.h>

namespace ServiceLink {

// True for an http or https address with a host part.
bool IsWebAddress(const wxString& url);
// Opens a web address in the browser; false (and nothing opened) for any
// other address.
bool Open(const wxString& url);

} // namespace ServiceLink
