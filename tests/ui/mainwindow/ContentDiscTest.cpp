// Content discs as fixture folders handed to the window: what their meta
// files ask for, a table of discs; dialogs answered by a hook.
#include "MainWindowFixture.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/export/ExportDialogHook.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"

#include <wx/dirdlg.h>

namespace {

class ContentDiscTest : public MainWindowFixture {
protected:
    std::string disc = _dir.file("DISC");

    void SetUp() override {
        MainWindowFixture::SetUp();
        Poco::File(disc).createDirectories();
    }

    void tool(const std::string& name) {
        QeraTest::pythonZip(_dir.file("work"), disc + "/" + name, {{"tool.bin", name}}, false);
    }
    void meta(const std::string& name, const std::string& url, const std::string& action, int version = 1,
              const std::string& extra = std::string()) {
        QeraTest::writeFile(disc + "/" + name,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaVellDVD><VersionNeeded>" +
                                std::to_string(version) + "</VersionNeeded><Action>" + action + "</Action><VellUrl>" +
                                url + "</VellUrl>" + extra + "</MetaVellDVD>");
    }
};

} // namespace

TEST_F(ContentDiscTest, OnlyTheFirstActionOfADiscStartsAndItsTitlesAreSelectedInTurn) {
    tool("First.zip");
    tool("Second.zip");
    meta("1.vlli", "First.zip", "play", 1, "<HideApplication>1</HideApplication>");
    meta("2.vlli", "Second.zip", "export", 1, "<HideApplication>1</HideApplication>");
    // Climbs out of the disc: passed over.
    QeraTest::pythonZip(_dir.file("work"), _dir.file("Outside.zip"), {{"x", "x"}}, false);
    meta("3.vlli", "../Outside.zip", "export");
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    bool folderDialog = false;
    hook.answer(wxID_CANCEL, [&](wxDialog* dialog) { folderDialog = dynamic_cast<wxDirDialog*>(dialog) != nullptr; });
    window->setContentDiscPath(wxString::FromUTF8(disc));
    EXPECT_TRUE(window->IsDiscMode());
    EXPECT_TRUE(window->IsHiddenApplication());
    // Both titles were selected in turn (the meta files come in the order
    // the folder lists them); the action of the first one alone starts: the
    // play of a software title, an export, which asks for a folder.
    ASSERT_NE(nullptr, window->GetItemList()->getSelectedItem());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return hook.shown.size() == 1 && window->GetItemAction() == nullptr; }));
    EXPECT_TRUE(folderDialog);
    for (int i = 0; i < 5; ++i) {
        QeraTest::pumpEvents();
    }
    EXPECT_EQ(1u, hook.shown.size());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(ContentDiscTest, DiscsWithoutAnActionSelectOrShowTheDiscCategory) {
    struct Case {
        std::string name;
        std::string action;
        int version;
        std::string category;
        bool selected;
    };
    const std::vector<Case> cases = {
        {"download only", "download", 1, "/disc", true},
        {"every meta file too new", "play", 8, "/disc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeraTest::ExportDialogHook hook;
        YEX::ContentManager manager;
        WindowsClosedAtEnd closeAtEnd;
        tool("Tool.zip");
        meta("1.vlli", "Tool.zip", c.action, c.version);
        VellMoviesContentList* window = open(manager, 0);
        const std::string before = window->GetItemList()->GetCategory();
        window->setContentDiscPath(wxString::FromUTF8(disc));
        EXPECT_EQ(c.category.empty() ? before : c.category, window->GetItemList()->GetCategory());
        for (int i = 0; i < 5; ++i) {
            QeraTest::pumpEvents();
        }
        EXPECT_TRUE(hook.shown.empty());
        EXPECT_EQ(nullptr, window->GetItemAction());
        EXPECT_EQ(c.selected, window->GetItemList()->getSelectedItem() != nullptr);
        window->Close(true);
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    }
}

TEST_F(ContentDiscTest, EmptyDiscIsReportedAndClosesTheWindow) {
    QeraTest::ExportDialogHook hook;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    hook.answer(wxID_OK);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    ASSERT_EQ(1u, hook.shown.size());
    EXPECT_EQ("No media files found at disc path: " + disc, hook.shown[0].message);
    EXPECT_EQ("Error", hook.shown[0].caption);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(ContentDiscTest, DeclinedRedeemOfADigitalCopyDropsItsFilesAndEndsTheApplication) {
    QeraTest::pythonZip(_dir.file("work"), disc + "/Copy.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")}});
    meta("1.vlli", "Copy.vellmobile", "DigitalCopy", 1, "<DigitalCopyCode>CODE-1</DigitalCopyCode>");
    QeraTest::ExportDialogHook hook; // every dialog cancelled
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    EXPECT_FALSE(hook.shown.empty());
    EXPECT_TRUE(window->GetDigitalCopyFiles().empty());
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
    EXPECT_FALSE(Poco::File(_contentPath + "/Copy.vellmobile").exists());
}

TEST_F(ContentDiscTest, DigitalCopyOfAnApplicationThatMustBeInstalledGoesToTheSoftwareUpdate) {
    QeraTest::pythonZip(_dir.file("work"), disc + "/Copy.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")}});
    meta("1.vlli", "Copy.vellmobile", "digitalcopy");
    QeraTest::ExportDialogHook hook;
    QeraTest::LogCapture log;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    window->SetInstallRequired(true);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    // No redeem dialog: only the update's (its progress and, with no
    // update service in the build's settings, its error box).
    EXPECT_TRUE(log.contains(wxLOG_Info, "Software update requested"));
    EXPECT_FALSE(hook.shown.empty());
    for (const QeraTest::ExportDialogHook::Shown& shown : hook.shown) {
        EXPECT_EQ("Software Update", shown.caption);
    }
    EXPECT_EQ(1u, window->GetDigitalCopyFiles().size());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
