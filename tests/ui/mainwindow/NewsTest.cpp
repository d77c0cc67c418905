// The news that open on their own once an update brings new posts, in a
// real X server against the fake distribution service: never inside the
// loop of another dialog.
#include "MainWindowFixture.h"
#include "support/ServiceLibrary.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/common/OpenModalDialogs.h"
#include "ui/dialogs/VPBlogDialog.h"

#include "library/BlogPostList.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>

#include <wx/dialog.h>

using QeraFake::ServiceState;
using QeraFake::SoapNode;

namespace {

// Records each news dialog, with whether another modal dialog was open
// then, and answers it without showing it.
class NewsRecorder : public wxModalDialogHook {
public:
    NewsRecorder() { Register(); }
    ~NewsRecorder() override { Unregister(); }

    std::vector<bool> overAnother; // one per news dialog
    int open = 0;                  // other modal dialogs now open

protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<VPBlogDialog*>(dialog) != nullptr) {
            overAnother.push_back(open > 0);
            return wxID_CANCEL;
        }
        ++open;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dynamic_cast<VPBlogDialog*>(dialog) == nullptr) {
            --open;
        }
    }
};

class NewsTest : public MainWindowFixture {};

} // namespace

TEST_F(NewsTest, NewPostsDueWhileADialogIsOpenOpenOnlyAfterItCloses) {
    QeraTest::ServiceLibrary lib(false);
    lib.service.withState([](ServiceState& s) {
        s.lists["BlogArticle"] = {SoapNode("BlogArticle")
                                      .add("Title", "Spring sale")
                                      .add("InternalURL", "about:blank")
                                      .add("WebURL", "https://shop.example.com/news/1")
                                      .add("PublishDate", Poco::DateTimeFormatter::format(
                                                              Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT))};
    });
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, lib.manager);
    ASSERT_TRUE(QeraTest::showAndWait(window));
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
    lib.manager.setRecommendationsEnabled(true); // the news come with them
    NewsRecorder news;

    // "Choose a new password", say: the update that brings the posts is
    // handled inside its loop.
    wxDialog other(window, wxID_ANY, "Choose a new password");
    bool sawWaiting = false;
    other.CallAfter([&] {
        lib.signIn();
        EXPECT_TRUE(QeraTest::pumpUntil(
            [&] { return !news.overAnother.empty() || OpenModalDialogs::Get().waiting(); }));
        sawWaiting = OpenModalDialogs::Get().waiting();
        EXPECT_EQ(news.overAnother, std::vector<bool>());
        other.EndModal(wxID_CANCEL);
    });
    other.ShowModal();
    EXPECT_TRUE(sawWaiting);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !news.overAnother.empty(); }));
    EXPECT_EQ(news.overAnother, std::vector<bool>{false});
    EXPECT_EQ(0, lib.manager.getBlogPosts()->newCount());
}
