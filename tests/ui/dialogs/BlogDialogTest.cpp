// The news dialog in a real web view: stepping through the posts with the
// buttons' states, one post and no post, and new-window links.
#include "DialogFixture.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/dialogs/VPBlogDialog.h"

#include "library/BlogPostList.h"

#include <wx/webview.h>

#include <cstdlib>

using namespace QeraTest;

namespace {

class BlogDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1); }
    void TearDown() override {
        while (!wxTopLevelWindows.empty()) {
            delete wxTopLevelWindows.GetFirst()->GetData();
        }
    }

    static YEX::BlogPostList posts(int count) {
        YEX::BlogPostList list;
        for (int i = 0; i < count; ++i) {
            list.add(YEX::BlogPost("Post " + std::to_string(i), "data:text/html,<p>post%20" + std::to_string(i) + "</p>",
                                   "https://example.org/news/" + std::to_string(i), Poco::Timestamp(), true));
        }
        return list;
    }

    // "prev next default shown-url" of the dialog's state; hidden buttons
    // read "-".
    static std::string state(VPBlogDialog& dialog) {
        auto look = [](wxButton* b) { return !b->IsShown() ? "-" : b->IsEnabled() ? "on" : "off"; };
        std::vector<wxButton*> buttons = findAll<wxButton>(&dialog);
        std::string s = std::string(look(buttons.at(0))) + " " + look(buttons.at(1));
        wxWindow* def = dialog.GetDefaultItem();
        s += " default:" + (def != nullptr ? static_cast<wxButton*>(def)->GetLabel().utf8_string() : std::string("none"));
        return s;
    }

    static wxWebView* webView(VPBlogDialog& dialog) { return findAll<wxWebView>(&dialog).at(0); }
};

} // namespace

TEST_F(BlogDialogTest, TheButtonsStepThroughThePostsWhereANeighbourExists) {
    const YEX::BlogPostList list = posts(3);
    VPBlogDialog dialog(nullptr);
    dialog.SetPostList(&list);
    ASSERT_TRUE(showAndWait(&dialog));
    std::vector<wxButton*> buttons = findAll<wxButton>(&dialog);
    ASSERT_EQ(3u, buttons.size());
    EXPECT_EQ("off on default:Next", state(dialog));
    EXPECT_TRUE(pumpUntil([&] { return webView(dialog)->GetCurrentURL().Contains("post%200"); }))
        << webView(dialog)->GetCurrentURL();
    press(buttons[1]);
    EXPECT_EQ("on on default:Next", state(dialog));
    press(buttons[1]);
    EXPECT_EQ("on off default:Next", state(dialog));
    EXPECT_EQ(2, dialog.GetShownIndex());
    EXPECT_TRUE(pumpUntil([&] { return webView(dialog)->GetCurrentURL().Contains("post%202"); }))
        << webView(dialog)->GetCurrentURL();
    press(buttons[0]);
    EXPECT_EQ(1, dialog.GetShownIndex());
    EXPECT_EQ("on on default:Next", state(dialog));
}

TEST_F(BlogDialogTest, OnePostHidesTheStepsAndNoPostLeavesOnlyClose) {
    const YEX::BlogPostList one = posts(1);
    VPBlogDialog single(nullptr);
    single.SetPostList(&one);
    EXPECT_EQ("- - default:Close", state(single));

    const YEX::BlogPostList none;
    VPBlogDialog empty(nullptr);
    empty.SetPostList(&none);
    EXPECT_EQ("- - default:Close", state(empty));
    empty.DisplayPost(0);
    EXPECT_EQ(0, empty.GetShownIndex());
}

TEST_F(BlogDialogTest, NewWindowLinksGoToTheBrowserOnlyAsWebAddresses) {
    std::vector<std::string> opened;
    ExternalBrowser::SetLauncher([&](const wxString& url) {
        opened.push_back(url.utf8_string());
        return true;
    });
    const YEX::BlogPostList list = posts(2);
    VPBlogDialog dialog(nullptr);
    dialog.SetPostList(&list);
    std::vector<bool> vetoed;
    for (const char* url : {"https://example.org/more", "file:///etc/passwd", "javascript:alert(1)"}) {
        wxWebViewEvent event(wxEVT_WEBVIEW_NEWWINDOW, webView(dialog)->GetId(), url, "_blank");
        event.SetEventObject(webView(dialog));
        webView(dialog)->ProcessWindowEvent(event);
        vetoed.push_back(!event.IsAllowed());
    }
    ExternalBrowser::SetLauncher({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/more"});
    EXPECT_EQ(vetoed, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(0, dialog.GetShownIndex());
}
