// A text link placed left of a dialog's standard buttons (the "Sign in to
// existing account" and "Forgot password?" links).
#pragma once

#include <wx/hyperlink.h>
#include <wx/sizer.h>

// Creates the link on the dialog, inserts it as the first item of the
// button row followed by a spacer, and lays the row out again.
wxHyperlinkCtrl* AddButtonRowLink(wxWindow* dialog, wxStdDialogButtonSizer* buttons, const wxString& label);
