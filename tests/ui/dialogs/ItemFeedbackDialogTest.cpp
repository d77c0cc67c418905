// Rate and Share against the fake distribution service in a real X server:
// the stars of the title's rating, a click on them (through the X server)
// stored and synchronised with the account, Share's request and the page it
// opens, and "Do not ask me again".
#include "DialogFixture.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/dialogs/VPItemFeedbackDialog.h"

#include "support/desktop/LogCapture.h"

#include "library/UserData.h"
#include "library/item/ContentItem.h"

#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::ContentItem;

namespace {

const Poco::Timestamp::TimeDiff SECOND = 1000000;

// Notes the stars shown after each click that reached a star.
class RecordingFeedbackDialog : public VPItemFeedbackDialog {
public:
    using VPItemFeedbackDialog::VPItemFeedbackDialog;
    std::vector<int> afterStarClicks;

protected:
    void RatingLeftDown(wxMouseEvent& event) override {
        VPItemFeedbackDialog::RatingLeftDown(event);
        afterStarClicks.push_back(GetShownRating());
    }
};

class ItemFeedbackDialogTest : public DialogFixture {
protected:
    void SetUp() override {
        ExternalBrowser::SetLauncher([this](const wxString& url) {
            opened.push_back(url.utf8_string());
            return true;
        });
    }
    void TearDown() override {
        ExternalBrowser::SetLauncher(ExternalBrowser::Launcher());
        DialogFixture::TearDown();
    }

    // A title of the signed-in account, in the library.
    ContentItem* accountTitle(const std::string& id, const std::string& projectId = "31") {
        lib.signIn();
        lib.service.withState([&](ServiceState& s) {
            QeraFake::TitleRecord record;
            record.longProjectId = id;
            record.projectId = projectId;
            record.title = "The Long Voyage Home";
            s.titles.push_back(record.cloudTitle());
        });
        EXPECT_EQ(lib.update(), std::vector<std::string>());
        return lib.manager.findItemByID(id);
    }

    // The values of every SyncCloudData the service received, as "ID=data".
    std::vector<std::string> synchronised() {
        std::vector<std::string> values;
        lib.service.withState([&](ServiceState& s) {
            for (const SoapNode& request : s.syncRequests) {
                if (const SoapNode* data = request.child("data")) {
                    for (const SoapNode* value : data->all("CloudData")) {
                        values.push_back(value->value("ID") + "=" + value->value("data"));
                    }
                }
            }
        });
        return values;
    }

    static wxPoint centreOf(wxWindow* window) {
        return window->GetScreenRect().GetPosition() + window->GetSize() / 2;
    }

    std::vector<std::string> opened;
};

std::vector<int> starsShown(const VPItemFeedbackDialog& dialog) {
    std::vector<int> full;
    for (int i = 0; i < VPItemFeedbackDialog::STAR_COUNT; ++i) {
        const wxBitmap& shown = dialog.GetStar(i)->GetBitmap();
        full.push_back(shown.IsSameAs(dialog.GetStarImage(true)) ? 1 : shown.IsSameAs(dialog.GetStarImage(false)) ? 0
                                                                                                                   : -1);
    }
    return full;
}

} // namespace

