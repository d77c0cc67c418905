// The shop choice over shops stored in the library (rows written with the
// sqlite3 tool): two grid rows per shop in title order, logos, and links
// that reach the browser only with web addresses; one shop opens at once.
#include "DialogFixture.h"
#include "ShownText.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/dialogs/AccountDialogs.h"
#include "ui/dialogs/VPShopSelectDialog.h"

#include "library/shop/ShopList.h"

#include <wx/gbsizer.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

using namespace QeraTest;

namespace {

class ShopSelectDialogTest : public DialogFixture {
protected:
    void SetUp() override {
        ExternalBrowser::SetLauncher([this](const wxString& url) {
            opened.push_back(url.utf8_string());
            return true;
        });
    }
    void TearDown() override {
        ExternalBrowser::SetLauncher({});
        DialogFixture::TearDown();
    }

    void storeShops(const std::string& rows) {
        ASSERT_EQ("", query(lib.database,
                            "DELETE FROM Shops; INSERT INTO Shops (id, Title, Description, URL, Icon) VALUES " + rows +
                                ";"));
    }

    std::vector<std::string> opened;
    const std::string icon = std::string(QERA_BUILD_DIR) + "/share/QERA Player/appicon.png";
};

// What stands in the grid cell: "bitmap", "bitmap (empty)", "link:label
// -> url", "text:label".
std::string cell(wxGridBagSizer* grid, int row, int col) {
    wxSizerItem* item = grid->FindItemAtPosition(wxGBPosition(row, col));
    if (item == nullptr || item->GetWindow() == nullptr) {
        return "-";
    }
    wxWindow* w = item->GetWindow();
    if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(w)) {
        const wxGBSpan span = static_cast<wxGBSizerItem*>(item)->GetSpan();
        return std::string(bitmap->GetBitmap().IsOk() ? "bitmap" : "bitmap (empty)") + " " +
               std::to_string(span.GetRowspan()) + "x" + std::to_string(span.GetColspan());
    }
    if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(w)) {
        return "link:" + link->GetLabel().utf8_string() + " -> " + link->GetURL().BeforeFirst('?').utf8_string();
    }
    if (auto* text = dynamic_cast<wxStaticText*>(w)) {
        return "text:" + text->GetLabel().utf8_string();
    }
    return "?";
}

} // namespace

TEST_F(ShopSelectDialogTest, EachShopTakesTwoRowsInTitleOrderAndOnlyWebAddressesOpen) {
    storeShops("(3, 'Gamma Store', 'Scripts', 'javascript:alert(1)', NULL), "
               "(1, 'Alpha Films', 'Films to own', 'https://shop.example.org/alpha', readfile('" + icon + "')), "
               "(2, 'Beta Music', 'Albums', NULL, NULL)");
    VPShopSelectDialog dialog(nullptr);
    dialog.SetShopList(YEX::ShopList(lib.manager, true));
    ASSERT_TRUE(showAndWait(&dialog));
    wxGridBagSizer* grid = nullptr;
    for (wxPanel* panel : findAll<wxPanel>(&dialog)) {
        for (wxSizerItem* item : panel->GetSizer()->GetChildren()) {
            if (auto* g = dynamic_cast<wxGridBagSizer*>(item->GetSizer())) {
                grid = g;
            }
        }
    }
    ASSERT_NE(nullptr, grid);
    std::vector<std::string> cells;
    for (int row = 0; row < 6; ++row) {
        cells.push_back(cell(grid, row, 0) + " | " + cell(grid, row, 1));
    }
    // A spanning logo is found from both of its rows. A link without an
    // address gets its label as one from the toolkit (and is not opened).
    EXPECT_EQ(cells, (std::vector<std::string>{
                         "bitmap 2x1 | link:Alpha Films -> https://shop.example.org/alpha",
                         "bitmap 2x1 | text:Films to own",
                         "bitmap (empty) 2x1 | link:Beta Music -> Beta Music",
                         "bitmap (empty) 2x1 | text:Albums",
                         "bitmap (empty) 2x1 | link:Gamma Store -> javascript:alert%281%29",
                         "bitmap (empty) 2x1 | text:Scripts",
                     }));
    EXPECT_TRUE(grid->IsColGrowable(1));
    EXPECT_GE(dialog.GetClientSize().x, 320);
    for (wxHyperlinkCtrl* link : findAll<wxHyperlinkCtrl>(&dialog)) {
        wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
        link->ProcessWindowEvent(event);
    }
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(0u, opened[0].find("https://shop.example.org/alpha")) << opened[0];
    EXPECT_TRUE(dialog.IsShown()) << "the choice stays open";
}

TEST_F(ShopSelectDialogTest, TheShopCommandOpensASingleShopAtOnceAndShowsTheChoiceForSeveral) {
    storeShops("(1, 'Alpha Films', 'Films', 'https://shop.example.org/alpha', NULL)");
    EXPECT_TRUE(ShowShops(nullptr, lib.manager));
    EXPECT_EQ(0, script.shownDialogs());
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(0u, opened[0].find("https://shop.example.org/alpha")) << opened[0];

    // A single shop whose address is no web address opens nothing.
    storeShops("(1, 'Alpha Films', 'Films', 'file:///etc/passwd', NULL)");
    EXPECT_FALSE(ShowShops(nullptr, lib.manager));
    EXPECT_EQ(1u, opened.size());

    storeShops("(1, 'Alpha Films', 'Films', 'https://a.example.org/', NULL), "
               "(2, 'Beta Music', 'Albums', 'https://b.example.org/', NULL)");
    script.then("the choice shows", [&] { return script.top<VPShopSelectDialog>() != nullptr; },
                [&] { script.top()->EndModal(wxID_CANCEL); });
    script.start();
    EXPECT_TRUE(ShowShops(nullptr, lib.manager));
    EXPECT_EQ(1, script.shownDialogs());
}

// The service's shop names and descriptions are shown as they are: an "&"
// in them is no mnemonic (GTK showed "_" in the link and dropped it from the
// text).
TEST_F(ShopSelectDialogTest, AmpersandsInTheServicesTextsAreShownAsTheyAre) {
    storeShops("(1, 'Southwind Music & Books', 'CDs & vinyl &amp; more', 'https://shop.example.org/s', NULL)");
    VPShopSelectDialog dialog(nullptr);
    dialog.SetShopList(YEX::ShopList(lib.manager, true));
    ASSERT_TRUE(showAndWait(&dialog));
    wxHyperlinkCtrl* link = findAll<wxHyperlinkCtrl>(&dialog).at(0);
    EXPECT_EQ("Southwind Music & Books", link->GetLabelText().utf8_string());
    EXPECT_EQ("Southwind Music & Books", shownText(link));
    std::vector<std::string> texts;
    for (wxStaticText* text : findAll<wxStaticText>(&dialog)) {
        texts.push_back(text->GetLabelText().utf8_string() + " | " + shownText(text));
    }
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "CDs & vinyl &amp; more | CDs & vinyl &amp; more"))
        << ::testing::PrintToString(texts);
}
