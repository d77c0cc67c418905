#include "ui/dialogs/VPBlogDialog.h"

#include "ui/common/StringHelpers.h"
#include "ui/dialogs/ServiceLink.h"

#include "library/BlogPostList.h"

VPBlogDialog::VPBlogDialog(wxWindow* parent)
    : BlogDialog(parent, wxID_ANY, _("News"), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetClientSize(ConvertDialogToPixels(wxSize(260, 300)));
    Centre(wxBOTH);
    if (m_webView != nullptr) {
        m_webView->Bind(wxEVT_WEBVIEW_NEWWINDOW, &VPBlogDialog::OnWebViewNewWindow, this);
    }
    // The dialog has no Cancel button, so the toolkit's Escape finds
    // nothing to press: Escape closes it as Close does.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            Close();
            return;
        }
        event.Skip();
    });
}

void VPBlogDialog::SetPostList(const YEX::BlogPostList* posts) {
    m_posts = posts;
    const size_t count = posts != nullptr ? posts->size() : 0;
    m_prevBtn->Show(count > 1);
    m_nextBtn->Show(count > 1);
    wxButton* defaultButton = count > 1 ? m_nextBtn : m_closeBtn;
    defaultButton->SetDefault();
    // On the button, not in the post: Return presses it.
    defaultButton->SetFocus();
    Layout();
    if (count == 0) {
        // Nothing to index: an empty page, only Close usable.
        m_prevBtn->Disable();
        m_nextBtn->Disable();
        return;
    }
    DisplayPost(0);
}

void VPBlogDialog::DisplayPost(int index) {
    const int count = m_posts != nullptr ? static_cast<int>(m_posts->size()) : 0;
    if (index < 0 || index >= count) {
        return;
    }
    m_index = index;
    // A button disabled with the focus leaves the keyboard nowhere: at
    // either end of the posts the focus goes to Close.
    wxWindow* focus = wxWindow::FindFocus();
    m_prevBtn->Enable(index > 0);
    m_nextBtn->Enable(index < count - 1);
    if ((focus == m_prevBtn && !m_prevBtn->IsEnabled()) || (focus == m_nextBtn && !m_nextBtn->IsEnabled())) {
        m_closeBtn->SetFocus();
    }
    if (m_webView != nullptr) {
        m_webView->LoadURL(wxStrFromStd((*m_posts)[static_cast<size_t>(index)].getInternalURL()));
    }
}

void VPBlogDialog::OnPrevBtnClicked(wxCommandEvent&) { DisplayPost(m_index - 1); }

void VPBlogDialog::OnNextBtnClicked(wxCommandEvent&) { DisplayPost(m_index + 1); }

void VPBlogDialog::OnCloseBtnClicked(wxCommandEvent&) { Close(); }

void VPBlogDialog::OnWebViewNewWindow(wxWebViewEvent& event) {
    // A post's own page cannot open windows; web addresses go to the
    // browser, any other address nowhere.
    ServiceLink::Open(event.GetURL());
    event.Veto();
}
