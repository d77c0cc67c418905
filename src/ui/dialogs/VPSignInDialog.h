// Asks for the e-mail address and password of the user's account and signs
// in through the engine's account update task. Ends with wxID_OK once the
// engine has accepted the credentials (or a password reset has signed in);
// a refused sign-in keeps the dialog open with the service's text. With
// exactly one stored shop it carries that shop's name and logo.
#pragma once

#include "ui/dialogs/ContentTaskHelper.h"
#include "ui/dialogs/FocusKeeper.h"
#include "ui/layouts/VellMoviesFrames.h"

class wxHyperlinkCtrl;
class wxHyperlinkEvent;

class VPSignInDialog : public SignInDialog, public ContentTaskHelper {
public:
    VPSignInDialog(wxWindow* parent, YEX::ContentManager& manager);

    // Shows the dialog at once, busy until the service-version check has
    // passed; wxID_CANCEL when the check says no (ContentTaskHelper).
    int ShowModal() override;

protected:
    void OnDialogClose(wxCloseEvent& event) override;
    void OnPasswordTextCtrlSetFocus(wxFocusEvent& event) override;
    void OnOKButtonClick(wxCommandEvent& event) override;
    void OnForgotPasswordClick(wxHyperlinkEvent& event);
    void TaskFinished() override;
    void VersionCheckRunning(bool running) override;

private:
    void ApplyShopBranding();
    void SetSigningIn(bool signingIn);
    void FocusFirstField();

    wxHyperlinkCtrl* m_forgotPasswordLink = nullptr;
    bool m_signingIn = false;
    // Cancel holds the focus while the fields and OK are disabled.
    FocusKeeper m_focusKeeper;
};
