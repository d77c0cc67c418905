#include "ui/dialogs/DialogMessages.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

void ShowErrorMessage(wxWindow* parent, const wxString& message) {
    wxMessageDialog box(parent, message, _("Error"), wxOK | wxICON_ERROR | wxCENTRE);
    box.ShowModal();
}

void ShowInformationMessage(wxWindow* parent, const wxString& message) {
    wxMessageDialog box(parent, message, _("Information"), wxOK | wxICON_INFORMATION | wxCENTRE);
    box.ShowModal();
}
