// A dialog whose title, button text and fields the distribution service
// describes (registration, the two steps of a password reset, ...). It has
// the engine prepare the dialog, builds one control per field with its
// label above it, and on OK hands the entered values back to the engine,
// which submits them. Results of ShowModal: wxID_OK (submitted and
// accepted), wxID_CANCEL (Cancel, the close box, or a failed preparation),
// wxID_RETRY (signed in through the "Sign in to existing account" link).
#pragma once

#include "ui/dialogs/ContentTaskHelper.h"
#include "ui/dialogs/FocusKeeper.h"
#include "ui/layouts/VellMoviesFrames.h"

#include "net/WebDialogFields.h"

#include <string>
#include <utility>
#include <vector>

class wxHyperlinkEvent;

class VPWebDialog : public WebDialog, public ContentTaskHelper {
public:
    VPWebDialog(wxWindow* parent, YEX::ContentManager& manager);
    VPWebDialog(wxWindow* parent, YEX::ContentManager& manager, const std::string& dialogId);

    // Starts the preparation; the fields appear when it has ended.
    void loadDialog(const std::string& dialogId);
    // With true, and nobody signed in when the fields arrive, a link to the
    // sign-in dialog stands left of the buttons.
    void SetAllowSignin(bool allow) { m_allowSignin = allow; }

    void CreateControls();
    void EnableControls();

protected:
    void OnOKButtonClick(wxCommandEvent& event) override;
    void OnPasswordTextCtrlSetFocus(wxFocusEvent& event);
    void OnSignInClick(wxHyperlinkEvent& event);
    void TaskFinished() override;

private:
    // The value the control holds for its field, as the service expects it.
    static std::string EnteredValue(wxWindow* control, const YEX::WebDialogField& field);
    void EndIfModal(int result);
    // The work area of the screen the dialog opens on.
    wxRect ScreenArea() const;

    std::string m_dialogId;
    YEX::WebDialogFields m_dialog;
    // (control, index into m_dialog.fields) of every field that sends a
    // value back, in the fields' order.
    std::vector<std::pair<wxWindow*, size_t>> m_controls;
    // Cancel holds the focus while the fields and OK are disabled.
    FocusKeeper m_focusKeeper{m_stdButtonsCancel};
    bool m_allowSignin = false;
};
