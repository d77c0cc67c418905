/*
 * Has the content manager empty its web cache on a click and shows the modal notice only after
 * that call has returned, so an exception from it skips the notice.
 */
#include "ui/dialogs/VPPrefPanelAdvanced.h"

#include "library/ContentManager.h"
#include "library/WebCache.h"

#include <wx/msgdlg.h>

VPPrefPanelAdvanced::VPPrefPanelAdvanced(wxWindow* parent, YEX::ContentManager& manager)
    : PrefPanelAdvanced(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL),
      m_manager(manager) {}

void VPPrefPanelAdvanced::OnResetWebCacheClicked(wxCommandEvent&) {
    m_manager.webCache()->reset();
    wxMessageBox(_("The web cache has been cleared."), _("Information"), wxOK | wxICON_INFORMATION | wxCENTRE);
}
