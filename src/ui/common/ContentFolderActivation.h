// Making a folder the content folder of the running engine and of later starts.
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace YEX {
class ContentManager;
}

// Gives the folder to the engine as its content folder, starts a library
// update and stores it under "ContentPath" in the configuration.
void ActivateContentFolder(wxConfigBase& config, YEX::ContentManager& manager, const wxString& folder);
