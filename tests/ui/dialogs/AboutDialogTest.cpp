// The about box: its texts, the clicks on the version that lead to the
// environment chooser, and what the chooser writes into the configuration
// file and hands to the engine.
#include "ClippedControls.h"
#include "DialogFixture.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/SysInfoReportGenerator.h"
#include "ui/dialogs/VellMoviesAboutDialog.h"

#include "library/ContentManager.h"
#include "support/TestSupport.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/fileconf.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

using namespace QeraTest;

namespace {

class AboutDialogTest : public DialogFixture {
protected:
    void SetUp() override {
        _configPath = _dir.file("QERA Player");
        delete wxConfigBase::Set(new wxFileConfig("QERA Player", wxEmptyString, wxString::FromUTF8(_configPath),
                                                  wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    }
    void TearDown() override {
        DialogFixture::TearDown();
        delete wxConfigBase::Set(nullptr);
    }

    // The configuration as the file holds it, read by a fresh reader.
    std::string stored(const std::string& key) const {
        wxFileConfig file("QERA Player", wxEmptyString, wxString::FromUTF8(_configPath), wxEmptyString,
                          wxCONFIG_USE_LOCAL_FILE);
        wxString value;
        return file.Read(wxString::FromUTF8(key), &value) ? value.utf8_string() : std::string("<absent>");
    }

    static wxStaticText* versionLabel(wxWindow* dialog) {
        for (wxStaticText* text : findAll<wxStaticText>(dialog)) {
            if (text->GetLabel() == SysInfoReportGenerator::GetSetupVersion()) {
                return text;
            }
        }
        return nullptr;
    }

    static void click(wxWindow* label) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetEventObject(label);
        label->ProcessWindowEvent(event);
    }

    static std::string url(const std::string& environment) {
        for (const auto& e : YEX::ContentManager::getAvailableEnvironments()) {
            if (e.first == environment) {
                return e.second;
            }
        }
        return "<none>";
    }

    TempDir _dir;
    std::string _configPath;
};

} // namespace

TEST_F(AboutDialogTest, ShowsTheApplicationsNameVersionAndMakerLink) {
    VellMoviesAboutDialog dialog(nullptr, lib.manager);
    ASSERT_NE(nullptr, versionLabel(&dialog));
    std::vector<wxStaticText*> texts = findAll<wxStaticText>(&dialog);
    bool title = false;
    for (wxStaticText* text : texts) {
        title = title || text->GetLabel() == wxTheApp->GetAppDisplayName();
    }
    EXPECT_TRUE(title);
    wxHyperlinkCtrl* link = findAll<wxHyperlinkCtrl>(&dialog).at(0);
    EXPECT_EQ(wxString::FromUTF8(ApplicationInfo::URL), link->GetLabel());
    EXPECT_EQ(VellMoviesAboutDialog::LinkURL(link->GetLabel()), link->GetURL());
    EXPECT_TRUE(link->GetURL().StartsWith("http")) << link->GetURL();
    EXPECT_EQ(1, link->GetURL().Freq(':'));
}

TEST_F(AboutDialogTest, TheMakerLinkGetsTheHttpSchemeOnlyWhenItHasNone) {
    EXPECT_EQ(wxString("http://www.maker.example"), VellMoviesAboutDialog::LinkURL("www.maker.example"));
    EXPECT_EQ(wxString("https://www.maker.example/a"), VellMoviesAboutDialog::LinkURL("https://www.maker.example/a"));
}

TEST_F(AboutDialogTest, TheCopyrightSignReplacesBothSpellings) {
    EXPECT_EQ(wxString::FromUTF8("\xC2\xA9 2020 Maker, \xC2\xA9 2021"),
              VellMoviesAboutDialog::CopyrightText("(C) 2020 Maker, (c) 2021"));
    EXPECT_EQ(wxString("no sign"), VellMoviesAboutDialog::CopyrightText("no sign"));
}

TEST_F(AboutDialogTest, TooltipsCountDownFromTheThirdClickAndTheEighthOpensTheChooser) {
    VellMoviesAboutDialog dialog(nullptr, lib.manager);
    wxStaticText* version = versionLabel(&dialog);
    ASSERT_NE(nullptr, version);
    std::vector<std::string> tips;
    bool chooserOpened = false;
    script.then("the about box is shown", shown<VellMoviesAboutDialog>(), [&] {
        for (int i = 1; i < VellMoviesAboutDialog::CLICKS_TO_CHOOSER; ++i) {
            click(version);
            tips.push_back(version->GetToolTipText().utf8_string());
        }
        click(version);
    });
    script.then("the chooser is shown", shown<wxSingleChoiceDialog>(), [&] {
        chooserOpened = true;
        tips.push_back(version->GetToolTipText().utf8_string());
        script.top()->EndModal(wxID_CANCEL);
    });
    script.then("the chooser has gone", [&] { return script.top<VellMoviesAboutDialog>() != nullptr; },
                [&] { dialog.EndModal(wxID_CANCEL); });
    script.start();
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_TRUE(chooserOpened);
    EXPECT_EQ((std::vector<std::string>{"", "", "5 more", "4 more", "3 more", "2 more", "1 more", ""}), tips);
}

namespace {

// The entries of a list the user cannot see whole: rows the list's window
// leaves (partly) outside, or text wider than the window shows.
std::vector<std::string> hiddenRows(wxListBox* list) {
    std::vector<std::string> hidden;
    GtkTreeView* tree = GTK_TREE_VIEW(list->m_treeview);
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(tree, &visible);
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
        GdkRectangle row;
        gtk_tree_view_get_background_area(tree, path, nullptr, &row);
        gtk_tree_path_free(path);
        int top = 0;
        int unused = 0;
        gtk_tree_view_convert_bin_window_to_tree_coords(tree, row.x, row.y, &unused, &top);
        const int textWidth = list->GetTextExtent(list->GetString(i)).x;
        if (top < visible.y || top + row.height > visible.y + visible.height || textWidth > visible.width) {
            hidden.push_back(list->GetString(i).utf8_string() + ": row " + std::to_string(top) + "+" +
                             std::to_string(row.height) + ", text " + std::to_string(textWidth) + " wide, shown " +
                             std::to_string(visible.y) + "+" + std::to_string(visible.height) + " " +
                             std::to_string(visible.width) + " wide");
        }
    }
    return hidden;
}

} // namespace

