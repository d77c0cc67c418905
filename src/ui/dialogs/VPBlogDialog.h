// The "News" dialog: the service's news posts one at a time in a web view,
// with Previous and Next where a neighbour exists. Links that a post opens
// in a new window go to the browser (web addresses only).
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

namespace YEX {
class BlogPostList;
}

class VPBlogDialog : public BlogDialog {
public:
    explicit VPBlogDialog(wxWindow* parent);

    // The posts to show (not owned; must outlive the dialog); shows the
    // first. An empty list shows an empty page with only Close usable.
    void SetPostList(const YEX::BlogPostList* posts);
    void DisplayPost(int index);

    int GetShownIndex() const { return m_index; }

protected:
    void OnPrevBtnClicked(wxCommandEvent& event) override;
    void OnNextBtnClicked(wxCommandEvent& event) override;
    void OnCloseBtnClicked(wxCommandEvent& event) override;
    void OnWebViewNewWindow(wxWebViewEvent& event);

private:
    const YEX::BlogPostList* m_posts = nullptr;
    int m_index = 0;
};
