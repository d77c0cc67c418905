// The harness of the main-window tests: a fixture library in a test folder
// with its own settings file, a hook that answers and records the modal
// dialogs, and the clean-up of windows left open.
#pragma once

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/ContentCategoryViewModel.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <deque>
#include <string>
#include <vector>

namespace QeraTest {

// Answers every modal dialog from a queue of answers (wxID_CANCEL when the
// queue is empty) and records the message boxes' captions, texts, styles and
// relabelled buttons.
class DialogRecorder : public wxModalDialogHook {
public:
    struct Shown {
        std::string caption;
        std::string message;
        long style = 0;
        std::string yesLabel;
        std::string noLabel;
        std::string okLabel;
        std::vector<std::string> checkBoxes; // labels of those that show
    };

    DialogRecorder() { Register(); }
    ~DialogRecorder() override { Unregister(); }

    std::deque<int> answers;
    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown record;
        record.caption = dialog->GetTitle().utf8_string();
        if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            record.message = box->GetMessage().utf8_string();
            record.style = box->GetMessageDialogStyle();
            record.yesLabel = box->GetYesLabel().utf8_string();
            record.noLabel = box->GetNoLabel().utf8_string();
            record.okLabel = box->GetOKLabel().utf8_string();
        }
        collectCheckBoxes(dialog, record.checkBoxes);
        shown.push_back(record);
        if (answers.empty()) {
            return wxID_CANCEL;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    static void collectCheckBoxes(wxWindow* window, std::vector<std::string>& labels) {
        for (wxWindow* child : window->GetChildren()) {
            if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(child)) {
                if (box->IsShown()) {
                    labels.push_back(box->GetLabel().utf8_string());
                }
            }
            collectCheckBoxes(child, labels);
        }
    }
};

class MainWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
        wxTheApp->SetAppName("QERA Player");
    }

    void SetUp() override {
        Poco::File(_contentPath).createDirectories();
        Poco::File(_dir.file("work")).createDirectories();
        useConfig();
    }

    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    // A fresh configuration object on the test's settings file.
    void useConfig() {
        delete wxConfigBase::Set(new wxFileConfig("QERA Player", "", _settings, "", wxCONFIG_USE_LOCAL_FILE));
    }

    void movie(const std::string& file, const std::string& title, const std::string& year,
               const std::string& director) {
        QeraTest::pythonZip(_dir.file("work"), _contentPath + "/" + file,
                            {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                             {"INFO/content.xml", QeraTest::contentXml("utf-8", title, year, director, "")}});
    }

    void startManager(YEX::ContentManager& manager) {
        manager.setStatusPath(_dir.file("status"));
        manager.setContentPath(_contentPath);
    }

    // The window over the manager, shown, with its library loaded to the
    // rows given and the window usable.
    VellMoviesContentList* open(YEX::ContentManager& manager, size_t rows) {
        startManager(manager);
        VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
        EXPECT_TRUE(QeraTest::showAndWait(window));
        EXPECT_TRUE(QeraTest::pumpUntil([&] {
            return window->GetItemList()->GetRowCount() == rows &&
                   manager.getStatus() == YEX::ContentManager::STATUS_READY && window->IsEnabled();
        })) << window->GetItemList()->GetRowCount();
        return window;
    }

    static YEX::ContentItem* rowTitled(ContentItemsListBox* list, const std::string& title) {
        for (size_t row = 0; row < list->GetRowCount(); ++row) {
            if (list->GetRowItem(row)->getTitle() == title) {
                return list->GetRowItem(row);
            }
        }
        return nullptr;
    }

    // The detail pane's property rows as "label value" texts.
    static std::vector<std::string> properties(VellMoviesContentList* window) {
        std::vector<std::string> rows;
        wxSizerItemList& items = window->GetPropertySizer()->GetChildren();
        for (size_t i = 0; i + 1 < items.size(); i += 2) {
            const auto* label = dynamic_cast<wxStaticText*>(items[i]->GetWindow());
            const auto* value = dynamic_cast<wxStaticText*>(items[i + 1]->GetWindow());
            rows.push_back((label != nullptr ? label->GetLabel().utf8_string() : "?") + " " +
                           (value != nullptr ? value->GetLabel().utf8_string() : "?"));
        }
        return rows;
    }

    // A menu command as the menu bar sends it.
    static void command(VellMoviesContentList* window, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(window);
        window->HandleWindowEvent(event);
    }

    // The titles of the list's rows, in order.
    static std::vector<std::string> rows(const ContentItemsListBox& list) {
        std::vector<std::string> titles;
        for (size_t row = 0; row < list.GetRowCount(); ++row) {
            titles.push_back(list.GetItemTitle(row).utf8_string());
        }
        return titles;
    }

    static std::string selectedTitle(const ContentItemsListBox& list) {
        return list.getSelectedItem() != nullptr ? list.getSelectedItem()->getTitle() : std::string("(none)");
    }

    // The path of the category node the tree has selected.
    static std::string selectedCategory(wxDataViewCtrl* tree) {
        const YEX::ContentCategory* node = ContentCategoryViewModel::NodeOf(tree->GetSelection());
        return node != nullptr ? node->path() : std::string("(none)");
    }

    // Selects the node of the path in the tree as a user click does: the
    // control's selection, then its selection event.
    static void chooseCategory(wxDataViewCtrl* tree, const std::string& path) {
        ContentCategoryViewModel* model = static_cast<ContentCategoryViewModel*>(tree->GetModel());
        const YEX::ContentCategory* node = model->GetRootCategory().findByPath(path);
        ASSERT_NE(nullptr, node) << path;
        tree->Select(ContentCategoryViewModel::ItemOf(node));
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, tree, ContentCategoryViewModel::ItemOf(node));
        tree->HandleWindowEvent(event);
    }

    QeraTest::TempDir _dir;
    std::string _contentPath = _dir.file("content");
    std::string _settings = _dir.file("settings.conf");
};

// Destroys the windows still open when a test ends early, before the
// manager they watch goes.
struct WindowsClosedAtEnd {
    ~WindowsClosedAtEnd() {
        while (!wxTopLevelWindows.empty()) {
            delete wxTopLevelWindows.GetFirst()->GetData();
        }
    }
};

} // namespace QeraTest

using QeraTest::DialogRecorder;
using QeraTest::MainWindowFixture;
using QeraTest::WindowsClosedAtEnd;
