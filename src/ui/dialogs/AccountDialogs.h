// The entry points through which the main window opens the account
// dialogs. Each shows its dialog modally over the parent (which may be
// null) on the manager given, which must outlive the call, and returns once
// the dialog has closed. Call them on the user-interface thread only.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <string>

namespace YEX {
class BlogPostList;
class ContentItem;
class ContentManager;
}

// The sign-in dialog: true once the engine has accepted the credentials
// (the library then updates with the account).
bool ShowSignInDialog(wxWindow* parent, YEX::ContentManager& manager);

// The redeem code dialog: true when the code was redeemed. In digital-copy
// mode (a content disc's code, given in `code`) without a stored login the
// dialog also offers to sign in; `signedIn` (when not null) tells whether
// the user took that way instead of redeeming.
bool ShowRedeemCodeDialog(wxWindow* parent, YEX::ContentManager& manager, const wxString& code = wxEmptyString,
                          const wxString& projectId = wxEmptyString, bool digitalCopy = false,
                          bool* signedIn = nullptr);

// The shop command: with several stored shops the shop choice (it stays
// open until closed), with exactly one that shop's page in the browser
// (web addresses only), with none nothing. False when nothing was shown.
bool ShowShops(wxWindow* parent, YEX::ContentManager& manager);

// The news posts (not changed; the caller marks them read). Nothing is
// shown for an empty list.
bool ShowNewsDialog(wxWindow* parent, const YEX::BlogPostList& posts);

// A dialog that the service describes, e.g. "Register" for the engine's
// registration request: true when the service accepted the values, or when
// the user signed in through the link that `allowSignIn` offers.
bool ShowServiceDialog(wxWindow* parent, YEX::ContentManager& manager, const std::string& dialogId,
                       bool allowSignIn = false);

// Rate and Share for the title (not null): true when the dialog ended with
// Share. `automatic` when it comes on its own after playback: then it also
// offers not to ask again.
bool ShowItemFeedback(wxWindow* parent, YEX::ContentItem* item, bool automatic);

// "Contact Support": true when a request was sent. `text` pre-fills the
// request; `crashReport` adds a debug report of the current exception.
bool ShowSupportRequestDialog(wxWindow* parent, YEX::ContentManager& manager, const wxString& text = wxEmptyString,
                              bool crashReport = false);
