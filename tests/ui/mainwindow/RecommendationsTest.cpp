// The recommendations strip below the item list, on the fake distribution
// service's recommendations: hidden without any, shown at the change of the
// whole library that brings them, titles cut at 22 characters, covers that
// the web cache fetches from nginx, clicks through the X server that open
// only web addresses, and the header's close button.
#include "MainWindowFixture.h"

#include "support/NginxServer.h"
#include "support/ServiceLibrary.h"
#include "support/desktop/WindowTestHelpers.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/mainwindow/RecommendationsStrip.h"

#include "library/shop/ShopItemVendorWeb.h"

#include <wx/bmpbuttn.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

namespace {

using QeraFake::ServiceState;
using QeraFake::SoapNode;

// Builds one ShopItem node as the shop category below holds it, with a single web offer inside
// licenseTypes. The offer's VendorID is "w" before the project ID, so "31" becomes "w31". Both
// URLs go in unchanged, which lets a test hand in an address that is not a web page.
SoapNode recommended(const std::string& title, const std::string& projectId, const std::string& price,
                     const std::string& imageURL, const std::string& detailURL) {
    SoapNode offer("LicenseType");
    offer.add("Description", "Buy").add("LicenseID", "3").add("VendorID", "w" + projectId).add("Type", "Web");
    offer.add("Price", price);
    SoapNode node("ShopItem");
    node.add("Title", title).add("ProjectID", projectId).add(SoapNode("licenseTypes").add(offer));
    node.add("ImageURL", imageURL).add("DetailURL", detailURL);
    return node;
}

// Puts a recorder in place of the browser launcher for each test, so a click opens no real browser
// and its address can be compared afterwards.
class RecommendationsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ExternalBrowser::SetLauncher([this](const wxString& url) {
            browsed.push_back(url.utf8_string());
            return true;
        });
    }
    void TearDown() override {
        // The launcher set in SetUp captures this fixture, so it has to be replaced before the
        // fixture is gone.
        ExternalBrowser::SetLauncher(ExternalBrowser::Launcher());
        MainWindowFixture::TearDown();
    }

    // Addresses handed to the launcher, in the order of the clicks that opened them.
    std::vector<std::string> browsed;
};

} // namespace

TEST(RecommendationsStripTitle, LongTitlesAreCutAt22CharactersWithoutTrailingBlanks) {
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Exactly twenty-two chr", "Exactly twenty-two chr"},
        {"Twenty-three characters", "Twenty-three character..."},
        {"A blank at twenty-two  and more", "A blank at twenty-two..."},
        {"Kurz", "Kurz"},
        // Characters, not bytes.
        {"Ärger über Öl und Fußball!", "Ärger über Öl und Fußb..."},
    };
    for (const auto& c : cases) {
        // FromUTF8 makes the count run over characters: "Ärger über Öl und Fußb" is 22 characters
        // but 26 bytes. In the third case the 22nd character is a blank, so it is dropped before
        // the dots and only 21 characters stay.
        EXPECT_EQ(c.shown, RecommendationsStrip::ShortTitle(wxString::FromUTF8(c.title)).utf8_string()) << c.title;
    }
}

