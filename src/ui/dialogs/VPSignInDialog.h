// Asks for the e-mail address and password of the user's account and signs
// in through the engine's account update task. Ends with wxID_OK once the
// engine has accepted the credentials (or a password reset has signed in);
// a refused sign-in keeps the dialog open with the service's text. With
// exactly one stored shop it carries that shop's name and logo.
#pragma once

#include "ui/dialogs/ContentTaskHelper.h"
#include "ui/layouts/VellMoviesFrames.h"

class wxHyperlinkCtrl;
class wxHyperlinkEvent;

class VPSignInDialog : public SignInDialog, public ContentTaskHelper {
public:
    VPSignInDialog(wxWindow* parent, YEX::ContentManager& manager);

    // wxID_CANCEL without showing anything when the service-version check
    // says no.
    int ShowModal() override;

protected:
    void OnDialogClose(wxCloseEvent& event) override;
    void OnPasswordTextCtrlSetFocus(wxFocusEvent& event) override;
    void OnOKButtonClick(wxCommandEvent& event) override;
    void OnForgotPasswordClick(wxHyperlinkEvent& event);
    void TaskFinished() override;

private:
    void ApplyShopBranding();
    void SetSigningIn(bool signingIn);

    wxHyperlinkCtrl* m_forgotPasswordLink = nullptr;
    bool m_signingIn = false;
};
