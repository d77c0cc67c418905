#include "ui/dialogs/ServiceLink.h"

#include "ui/common/ExternalBrowser.h"

#include <wx/log.h>

namespace ServiceLink {

bool IsWebAddress(const wxString& url) {
    const int colon = url.Find(':');
    if (colon <= 0) {
        return false;
    }
    const wxString scheme = url.Left(static_cast<size_t>(colon)).Lower();
    const wxString rest = url.Mid(static_cast<size_t>(colon) + 1);
    return (scheme == "http" || scheme == "https") && rest.StartsWith("//") && rest.length() > 2 && rest[2] != '/';
}

bool Open(const wxString& url) {
    if (!IsWebAddress(url)) {
        wxLogWarning("Not opened, not a web address: %s", url);
        return false;
    }
    return ExternalBrowser::Open(url);
}

} // namespace ServiceLink