// Every environment shows whole in the chooser, the last one selected too,
// beside the check box that the chooser gains.
TEST_F(AboutDialogTest, TheChooserShowsEveryEnvironmentWhole) {
    VellMoviesAboutDialog dialog(nullptr, lib.manager);
    wxStaticText* version = versionLabel(&dialog);
    ASSERT_NE(nullptr, version);
    std::vector<std::string> clipped{"not looked at"};
    std::vector<std::string> hidden{"not looked at"};
    wxListBox* list = nullptr;
    script.then("the about box is shown", shown<VellMoviesAboutDialog>(), [&] {
        for (int i = 0; i < VellMoviesAboutDialog::CLICKS_TO_CHOOSER; ++i) {
            click(version);
        }
    });
    script.then("the chooser is shown", shown<wxSingleChoiceDialog>(), [&] {
        auto* chooser = script.top<wxSingleChoiceDialog>();
        list = findAll<wxListBox>(chooser).at(0);
        chooser->SetSelection(static_cast<int>(list->FindString("Development")));
    });
    script.then("the list is laid out on screen",
                [&] {
                    if (list == nullptr || !list->IsShownOnScreen()) {
                        return false;
                    }
                    GtkTreeView* tree = GTK_TREE_VIEW(list->m_treeview);
                    GdkRectangle visible;
                    gtk_tree_view_get_visible_rect(tree, &visible);
                    return gtk_widget_get_mapped(GTK_WIDGET(tree)) && visible.height > 1 && visible.width > 1;
                },
                [&] {
                    auto* chooser = script.top<wxSingleChoiceDialog>();
                    EXPECT_EQ("Development", list->GetStringSelection());
                    clipped = clippedControls(chooser);
                    hidden = hiddenRows(list);
                    chooser->EndModal(wxID_CANCEL);
                });
    script.then("the chooser has gone", [&] { return script.top<VellMoviesAboutDialog>() != nullptr; },
                [&] { dialog.EndModal(wxID_CANCEL); });
    script.start();
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_TRUE(script.finished()) << script.stalledAt();
    EXPECT_EQ(std::vector<std::string>(), clipped);
    EXPECT_EQ(std::vector<std::string>(), hidden);
}

namespace {

struct ChoiceCase {
    std::string name;
    std::string before;      // configuration lines before
    std::string environment; // chosen
    bool beta;
    std::string serviceURL; // stored afterwards ("<absent>": no entry)
    std::string channel;
};

class AboutChoiceTest : public AboutDialogTest, public ::testing::WithParamInterface<ChoiceCase> {};

} // namespace

