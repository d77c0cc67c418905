// The message boxes of the account dialogs: modal, centred, over the
// dialog, so that a modal-dialog hook sees them.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

void ShowErrorMessage(wxWindow* parent, const wxString& message);
void ShowInformationMessage(wxWindow* parent, const wxString& message);
