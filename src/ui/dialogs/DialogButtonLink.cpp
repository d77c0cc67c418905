#include "ui/dialogs/DialogButtonLink.h"

wxHyperlinkCtrl* AddButtonRowLink(wxWindow* dialog, wxStdDialogButtonSizer* buttons, const wxString& label) {
    wxHyperlinkCtrl* link = new wxHyperlinkCtrl(dialog, wxID_ANY, label, wxEmptyString, wxDefaultPosition,
                                                wxDefaultSize, wxHL_DEFAULT_STYLE);
    buttons->Insert(0, link, 0, wxALIGN_CENTER_VERTICAL, 0);
    buttons->InsertSpacer(1, wxSizerFlags::GetDefaultBorder());
    buttons->Layout();
    return link;
}