TEST_P(AboutChoiceTest, TheChoiceIsWrittenOrDeletedAndReachesTheEngine) {
    const ChoiceCase& c = GetParam();
    writeFile(_configPath, c.before);
    delete wxConfigBase::Set(new wxFileConfig("QERA Player", wxEmptyString, wxString::FromUTF8(_configPath),
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    lib.manager.setServiceURL("https://before.example/");
    bool betaShownAsStored = false;
    VellMoviesAboutDialog dialog(nullptr, lib.manager);
    wxStaticText* version = versionLabel(&dialog);
    ASSERT_NE(nullptr, version);
    script.then("the about box is shown", shown<VellMoviesAboutDialog>(), [&] {
        for (int i = 0; i < VellMoviesAboutDialog::CLICKS_TO_CHOOSER; ++i) {
            click(version);
        }
    });
    script.then("the chooser is shown", shown<wxSingleChoiceDialog>(), [&] {
        auto* chooser = script.top<wxSingleChoiceDialog>();
        EXPECT_EQ(0, chooser->GetSelection());
        wxCheckBox* beta = findAll<wxCheckBox>(chooser).at(0);
        betaShownAsStored = beta->GetValue() == (c.before.find("ReleaseChannel=beta") != std::string::npos);
        beta->SetValue(c.beta);
        const auto environments = YEX::ContentManager::getAvailableEnvironments();
        for (size_t i = 0; i < environments.size(); ++i) {
            if (environments[i].first == c.environment) {
                chooser->SetSelection(static_cast<int>(i));
            }
        }
        chooser->EndModal(wxID_OK);
    });
    script.start();
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_TRUE(script.finished()) << script.stalledAt();
    EXPECT_TRUE(betaShownAsStored);
    EXPECT_EQ(c.serviceURL, stored("ContentServiceURL"));
    EXPECT_EQ(c.channel, stored("ReleaseChannel"));
    EXPECT_EQ(c.environment == "Default" ? std::string() : url(c.environment), lib.manager.getServiceURL());
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("Environment selected\n\nYou have to sign in again with a " + c.environment + " account.",
              script.boxes[0].message);
    EXPECT_EQ("Information", script.boxes[0].caption);
    EXPECT_TRUE(script.boxes[0].style & wxICON_WARNING);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, AboutChoiceTest,
    ::testing::Values(
        ChoiceCase{"SandboxWithBeta", "", "Sandbox", true,
                   YEX::ContentManager::getAvailableEnvironments().at(1).second, "beta"},
        ChoiceCase{"DevelopmentWithoutBeta", "", "Development", false,
                   YEX::ContentManager::getAvailableEnvironments().at(2).second, "<absent>"},
        ChoiceCase{"DefaultDeletesBoth", "ContentServiceURL=https://old.example/\nReleaseChannel=beta\n", "Default",
                   false, "<absent>", "<absent>"},
        ChoiceCase{"DefaultKeepsBeta", "ReleaseChannel=beta\n", "Default", true, "<absent>", "beta"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST_F(AboutDialogTest, CancellingTheChooserChangesNothingAndEightMoreClicksOpenItAgain) {
    writeFile(_configPath, "ContentServiceURL=https://kept.example/\nReleaseChannel=beta\n");
    delete wxConfigBase::Set(new wxFileConfig("QERA Player", wxEmptyString, wxString::FromUTF8(_configPath),
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    const std::string before = lib.manager.getServiceURL();
    VellMoviesAboutDialog dialog(nullptr, lib.manager);
    wxStaticText* version = versionLabel(&dialog);
    ASSERT_NE(nullptr, version);
    int choosers = 0;
    auto eightClicks = [&] {
        for (int i = 0; i < VellMoviesAboutDialog::CLICKS_TO_CHOOSER; ++i) {
            click(version);
        }
    };
    auto cancel = [&] {
        ++choosers;
        auto* chooser = script.top<wxSingleChoiceDialog>();
        chooser->SetSelection(1);
        chooser->EndModal(wxID_CANCEL);
    };
    auto aboutOnTop = [&] { return script.top<VellMoviesAboutDialog>() != nullptr; };
    script.then("the about box is shown", aboutOnTop, eightClicks)
        .then("the chooser is shown", shown<wxSingleChoiceDialog>(), cancel)
        .then("the about box is on top again", aboutOnTop, eightClicks)
        .then("the chooser is shown again", shown<wxSingleChoiceDialog>(), cancel)
        .then("the about box stays open", aboutOnTop, [&] {
            EXPECT_TRUE(dialog.IsModal());
            dialog.EndModal(wxID_CANCEL);
        });
    script.start();
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_EQ(2, choosers);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ("https://kept.example/", stored("ContentServiceURL"));
    EXPECT_EQ("beta", stored("ReleaseChannel"));
    EXPECT_EQ(before, lib.manager.getServiceURL());
}
