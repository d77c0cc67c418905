/*
 * Switches the library to another content folder, starts its update and saves the choice.
 */
#include "ui/common/ContentFolderActivation.h"

#include "ui/common/StringHelpers.h"

#include "library/ContentManager.h"

#include <Poco/Exception.h>

#include <wx/config.h>
#include <wx/log.h>

void ActivateContentFolder(wxConfigBase& config, YEX::ContentManager& manager, const wxString& folder) {
    manager.setContentPath(StdFromWxStr(folder));
    try {
        manager.update();
    } catch (const Poco::Exception& e) {
        // The folder is set; the next update scans it.
        wxLogInfo("The library update could not start: %s", wxStrFromStd(e.displayText()));
    }
    // Reached after a Poco exception too, so the choice is kept; Flush writes it now instead of at
    // exit.
    config.Write("ContentPath", folder);
    config.Flush();
}
