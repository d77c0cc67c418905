// The program's web views in WebKitGTK on the headless X server: a page's
// window.open(), from a button the user clicks (through XTest), reaches the
// view's new-window request instead of ending the program in the engine.
#include "ui/controls/WebViewHelper.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

using namespace QeraTest;

TEST(WebViewHelperTest, APagesWindowOpenBecomesTheViewsNewWindowRequest) {
    std::vector<std::string> requested;
    bool loaded = false;
    std::unique_ptr<wxFrame> frame(new wxFrame(nullptr, wxID_ANY, "Web view", wxDefaultPosition, wxSize(400, 300)));
    wxWebView* view = WebViewHelper::NewWebView(frame.get(), wxID_ANY, "about:blank", wxDefaultPosition,
                                                wxDefaultSize, wxWebViewBackendDefault, 0, "view");
    ASSERT_NE(nullptr, view);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [&](wxWebViewEvent& event) { requested.push_back(event.GetURL().utf8_string()); });
    view->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent& event) {
        if (event.GetURL() != "about:blank") {
            loaded = true;
        }
    });
    ASSERT_TRUE(showAndWait(frame.get()));
    // A button over the whole page, as in a news post.
    view->SetPage("<html><body style='margin:0'>"
                  "<button style='position:fixed;left:0;top:0;width:100%;height:100%' "
                  "onclick=\"window.open('https://news.example.org/post?id=1', 'x', 'width=300')\">Open</button>"
                  "</body></html>",
                  "https://news.example.org/");
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    wxUIActionSimulator sim;
    sim.MouseMove(view->GetScreenRect().GetPosition() + view->GetSize() / 2);
    sim.MouseClick();
    ASSERT_TRUE(pumpUntil([&] { return !requested.empty(); }));
    EXPECT_EQ(requested, std::vector<std::string>{"https://news.example.org/post?id=1"});
    // The view lives on and runs the page's scripts.
    wxString result;
    EXPECT_TRUE(view->RunScript("1 + 1", &result));
    EXPECT_EQ("2", result);
}
