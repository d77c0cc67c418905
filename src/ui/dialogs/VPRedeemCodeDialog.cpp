/*
 * Redeems a code as a background task while the dialog stays open. DoRedeemCode locks the
 * controls, starts watching the task and hands the code to the content manager; TaskFinished
 * unlocks them and shows the failure, closes with wxID_OK, or asks for an account and sends the
 * code again. The version check around ShowModal locks the same controls through
 * VersionCheckRunning. Signing in through the link closes with wxID_RETRY instead, so the caller
 * can tell it from a redeemed code.
 */
#include "ui/dialogs/VPRedeemCodeDialog.h"

#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/dialogs/DialogButtonLink.h"
#include "ui/dialogs/DialogMessages.h"
#include "ui/dialogs/VPSignInDialog.h"
#include "ui/dialogs/VPWebDialog.h"

#include <Poco/Exception.h>

#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

VPRedeemCodeDialog::VPRedeemCodeDialog(wxWindow* parent, YEX::ContentManager& manager_)
    : RedeemCodeDialog(parent, wxID_ANY, _("Redeem Code"), wxDefaultPosition, wxSize(-1, -1),
                       wxDEFAULT_DIALOG_STYLE),
      ContentTaskHelper(this, manager_), m_focusKeeper(m_stdButtonsCancel) {
    // Dialog units follow the font size, so the minimum grows with larger text.
    GetSizer()->SetMinSize(ConvertDialogToPixels(wxSize(220, 64)));
    // The button itself: Enter in a text field presses only the button
    // that GTK holds as the default, not the window's default item.
    m_stdButtonsOK->SetDefault();
    m_stdButtonsOK->SetLabel(_("Redeem"));
    m_codeTextCtrl->SetFocus();
    {
        // A missing icon leaves the place empty; it is no error to show.
        wxLogNull quiet;
        const wxBitmap icon = GetBitmapFromResource("unlock_icon", 0);
        if (icon.IsOk()) {
            m_bitmap->SetBitmap(icon);
        }
    }
    Layout();
    Fit();
}

// ChangeValue, unlike SetValue, sends no text event.
void VPRedeemCodeDialog::SetCode(const wxString& code) { m_codeTextCtrl->ChangeValue(code); }

void VPRedeemCodeDialog::SetDigitalCopy(bool digitalCopy) {
    m_digitalCopy = digitalCopy;
    // The link is offered only for a digital copy and only while no credentials are known, as
    // checked at this moment. Each call that gets past this test adds another link, so pass true
    // once at most.
    if (!digitalCopy || contentManager().hasUserCredentials()) {
        return;
    }
    m_signInLink = AddButtonRowLink(this, m_stdButtons, _("Sign in to existing account"));
    m_signInLink->Bind(wxEVT_HYPERLINK, &VPRedeemCodeDialog::OnSignInClick, this);
    Layout();
    Fit();
}

int VPRedeemCodeDialog::ShowModal() {
    // The lambda names the base class explicitly; a plain ShowModal() would come back to this
    // override and recurse.
    return ShowModalWithVersionCheck([this] { return RedeemCodeDialog::ShowModal(); });
}

void VPRedeemCodeDialog::VersionCheckRunning(bool running) {
    SetRedeeming(running);
    if (m_signInLink != nullptr) {
        m_signInLink->Enable(!running);
    }
    if (!running) {
        // Has to follow SetRedeeming(false), since a disabled field cannot take the focus. It also
        // overrides whatever focus was restored there.
        m_codeTextCtrl->SetFocus();
    }
}

// EndModal is valid only while the modal loop runs, so a result that arrives outside it is
// dropped.
void VPRedeemCodeDialog::EndIfModal(int result) {
    if (IsModal()) {
        EndModal(result);
    }
}

// The order matters: the focus is parked while both controls are still enabled, and restored only
// after they are enabled again, because a disabled control cannot keep it.
void VPRedeemCodeDialog::SetRedeeming(bool redeeming) {
    if (redeeming) {
        m_focusKeeper.Park({m_codeTextCtrl, m_stdButtonsOK});
    }
    m_codeTextCtrl->Enable(!redeeming);
    m_stdButtonsOK->Enable(!redeeming);
    if (!redeeming) {
        m_focusKeeper.Restore();
    }
}

void VPRedeemCodeDialog::OnOKButtonClick(wxCommandEvent&) { DoRedeemCode(); }

void VPRedeemCodeDialog::DoRedeemCode() {
    const std::string code = StdFromWxStr(m_codeTextCtrl->GetValue());
    if (code.empty()) {
        ShowErrorMessage(this, _("The code can not be empty."));
        return;
    }
    SetRedeeming(true);
    // Watching starts before the request, so that even a task that ends quickly is noticed.
    monitorTask(YEX::ContentManager::TASK_REDEEM_CODE);
    try {
        contentManager().redeemCode(code, StdFromWxStr(m_projectId));
    } catch (const Poco::Exception& e) {
        // An exception is handled on the spot: the controls are unlocked here without waiting for
        // TaskFinished, leaving the code in place to be corrected.
        SetRedeeming(false);
        ShowErrorMessage(this, wxStrFromStd(e.displayText()));
    }
}

void VPRedeemCodeDialog::OnSignInClick(wxHyperlinkEvent&) {
    VPSignInDialog signIn(this, contentManager());
    if (signIn.ShowModal() == wxID_OK) {
        EndIfModal(wxID_RETRY);
    }
}

// Returns true only when the registration or sign-in dialog ends with wxID_OK. The buttons are
// relabelled, so wxID_NO means signing in, not a refusal; Cancel gives false.
bool VPRedeemCodeDialog::AskForAccount() {
    wxMessageDialog question(this,
                             _("An account is required to use this code\n\nDo you wish to create a new account or "
                               "sign in to an existing one?"),
                             _("Information"), wxYES_NO | wxCANCEL | wxICON_WARNING | wxCENTRE);
    question.SetYesNoLabels(_("Create Account"), _("Sign In"));
    switch (question.ShowModal()) {
    case wxID_YES: {
        VPWebDialog registration(this, contentManager(), "Register");
        return registration.ShowModal() == wxID_OK;
    }
    case wxID_NO: {
        VPSignInDialog signIn(this, contentManager());
        return signIn.ShowModal() == wxID_OK;
    }
    default:
        return false;
    }
}

// Tells three outcomes apart, in this order: the task itself failed, it ran but the answer was not
// success, or the code was redeemed. The controls are unlocked first because two of these paths
// set the focus to the code field.
void VPRedeemCodeDialog::TaskFinished() {
    SetRedeeming(false);
    if (TaskFailed()) {
        ShowErrorMessage(this, GetFailMsg());
        m_codeTextCtrl->SetFocus();
        return;
    }
    if (TaskResult() != YEX::TASK_RESULT_SUCCESS) {
        // The service's own answer text is not shown: the question says
        // what is needed.
        if (AskForAccount()) {
            // Reads the field again and starts a new task, which ends in this method once more;
            // the question can therefore return until the code succeeds, the task fails or the
            // user declines.
            DoRedeemCode();
        } else {
            // Back to the code, for another one or for Escape.
            m_codeTextCtrl->SetFocus();
        }
        return;
    }
    // A digital copy closes without a message of its own; otherwise the message comes first, while
    // the dialog is still there as its parent.
    if (!m_digitalCopy) {
        ShowInformationMessage(this, _("The code was successfully redeemed"));
    }
    EndIfModal(wxID_OK);
}