TEST_F(ItemFeedbackDialogTest, TheStarsShowTheRatingRoundedUpToWholeStars) {
    ContentItem* item = accountTitle("lp-rate");
    ASSERT_NE(item, nullptr);
    const struct {
        double rating;
        std::vector<int> stars;
    } cases[] = {
        {0, {0, 0, 0, 0, 0}},  {3.2, {1, 1, 1, 1, 0}}, {3, {1, 1, 1, 0, 0}},
        {5, {1, 1, 1, 1, 1}},  {7, {1, 1, 1, 1, 1}},   {-2, {0, 0, 0, 0, 0}},
        {0.1, {1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rating);
        item->setUserRating(c.rating);
        VPItemFeedbackDialog dialog(nullptr);
        dialog.SetAutoFeedback(false);
        dialog.SetContentItem(item);
        EXPECT_EQ(starsShown(dialog), c.stars);
    }
    // Both images come from the resources, and differ.
    VPItemFeedbackDialog dialog(nullptr);
    EXPECT_TRUE(dialog.GetStarImage(true).IsOk());
    EXPECT_TRUE(dialog.GetStarImage(false).IsOk());
    EXPECT_FALSE(dialog.GetStarImage(true).IsSameAs(dialog.GetStarImage(false)));
}

TEST_F(ItemFeedbackDialogTest, AClickOnAStarStoresTheRatingAtOnceAndTheAccountReceivesItAfterACancel) {
    ContentItem* item = accountTitle("lp-click");
    ASSERT_NE(item, nullptr);
    const std::size_t before = synchronised().size();
    RecordingFeedbackDialog dialog(nullptr);
    dialog.SetAutoFeedback(false);
    dialog.SetContentItem(item);
    wxUIActionSimulator sim;
    script
        .then("the dialog shows its title and five empty stars", shown<RecordingFeedbackDialog>(),
              [&] {
                  EXPECT_EQ(starsShown(dialog), (std::vector<int>{0, 0, 0, 0, 0}));
                  // Between the second and the third star: no star.
                  const wxRect second = dialog.GetStar(1)->GetScreenRect();
                  const wxRect third = dialog.GetStar(2)->GetScreenRect();
                  ASSERT_LT(second.GetRight() + 1, third.GetLeft());
                  sim.MouseMove((second.GetRight() + third.GetLeft()) / 2, second.GetTop() + second.height / 2);
                  sim.MouseClick();
                  sim.MouseMove(centreOf(dialog.GetStar(2)));
                  sim.MouseClick();
              })
        .then("the click reached the third star", [&] { return !dialog.afterStarClicks.empty(); },
              [&] {
                  // The click between the stars reached none.
                  EXPECT_EQ(dialog.afterStarClicks, std::vector<int>{3});
                  EXPECT_EQ(starsShown(dialog), (std::vector<int>{1, 1, 1, 0, 0}));
                  EXPECT_DOUBLE_EQ(item->getUserRating(), 3.0);
                  press(buttonWithId(&dialog, wxID_CANCEL));
              });
    script.start();
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_DOUBLE_EQ(item->getUserRating(), 3.0);
    EXPECT_EQ(query(lib.database, "SELECT content FROM UserData WHERE name='lp-click/rating'"), "3");

    // The write schedules the account's synchronisation 180 s later.
    const Poco::Timestamp due = lib.clock.now() + 180 * SECOND;
    ASSERT_TRUE(lib.clock.waitForWaiter(due));
    lib.clock.advanceSeconds(180);
    ASSERT_TRUE(waitUntil([&] { return synchronised().size() > before; }));
    const std::vector<std::string> values = synchronised();
    EXPECT_NE(std::find(values.begin() + static_cast<long>(before), values.end(), "lp-click/rating=3"), values.end());
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
}

TEST_F(ItemFeedbackDialogTest, ShareOpensThePostPageOfTheServicesAnswerWithTheRating) {
    ContentItem* item = accountTitle("lp-share");
    ASSERT_NE(item, nullptr);
    item->setUserRating(4);
    const struct {
        const char* postURL;
        std::vector<std::string> opened;
    } cases[] = {
        {"https://share.example.com/post?title=31&r=4", {"https://share.example.com/post?title=31&r=4"}},
        {"http://share.example.com/p", {"http://share.example.com/p"}},
        // Not a web address: nothing is opened, the dialog still ends.
        {"file:///etc/passwd", {}},
        {"javascript:alert(1)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.postURL);
        opened.clear();
        lib.service.clearCalls();
        lib.service.withState([&](ServiceState& s) {
            s.shareInformation = SoapNode("GetShareInformationResult");
            s.shareInformation.add("URL", "https://shop.example.com/title/31")
                .add("ImageURL", "https://shop.example.com/title/31.jpg")
                .add("DefaultText", "I am watching The Long Voyage Home")
                .add("DefaultSubject", "A film for you")
                .add("PostURL", c.postURL);
        });
        VPItemFeedbackDialog dialog(nullptr);
        dialog.SetAutoFeedback(false);
        dialog.SetContentItem(item);
        script.then(std::string("Share for ") + c.postURL, shown<VPItemFeedbackDialog>(),
                    [&] { press(buttonWithId(&dialog, wxID_OK)); });
        script.start();
        EXPECT_EQ(wxID_OK, dialog.ShowModal());
        EXPECT_EQ(opened, c.opened);
        const auto calls = lib.service.callsTo("GetShareInformation");
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("31", calls[0].params.value("iProjectID"));
        EXPECT_EQ("4", calls[0].params.value("iRating"));
        EXPECT_EQ("ShareSocial", calls[0].params.value("shareType"));
    }
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
}

TEST_F(ItemFeedbackDialogTest, AFailedShareRequestIsLoggedAndKeepsTheDialogOpen) {
    ContentItem* item = accountTitle("lp-fail");
    ASSERT_NE(item, nullptr);
    for (const bool closedPort : {false, true}) {
        SCOPED_TRACE(closedPort ? "closed port" : "service fault");
        if (closedPort) {
            lib.service.close();
        } else {
            lib.service.failAction("GetShareInformation", "Sharing is switched off");
        }
        LogCapture log;
        VPItemFeedbackDialog dialog(nullptr);
        dialog.SetContentItem(item);
        script.then("Share fails", shown<VPItemFeedbackDialog>(),
                    [&] {
                        press(buttonWithId(&dialog, wxID_OK));
                        EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
                        ASSERT_EQ(1u, log.records.size());
                        EXPECT_EQ(wxLOG_Error, log.records[0].level);
                        EXPECT_NE(log.records[0].text.find(closedPort ? "refused" : "Sharing is switched off"),
                                  std::string::npos)
                            << log.records[0].text;
                        press(buttonWithId(&dialog, wxID_CANCEL));
                    });
        script.start();
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(ItemFeedbackDialogTest, WithoutShareInformationTheErrorIsLoggedAndTheDialogEnds) {
    // A title without a project of the service has nothing to share.
    ContentItem* item = accountTitle("lp-none", "0");
    ASSERT_NE(item, nullptr);
    LogCapture log;
    VPItemFeedbackDialog dialog(nullptr);
    dialog.SetContentItem(item);
    script.then("Share", shown<VPItemFeedbackDialog>(), [&] { press(buttonWithId(&dialog, wxID_OK)); });
    script.start();
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_TRUE(log.contains(wxLOG_Error, "Could not retrieve share information"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(lib.service.callsTo("GetShareInformation").empty());
}

TEST_F(ItemFeedbackDialogTest, DoNotAskAgainShowsOnlyWhenAskedOnItsOwnAndOnlyTheCloseBoxKeepsIt) {
    ContentItem* item = accountTitle("lp-ask");
    ASSERT_NE(item, nullptr);
    const struct {
        bool automatic;
        bool tick;
        bool closeBox; // else Cancel
        bool marked;
    } cases[] = {
        {false, false, true, false},
        {true, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.automatic ? "automatic" : "command") + (c.tick ? ", ticked" : "") +
                     (c.closeBox ? ", close box" : ", Cancel"));
        item->setUserFeedbackIgnore(false);
        VPItemFeedbackDialog dialog(nullptr);
        dialog.SetAutoFeedback(c.automatic);
        dialog.SetContentItem(item);
        std::vector<wxCheckBox*> boxes = findAll<wxCheckBox>(&dialog);
        ASSERT_EQ(1u, boxes.size());
        wxUIActionSimulator sim;
        script
            .then("the dialog shows", shown<VPItemFeedbackDialog>(),
                  [&] {
                      EXPECT_EQ(c.automatic, boxes[0]->IsShownOnScreen());
                      EXPECT_EQ("Do not ask me again", boxes[0]->GetLabel().utf8_string());
                      if (c.tick) {
                          sim.MouseMove(centreOf(boxes[0]));
                          sim.MouseClick();
                      }
                  })
            .then("the box is as wanted", [&] { return boxes[0]->GetValue() == c.tick; },
                  [&] {
                      if (c.closeBox) {
                          dialog.Close(); // as the window manager's close box
                      } else {
                          press(buttonWithId(&dialog, wxID_CANCEL));
                      }
                  });
        script.start();
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
        EXPECT_EQ(c.marked, item->readUserDataBool("ignore_feedback"));
    }
}
