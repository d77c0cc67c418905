#include "ui/dialogs/VPSignInDialog.h"

#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/dialogs/DialogButtonLink.h"
#include "ui/dialogs/DialogMessages.h"
#include "ui/dialogs/VPWebDialog.h"

#include "library/shop/ShopList.h"

#include <Poco/Exception.h>

#include <wx/hyperlink.h>
#include <wx/log.h>

VPSignInDialog::VPSignInDialog(wxWindow* parent, YEX::ContentManager& manager_)
    : SignInDialog(parent, wxID_ANY, _("Sign In"), wxDefaultPosition, wxSize(-1, -1), wxDEFAULT_DIALOG_STYLE),
      ContentTaskHelper(this, manager_), m_focusKeeper(m_stdButtonsCancel) {
    GetSizer()->SetMinSize(ConvertDialogToPixels(wxSize(220, 80)));
    // The button itself: Enter in a text field presses only the button
    // that GTK holds as the default, not the window's default item.
    m_stdButtonsOK->SetDefault();
    m_stdButtonsOK->SetLabel(_("Sign In"));

    const wxString login = wxStrFromStd(contentManager().getDisplayUserCredentials());
    m_emailTextCtrl->ChangeValue(login);
    m_email = login;
    FocusFirstField();

    ApplyShopBranding();

    m_forgotPasswordLink = AddButtonRowLink(this, m_stdButtons, _("Forgot password?"));
    m_forgotPasswordLink->Bind(wxEVT_HYPERLINK, &VPSignInDialog::OnForgotPasswordClick, this);
    Layout();
    // The fitted size as the least the window may get: the first window of
    // a process is fitted before the window manager's frame is known, and
    // the frame then came out of the client area, cutting the password
    // field in half.
    GetSizer()->SetSizeHints(this);
}

void VPSignInDialog::ApplyShopBranding() {
    std::vector<YEX::ShopInformation> shops;
    try {
        YEX::ShopList list(contentManager(), true);
        shops = list.shops();
    } catch (const Poco::Exception& e) {
        // Without the stored shops the dialog keeps its general message.
        wxLogDebug("Stored shops unreadable: %s", wxStrFromStd(e.displayText()));
        return;
    }
    if (shops.size() != 1) {
        return;
    }
    const YEX::ShopInformation& shop = shops.front();
    // The shop's name is shown as the service wrote it ("&" is no mnemonic).
    m_headingText->SetLabelText(wxString::Format(_("Sign in to your %s account with your email and password"),
                                                 wxStrFromStd(shop.getDisplayName())));
    m_headingText->Wrap(260);
    const std::vector<unsigned char>& icon = shop.iconData();
    if (!icon.empty()) {
        const wxBitmap logo = wxGetBitmapFromMemory(icon.data(), static_cast<int>(icon.size()), 32, 1);
        if (logo.IsOk()) {
            m_logoBitmap->SetBitmap(logo);
            m_logoBitmap->Show();
        }
    }
    Layout();
    Fit();
}

void VPSignInDialog::FocusFirstField() {
    // With a login known only the password is left to type.
    if (!m_emailTextCtrl->GetValue().empty()) {
        m_passwordTextCtrl->SetFocus();
    } else {
        m_emailTextCtrl->SetFocus();
    }
}

int VPSignInDialog::ShowModal() {
    return ShowModalWithVersionCheck([this] { return SignInDialog::ShowModal(); });
}

void VPSignInDialog::VersionCheckRunning(bool running) {
    if (running) {
        m_focusKeeper.Park({m_emailTextCtrl, m_passwordTextCtrl, m_stdButtonsOK, m_forgotPasswordLink});
    }
    m_emailTextCtrl->Enable(!running);
    m_passwordTextCtrl->Enable(!running);
    m_stdButtonsOK->Enable(!running);
    m_forgotPasswordLink->Enable(!running);
    if (!running) {
        FocusFirstField();
    }
}

void VPSignInDialog::SetSigningIn(bool signingIn) {
    m_signingIn = signingIn;
    if (signingIn) {
        m_focusKeeper.Park({m_emailTextCtrl, m_passwordTextCtrl, m_stdButtonsOK});
    }
    EnableCloseButton(!signingIn);
    m_emailTextCtrl->Enable(!signingIn);
    m_passwordTextCtrl->Enable(!signingIn);
    m_stdButtonsOK->Enable(!signingIn);
    if (!signingIn) {
        m_focusKeeper.Restore();
    }
}

void VPSignInDialog::OnDialogClose(wxCloseEvent& event) {
    // While the sign-in runs only Cancel ends the dialog; a window manager
    // that ignores the disabled close box is refused here.
    if (m_signingIn && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void VPSignInDialog::OnPasswordTextCtrlSetFocus(wxFocusEvent& event) {
    CheckPasswordKeyboardInput(m_passwordTextCtrl);
    event.Skip();
}

void VPSignInDialog::OnOKButtonClick(wxCommandEvent&) {
    const std::string email = StdFromWxStr(m_emailTextCtrl->GetValue());
    const std::string password = StdFromWxStr(m_passwordTextCtrl->GetValue());
    if (email.empty() || password.empty()) {
        ShowErrorMessage(this, _("Email and password required"));
        return;
    }
    SetSigningIn(true);
    monitorTask(YEX::ContentManager::TASK_ACCOUNT_UPDATE);
    try {
        contentManager().login(email, password);
    } catch (const Poco::Exception& e) {
        SetSigningIn(false);
        ShowErrorMessage(this, wxStrFromStd(e.displayText()));
    }
}

void VPSignInDialog::TaskFinished() {
    SetSigningIn(false);
    if (!TaskFailed()) {
        if (IsModal()) {
            EndModal(wxID_OK);
        }
        return;
    }
    ShowErrorMessage(this, GetFailMsg());
    m_emailTextCtrl->SetFocus();
}

void VPSignInDialog::OnForgotPasswordClick(wxHyperlinkEvent&) {
    VPWebDialog request(this, contentManager(), "RequestResetPassword");
    if (request.ShowModal() != wxID_OK) {
        return;
    }
    VPWebDialog reset(this, contentManager(), "ExecuteResetPassword");
    if (reset.ShowModal() == wxID_OK) {
        EndModal(wxID_OK);
    }
}
