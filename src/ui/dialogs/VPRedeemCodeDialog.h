// Redeems a code with the distribution service through the engine's redeem
// task. When the service refuses the code for want of an account, it offers
// to create one or to sign in, and then redeems the same code again.
// Results of ShowModal: wxID_OK (redeemed), wxID_CANCEL (Cancel, the close
// box, or the service-version check said no), wxID_RETRY (signed in through
// the digital-copy mode's "Sign in to existing account" link).
#pragma once

#include "ui/dialogs/ContentTaskHelper.h"
#include "ui/dialogs/FocusKeeper.h"
#include "ui/layouts/VellMoviesFrames.h"

class wxHyperlinkCtrl;
class wxHyperlinkEvent;

class VPRedeemCodeDialog : public RedeemCodeDialog, public ContentTaskHelper {
public:
    VPRedeemCodeDialog(wxWindow* parent, YEX::ContentManager& manager);

    void SetCode(const wxString& code);
    // Sent with the code; empty unless set.
    void SetProjectID(const wxString& id) { m_projectId = id; }
    // Called once, before ShowModal: without a stored login the dialog gets
    // a sign-in link, and a successful redeem ends without the success box.
    void SetDigitalCopy(bool digitalCopy);

    int ShowModal() override;

    // Validates the code and starts the redeem task.
    void DoRedeemCode();

protected:
    void OnOKButtonClick(wxCommandEvent& event) override;
    void OnSignInClick(wxHyperlinkEvent& event);
    void TaskFinished() override;
    void VersionCheckRunning(bool running) override;

private:
    void SetRedeeming(bool redeeming);
    void EndIfModal(int result);
    // The account question after a refused code; true when a new account
    // or a sign-in now allows to redeem again.
    bool AskForAccount();

    bool m_digitalCopy = false;
    wxString m_projectId;
    // The digital-copy mode's sign-in link, when it has one.
    wxHyperlinkCtrl* m_signInLink = nullptr;
    // Cancel holds the focus while the code field and OK are disabled.
    FocusKeeper m_focusKeeper;
};
