// The main window's title as a pure function of what it shows.
#pragma once

#include <wx/string.h>

namespace ContentListTitle {

// The note for the engine's status and cloud status: "Offline" for a
// rejected sign-in or no connection, "Not signed in" when the cloud is
// unavailable, both only while the engine is ready; empty otherwise.
wxString StatusNote(int engineStatus, int cloudStatus);

// "<playing title> - " (when one plays), the display name, " (<note>)",
// " [<environment>]" and " [<RELEASE CHANNEL>]", each when not empty.
wxString Compose(const wxString& displayName, const wxString& playingTitle, const wxString& note,
                 const wxString& environment, const wxString& releaseChannel);

} // namespace ContentListTitle