TEST_F(RecommendationsTest, TheServicesTitlesShowWithTheirCoversAndAClickOpensOnlyWebPages) {
    QeraTest::TempDir www;
    wxImage red(40, 40);
    // One flat colour keeps the middle pixel the same at whatever size the cover is drawn, and PNG
    // stores it without loss, so the exact values can be compared later.
    red.SetRGB(wxRect(0, 0, 40, 40), 220, 0, 0);
    ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(www.file("cover.png")), wxBITMAP_TYPE_PNG));
    Poco::File(www.file("nginx")).createDirectories();
    QeraTest::NginxServer::Options options;
    options.root = www.path();
    QeraTest::NginxServer nginx(www.file("nginx"), options);

    QeraTest::ServiceLibrary lib(false);
    YEX::ShopItemVendorWeb web;
    lib.manager.setShopItemVendor(&web);
    // nginx serves a static file whatever the query says. The size of 10 here is only a start
    // value that the strip is expected to replace with its own.
    const std::string cover = nginx.url("/cover.png") + "?SizeX=10&SizeY=10";
    lib.service.withState([&](ServiceState& s) {
        s.lists["stShops"] = {SoapNode("stShops")
                                  .add("iShopID", "3")
                                  .add("sShopTitle", "Films")
                                  .add("sShopUrl", "https://shop.example.com/films")
                                  .add("InAppPurchases", "true")};
        SoapNode items("items");
        items.add(recommended("The Long Voyage Home of the Brave", "31", "4,99 €", cover,
                              "https://shop.example.com/title/31"));
        // The same cover as the first title, but a page address with another scheme: a click on it
        // must reach no launcher.
        items.add(recommended("Short", "32", "1,99 €", cover, "javascript:alert(1)"));
        SoapNode category("ShopCategory");
        category.add("Title", "Recommended").add("ID", "77").add("DisplayType", "Default").add(items);
        s.lists["ShopCategory"] = {category};
    });

    DialogRecorder dialogs;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, lib.manager);
    ASSERT_TRUE(QeraTest::showAndWait(window));
    // Waiting for the loaded library first makes the check for a hidden panel mean that there are
    // no recommendations, not that loading is still under way.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return lib.manager.getStatus() == YEX::ContentManager::STATUS_READY; }));
    RecommendationsStrip* strip = window->GetRecommendations();
    ASSERT_NE(nullptr, strip);
    EXPECT_FALSE(window->GetRecommendationsPanel()->IsShown()) << "none yet";

    lib.signIn(); // the cloud load stores the shop
    lib.manager.setRecommendationsEnabled(true);
    // IsShownOnScreen also needs each parent to be shown, which the simulated clicks below depend
    // on.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetRecommendationsPanel()->IsShownOnScreen(); }));
    // Asserted, because the indices 0 and 1 are used from here on.
    ASSERT_EQ(2u, strip->GetColumnCount());
    EXPECT_EQ("The Long Voyage Home o...", strip->GetTitle(0)->GetLabel().utf8_string());
    EXPECT_EQ("Short", strip->GetTitle(1)->GetLabel().utf8_string());
    EXPECT_EQ("4,99 €", strip->GetPrice(0)->GetLabel().utf8_string());
    // Readable: the texts do not take the window's white text colour.
    const wxColour area = strip->GetTitle(0)->GetParent()->GetBackgroundColour();
    EXPECT_EQ(*wxWHITE, area);
    EXPECT_EQ(*wxBLACK, strip->GetTitle(0)->GetForegroundColour());
    EXPECT_NE(area, strip->GetPrice(0)->GetForegroundColour());
    // The cover asked for at the item list's icon size replaces the
    // placeholder once the web cache has it.
    const std::string size = std::to_string(window->GetItemList()->IconSize());
    EXPECT_NE(std::string::npos, strip->GetCoverURL(0).find("SizeX=" + size)) << strip->GetCoverURL(0);
    // The cover arrives asynchronously, so the middle pixel is polled until it has the red of the
    // served picture. IsOk comes first since an invalid image has no pixels to read.
    ASSERT_TRUE(QeraTest::pumpUntil([&] {
        const wxImage shown = strip->GetCover(0)->GetBitmap().ConvertToImage();
        return shown.IsOk() && shown.GetRed(shown.GetWidth() / 2, shown.GetHeight() / 2) == 220 &&
               shown.GetGreen(shown.GetWidth() / 2, shown.GetHeight() / 2) == 0;
    }));

    // Clicks through the X server: the title, then the cover of a title
    // whose page is no web address.
    wxUIActionSimulator sim;
    // The simulator takes screen coordinates. Top left corner plus half the size is the middle: a
    // label at (100, 50) of 80 by 20 is clicked at (140, 60).
    sim.MouseMove(strip->GetTitle(0)->GetScreenRect().GetPosition() + strip->GetTitle(0)->GetSize() / 2);
    sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !browsed.empty(); }));
    // A click that must do nothing gives no event to wait for. So the good cover is clicked after
    // it: had the script address been opened, it would stand second in the list and the comparison
    // would fail.
    sim.MouseMove(strip->GetCover(1)->GetScreenRect().GetPosition() + strip->GetCover(1)->GetSize() / 2);
    sim.MouseClick();
    sim.MouseMove(strip->GetCover(0)->GetScreenRect().GetPosition() + strip->GetCover(0)->GetSize() / 2);
    sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return browsed.size() >= 2; }));
    EXPECT_EQ(browsed, (std::vector<std::string>{"https://shop.example.com/title/31", "https://shop.example.com/title/31"}));
    EXPECT_FALSE(strip->OpenTitle(2)) << "no such title";

    // One shop: the header's "Visit Shop" opens its page, no dialog.
    wxHyperlinkCtrl* shopLink = nullptr;
    // The link is found by its type among the panel's direct children; the last match is kept.
    for (wxWindow* child : window->GetRecommendationsPanel()->GetChildren()) {
        if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child)) {
            shopLink = link;
        }
    }
    ASSERT_NE(nullptr, shopLink);
    sim.MouseMove(shopLink->GetScreenRect().GetPosition() + shopLink->GetSize() / 2);
    sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return browsed.size() >= 3; }));
    // rfind from position 0 can match only at the start, so this is a prefix test and the shop's
    // address may carry more behind it.
    EXPECT_EQ(0u, browsed[2].rfind("https://shop.example.com/films", 0)) << browsed[2];
    EXPECT_TRUE(dialogs.shown.empty());

    // The header's close button hides the strip until the next rebuild.
    wxBitmapButton* close = nullptr;
    for (wxWindow* child : window->GetRecommendationsPanel()->GetChildren()) {
        if (auto* button = dynamic_cast<wxBitmapButton*>(child)) {
            close = button;
        }
    }
    ASSERT_NE(nullptr, close);
    sim.MouseMove(close->GetScreenRect().GetPosition() + close->GetSize() / 2);
    sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !window->GetRecommendationsPanel()->IsShown(); }));
    // Closing does not switch recommendations off, so a rebuild shows the strip again. It must be
    // visible here, or the wait after switching off would be met at once and prove nothing.
    window->UpdateRecommendationsPanel();
    EXPECT_TRUE(window->GetRecommendationsPanel()->IsShown());

    // Switched off: the engine drops them and the strip goes.
    lib.manager.setRecommendationsEnabled(false);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return !window->GetRecommendationsPanel()->IsShown(); }));
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
    // Deletes the window at once, while the manager it was built on still exists; Destroy() would
    // leave a top-level window to a later idle event.
    delete window;
}
