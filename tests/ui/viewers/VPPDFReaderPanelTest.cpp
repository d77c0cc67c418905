// The PDF reader panel over entries of a package, in the headless X server:
// a local package shows at once and its links (clicked in the real view)
// go to other PDF files of the package relative to the document, with
// Back; the named action "Quit" closes the window, which may refuse; bad
// entries and packages are errors of the panel. A package downloading from
// nginx, throttled, shows "Preparing N%..." until the entry has arrived,
// and a read that waits on a suspended download ends when the panel opens
// another document or closes.
#include "ui/viewers/VPPDFReaderPanel.h"

#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewActivityPanel.h"

#include "ui/viewers/PdfLinkFixtures.h"
#include "support/LibraryFixture.h"
#include "support/NginxServer.h"
#include "support/PackageFixtures.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "base/ZipArchive.h"
#include "net/Download.h"

#include <Poco/Delegate.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/infobar.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The window of a test: a tool bar holding the owner's Back tool, and the
// reader panel.
struct ReaderWindow {
    wxFrame* frame = nullptr;
    wxToolBar* toolBar = nullptr;
    VPPDFReaderPanel* panel = nullptr;
    int closeRequests = 0;
    bool vetoClose = false;

    ReaderWindow() {
        frame = new wxFrame(nullptr, wxID_ANY, "reader", wxDefaultPosition, wxSize(900, 700));
        toolBar = frame->CreateToolBar();
        toolBar->AddTool(VPPDFReaderPanel::ID_BACK, "Back", wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR));
        toolBar->Realize();
        panel = new VPPDFReaderPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
        panel->SetToolBar(toolBar);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            ++closeRequests;
            if (vetoClose && event.CanVeto()) {
                event.Veto();
                return;
            }
            frame->Destroy();
            frame = nullptr;
        });
        EXPECT_TRUE(showAndWait(frame));
    }
    ~ReaderWindow() {
        if (frame != nullptr) {
            delete frame;
        }
        pumpEvents();
    }

    wxPDFView* view() const { return panel->GetPDFView(); }
    bool backEnabled() const { return toolBar->GetToolEnabled(VPPDFReaderPanel::ID_BACK); }
    bool preparing() const { return panel->GetActivityPanel()->IsShown(); }

    void clickLink(int index) const { QeraTest::clickLink(view(), index); }
};

// The message of the toolkit's native info bar, from its labels.
std::string infoBarText(wxInfoBar* bar) {
    if (!bar->IsShown()) {
        return std::string();
    }
    std::string text;
    std::vector<GtkWidget*> pending{gtk_info_bar_get_content_area(GTK_INFO_BAR(bar->GetHandle()))};
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (GTK_IS_LABEL(widget)) {
            text += gtk_label_get_text(GTK_LABEL(widget));
        } else if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* child = children; child != nullptr; child = child->next) {
                pending.push_back(GTK_WIDGET(child->data));
            }
            g_list_free(children);
        }
    }
    return text;
}

// Whether a reader of the download is waiting for data: the download
// announces a wait of half a second (0) and its end (100).
class WaitWatch {
public:
    explicit WaitWatch(YEX::Download& download) : _download(download) {
        _download.waitProgress += Poco::delegate(this, &WaitWatch::onWait);
    }
    ~WaitWatch() { _download.waitProgress -= Poco::delegate(this, &WaitWatch::onWait); }
    bool waiting() const { return _waiting.load(); }
    void reset() { _waiting = false; }

private:
    void onWait(const void*, const int& value) { _waiting = value == 0; }

    YEX::Download& _download;
    std::atomic<bool> _waiting{false};
};

class VPPDFReaderPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        configPath = dir.file("settings.ini");
        previousConfig = wxConfigBase::Set(
            new wxFileConfig("qera", "", wxString::FromUTF8(configPath), "", wxCONFIG_USE_LOCAL_FILE));
    }
    void TearDown() override { delete wxConfigBase::Set(previousConfig); }

    TempDir dir;
    std::string configPath;
    wxConfigBase* previousConfig = nullptr;
};

// A package of the library on disk.
struct LocalPackage {
    ManagerOnTemp library;
    std::unique_ptr<YEX::ContentItem> item;
    std::unique_ptr<YEX::ContentItemData> data;

    LocalPackage(const std::string& path, const Entries& entries, bool deflate = false) {
        pythonZip(library.dir.file("work"), path, entries, deflate);
        item.reset(new YEX::ContentItem(&library.manager, fileURI(path), YEX::ContentItem::CT_PACKAGE, false));
        data.reset(new YEX::ContentItemData(item.get(), YEX::ContentItemData::ACCESS_PLAY));
    }
};

Entries packageFrame() {
    return {{"VellPackage.xml", packageXml("1")}, {"INFO/content.xml", contentXml("utf-8", "Docs", "2020", "Ann", "")}};
}

} // namespace

TEST_F(VPPDFReaderPanelTest, LinksGoToPdfFilesOfThePackageRelativeToTheDocumentAndBackReturns) {
    Entries entries = packageFrame();
    // a.pdf: to ../b.pdf, a launch of a file beside it, a missing file, one
    // above the top of the package. b.pdf: to docs/./a.pdf by a launch of
    // a PDF file. top.pdf, at the top: to c.pdf.
    entries.push_back({"CONTENT/docs/a.pdf",
                       linkedPdf("Alpha", 2,
                                 {remote("../b.pdf"), "<< /S /Launch /F (notes.txt) >>", remote("gone.pdf"),
                                  remote("../../../outside.pdf")})});
    entries.push_back({"CONTENT/docs/notes.txt", "notes"});
    entries.push_back({"CONTENT/b.pdf", linkedPdf("Beta", 3, {"<< /S /Launch /F (docs/./a.pdf) >>"})});
    entries.push_back({"top.pdf", linkedPdf("Top", 1, {remote("c.pdf")})});
    entries.push_back({"c.pdf", linkedPdf("Sea", 4, {})});
    entries.push_back({"CONTENT/c.pdf", linkedPdf("Not this one", 5, {})});
    LocalPackage package(dir.file("Docs.vellpackage"), entries);
    ReaderWindow window;
    VPPDFReaderPanel* panel = window.panel;
    std::vector<std::string> opened;
    panel->SetOpenHandler([&](const wxString& target, bool) {
        opened.push_back(target.utf8_string());
        return true;
    });

    // A complete package shows at once, without the preparing display.
    ASSERT_TRUE(panel->OpenDocument(package.data.get(), "CONTENT/docs/a.pdf", true, false));
    EXPECT_FALSE(window.preparing());
    EXPECT_FALSE(panel->IsLoading());
    EXPECT_EQ(2, window.view()->GetPageCount());
    EXPECT_FALSE(panel->CanGoBack());
    EXPECT_FALSE(window.backEnabled());

    struct Step {
        std::string name;
        int link;            // -1: Back
        std::string path;    // the document shown afterwards
        int pages;
        std::vector<std::string> history;
        std::string error;   // in the info bar
    };
    const std::string a = "CONTENT/docs/a.pdf", b = "CONTENT/b.pdf";
    const std::vector<Step> steps = {
        {"up a folder", 0, b, 3, {a, b}, ""},
        {"a launched PDF, down a folder", 0, a, 2, {a, b, a}, ""},
        {"a file that is missing", 2, a, 2, {a, b, a}, "Error opening CONTENT/docs/gone.pdf:\nFile not found"},
        {"above the top of the package", 3, a, 2, {a, b, a}, "Error opening ../outside.pdf:\nFile not found"},
        {"back", -1, b, 3, {a, b}, ""},
        {"back to the first", -1, a, 2, {a}, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        LogCapture log;
        if (step.link < 0) {
            panel->GoBack();
        } else {
            window.clickLink(step.link);
        }
        // The view raises go-tos after the click has returned.
        ASSERT_TRUE(pumpUntil([&] { return panel->GetHistory() == step.history && !panel->IsLoading(); }));
        pumpEvents();
        EXPECT_EQ(step.path, panel->GetCurrentPath());
        EXPECT_EQ(step.pages, window.view()->GetPageCount());
        EXPECT_EQ(step.history.size() > 1, panel->CanGoBack());
        EXPECT_EQ(step.history.size() > 1, window.backEnabled());
        EXPECT_EQ(step.error, infoBarText(panel->GetInfoBar()));
        if (!step.error.empty()) {
            EXPECT_TRUE(log.contains(wxLOG_Error, step.error));
        }
    }
    // Back with one document does nothing.
    panel->GoBack();
    EXPECT_EQ(a, panel->GetCurrentPath());

    // A launch of a file that is no PDF opens nothing: the document's
    // folder is inside the package, not in the working directory.
    window.clickLink(1);
    pumpEvents();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ("File not found: notes.txt", infoBarText(panel->GetInfoBar()));

    // From the top of the package, a relative name stays at the top.
    panel->ClearHistory();
    ASSERT_TRUE(panel->OpenDocument(package.data.get(), "top.pdf", true, false));
    window.clickLink(0);
    ASSERT_TRUE(pumpUntil([&] { return panel->GetCurrentPath() == "c.pdf"; }));
    EXPECT_EQ(4, window.view()->GetPageCount());
    EXPECT_EQ((std::vector<std::string>{"top.pdf", "c.pdf"}), panel->GetHistory());
}

TEST_F(VPPDFReaderPanelTest, QuitInAnyCaseClosesTheWindowWhichMayRefuseOtherNamedActionsReachTheView) {
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/index.pdf", linkedPdf("Quit", 3,
                                                      {"<< /S /Named /N /quit >>", "<< /S /Named /N /NextPage >>",
                                                       "<< /S /Named /N /QUIT >>"})});
    LocalPackage package(dir.file("Quit.vellpackage"), entries);
    ReaderWindow window;
    ASSERT_TRUE(window.panel->OpenDocument(package.data.get(), "CONTENT/index.pdf", true, false));
    window.view()->GoToPage(0);

    window.vetoClose = true;
    window.clickLink(0);
    ASSERT_TRUE(pumpUntil([&] { return window.closeRequests == 1; }));
    ASSERT_NE(nullptr, window.frame);
    EXPECT_EQ(3, window.view()->GetPageCount());

    window.clickLink(1);
    ASSERT_TRUE(pumpUntil([&] { return window.view()->GetMostVisiblePage() == 1; }));
    EXPECT_EQ(1, window.closeRequests);

    window.view()->GoToPage(0);
    window.vetoClose = false;
    window.clickLink(2);
    ASSERT_TRUE(pumpUntil([&] { return window.frame == nullptr; }));
    EXPECT_EQ(2, window.closeRequests);
}

TEST_F(VPPDFReaderPanelTest, MissingEntriesAndUnreadablePackagesAreErrorsOfThePanelAndBackStaysAsSet) {
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/one.pdf", linkedPdf("One", 1, {})});
    entries.push_back({"CONTENT/two.pdf", linkedPdf("Two", 2, {})});
    entries.push_back({"CONTENT/broken.pdf", "%PDF-1.7\nnothing of a document"});
    LocalPackage package(dir.file("Errors.vellpackage"), entries);
    ReaderWindow window;
    VPPDFReaderPanel* panel = window.panel;

    // The keep-back flag of the first document keeps Back on with one
    // document in the history, also for later documents.
    ASSERT_TRUE(panel->OpenDocument(package.data.get(), "CONTENT/one.pdf", true, true));
    EXPECT_TRUE(window.backEnabled());
    EXPECT_FALSE(panel->CanGoBack());
    panel->ClearHistory();
    ASSERT_TRUE(panel->OpenDocument(package.data.get(), "CONTENT/two.pdf", true, false));
    EXPECT_TRUE(window.backEnabled());

    {
        LogCapture log;
        EXPECT_FALSE(panel->OpenDocument(package.data.get(), "CONTENT/none.pdf", true, false));
        EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening CONTENT/none.pdf:\nFile not found"));
        EXPECT_EQ(0, window.view()->GetPageCount());
        EXPECT_EQ(std::vector<std::string>{"CONTENT/two.pdf"}, panel->GetHistory());
        EXPECT_TRUE(window.backEnabled());
        EXPECT_EQ("Error opening CONTENT/none.pdf:\nFile not found", infoBarText(panel->GetInfoBar()));
    }
    {
        // An entry that is no document: the view says so, and the open fails.
        LogCapture log;
        EXPECT_FALSE(panel->OpenDocument(package.data.get(), "CONTENT/broken.pdf", true, false));
        EXPECT_TRUE(log.contains(wxLOG_Error, "PDF Error"));
        EXPECT_EQ(0, window.view()->GetPageCount());
    }
    {
        // The package's file is gone: an error in the panel, not an
        // exception for the caller.
        std::remove(dir.file("Errors.vellpackage").c_str());
        LogCapture log;
        bool result = true;
        EXPECT_NO_THROW(result = panel->OpenDocument(package.data.get(), "CONTENT/one.pdf", true, false));
        EXPECT_FALSE(result);
        EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening CONTENT/one.pdf:\n"));
        EXPECT_EQ(0u, infoBarText(panel->GetInfoBar()).find("Error opening CONTENT/one.pdf:\n"));
        EXPECT_EQ(0, window.view()->GetPageCount());
    }
}

// The view seeks in its document, which a deflated entry cannot: such an
// entry is read into memory, at once for a complete package.
TEST_F(VPPDFReaderPanelTest, ADeflatedEntryOpensAsAStoredOneDoes) {
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/packed.pdf", linkedPdf("Packed", 3, {remote("other.pdf")})});
    entries.push_back({"CONTENT/other.pdf", linkedPdf("Other", 2, {})});
    LocalPackage package(dir.file("Deflated.vellpackage"), entries, true);
    ASSERT_NE(std::string::npos, runShell("unzip -v " + shellQuote(dir.file("Deflated.vellpackage"))).output.find("Defl"));
    ReaderWindow window;
    ASSERT_TRUE(window.panel->OpenDocument(package.data.get(), "CONTENT/packed.pdf", true, false));
    EXPECT_EQ(3, window.view()->GetPageCount());
    window.clickLink(0);
    ASSERT_TRUE(pumpUntil([&] { return window.panel->GetCurrentPath() == "CONTENT/other.pdf"; }));
    EXPECT_EQ(2, window.view()->GetPageCount());
}

// nginx serving packages at 512 KiB/s: the download fetches the entry's
// chunks as the loader asks for them.
class DownloadingPackageTest : public VPPDFReaderPanelTest {
protected:
    void SetUp() override {
        VPPDFReaderPanelTest::SetUp();
        if (!NginxServer::available()) {
            GTEST_SKIP() << "nginx is not installed";
        }
        for (const char* folder : {"www/slow", "nginx", "work"}) {
            Poco::File(dir.file(folder)).createDirectories();
        }
        NginxServer::Options options;
        options.root = dir.file("www");
        options.serverConfig = "location /slow/ { limit_rate 512k; }\n";
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }
    void TearDown() override {
        nginx.reset();
        VPPDFReaderPanelTest::TearDown();
    }

    // The package at www/slow/<name>, its download started.
    YEX::ContentItem* startDownload(ActiveManager& library, const std::string& name, const Entries& entries) {
        pythonZip(dir.file("work"), dir.file("www/slow/" + name), entries, false);
        YEX::ContentItem* item =
            library.manager.requestItemForURL(YEX::URI(nginx->url("/slow/" + name)), "", "", false, true);
        EXPECT_NE(nullptr, item);
        if (item != nullptr) {
            item->startDownload();
        }
        return item;
    }

    std::unique_ptr<NginxServer> nginx;
};

TEST_F(DownloadingPackageTest, AnEntryStillDownloadingShowsPreparingWithRisingPercentagesThenTheDocument) {
    ActiveManager library;
    Entries entries = packageFrame();
    // The download reaches the document only when the loader asks for it.
    entries.push_back({"CONTENT/first.bin", std::string(1024 * 1024, 'f')});
    entries.push_back({"CONTENT/index.pdf", linkedPdf("Slow", 2, {}, 2 * 1024 * 1024)});
    YEX::ContentItem* item = startDownload(library, "Slow.vellpackage", entries);
    ASSERT_NE(nullptr, item);
    YEX::ContentItemData data(item, YEX::ContentItemData::ACCESS_PLAY);
    ReaderWindow window;

    ASSERT_TRUE(window.panel->OpenDocument(&data, "CONTENT/index.pdf", true, false));
    EXPECT_TRUE(window.panel->IsLoading());
    EXPECT_TRUE(window.preparing());
    EXPECT_EQ("Preparing...", window.panel->GetActivityPanel()->GetText().utf8_string());
    EXPECT_EQ(0, window.view()->GetPageCount());

    std::vector<int> percents;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::string text = window.panel->GetActivityPanel()->GetText().utf8_string();
            int percent = 0;
            if (window.preparing() && std::sscanf(text.c_str(), "Preparing %d%%...", &percent) == 1 &&
                (percents.empty() || percents.back() != percent)) {
                percents.push_back(percent);
            }
            return window.view()->GetPageCount() > 0;
        }));
    EXPECT_FALSE(window.preparing());
    EXPECT_FALSE(window.panel->IsLoading());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(2, window.view()->GetPageCount());
    // The document spans several chunks of the download: several steps,
    // rising, none of them 0.
    ASSERT_GE(percents.size(), 2u) << ::testing::PrintToString(percents);
    for (std::size_t i = 0; i < percents.size(); ++i) {
        EXPECT_GT(percents[i], i == 0 ? 0 : percents[i - 1]);
        EXPECT_LE(percents[i], 100);
    }
}

// A deflated entry cannot seek: the loader reads it whole into memory,
// showing "Preparing..." without percentages, and the view gets the copy.
TEST_F(DownloadingPackageTest, ADeflatedEntryStillDownloadingIsReadIntoMemoryThenShown) {
    ActiveManager library;
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/first.bin", randomBytes(1024 * 1024, 5)});
    entries.push_back({"CONTENT/index.pdf", linkedPdf("Packed", 2, {}, 1024 * 1024, true)});
    pythonZip(dir.file("work"), dir.file("www/slow/Packed.vellpackage"), entries, true);
    YEX::ContentItem* item =
        library.manager.requestItemForURL(YEX::URI(nginx->url("/slow/Packed.vellpackage")), "", "", false, true);
    ASSERT_NE(nullptr, item);
    item->startDownload();
    YEX::ContentItemData data(item, YEX::ContentItemData::ACCESS_PLAY);
    ReaderWindow window;

    ASSERT_TRUE(window.panel->OpenDocument(&data, "CONTENT/index.pdf", true, false));
    EXPECT_TRUE(window.preparing());
    std::vector<std::string> texts;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::string text = window.panel->GetActivityPanel()->GetText().utf8_string();
            if (window.preparing() && (texts.empty() || texts.back() != text)) {
                texts.push_back(text);
            }
            return window.view()->GetPageCount() > 0;
        }));
    EXPECT_EQ(std::vector<std::string>{"Preparing..."}, texts);
    EXPECT_FALSE(window.preparing());
    EXPECT_EQ(2, window.view()->GetPageCount());
}

TEST_F(DownloadingPackageTest, AReadWaitingOnASuspendedDownloadEndsForAnotherDocumentAndWhenThePanelCloses) {
    ActiveManager library;
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/small.pdf", linkedPdf("Small", 3, {})});
    entries.push_back({"CONTENT/big.pdf", linkedPdf("Big", 1, {}, 3 * 1024 * 1024)});
    YEX::ContentItem* item = startDownload(library, "Big.vellpackage", entries);
    ASSERT_NE(nullptr, item);
    YEX::ContentItemData data(item, YEX::ContentItemData::ACCESS_PLAY);
    std::unique_ptr<ReaderWindow> window(new ReaderWindow);
    ASSERT_TRUE(pumpUntil([&] { return item->getDownload() != nullptr; }));
    YEX::Download* download = item->getDownload();
    WaitWatch watch(*download);

    // Held in a read for data that a suspended download never brings.
    auto waitOnBig = [&] {
        watch.reset();
        ASSERT_TRUE(window->panel->OpenDocument(&data, "CONTENT/big.pdf", true, false));
        EXPECT_TRUE(window->preparing());
        download->suspend(true);
        ASSERT_TRUE(pumpUntil([&] {
            return download->status() == YEX::Download::STATUS_SUSPENDED && watch.waiting();
        }));
    };
    waitOnBig();

    // Another document stops the load: its read ends, and nothing of it
    // comes afterwards.
    download->resume();
    ASSERT_TRUE(pumpUntil([&] { return download->status() == YEX::Download::STATUS_DOWNLOADING; }));
    ASSERT_TRUE(window->panel->OpenDocument(&data, "CONTENT/small.pdf", true, false));
    // The first chunk holds the small document; it may still be arriving.
    ASSERT_TRUE(pumpUntil([&] { return window->view()->GetPageCount() == 3; }));
    pumpEvents();
    EXPECT_FALSE(window->preparing());
    EXPECT_EQ("CONTENT/small.pdf", window->panel->GetCurrentPath());
    EXPECT_EQ(3, window->view()->GetPageCount());

    // Closing the window while the loader waits ends the wait, which the
    // download's data did not: it is still missing.
    waitOnBig();
    window.reset();
    EXPECT_EQ(YEX::Download::STATUS_SUSPENDED, download->status());
    Poco::FileInputStream source(dir.file("www/slow/Big.vellpackage"));
    const YEX::ZipArchive archive(source);
    const YEX::ZipArchiveFile* big = archive.findFile("CONTENT/big.pdf");
    ASSERT_NE(nullptr, big);
    EXPECT_FALSE(download->isRangeFilled(big->localHeaderOffset, big->compressedSize + 100))
        << "the data came, not the stop";
}

namespace {

// Every widget below the widget, internal children included.
void collectWidgets(GtkWidget* widget, std::vector<GtkWidget*>& found) {
    found.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer all) { collectWidgets(child, *static_cast<std::vector<GtkWidget*>*>(all)); },
            &found);
    }
}

// Works the toolkit's print dialog as a user would once it is up: picks
// its first printer ("Print to File", the only one without a print
// server) and presses Print once the dialog allows it. Runs on a timer,
// inside the dialog's own event loop.
class PrintDialogDriver : public wxTimer {
public:
    PrintDialogDriver() { Start(50); }
    bool printed() const { return _printed; }

    void Notify() override {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr && !_printed; w = w->next) {
            GtkWidget* window = GTK_WIDGET(w->data);
            if (std::string(G_OBJECT_TYPE_NAME(window)) != "GtkPrintUnixDialog" || !gtk_widget_get_visible(window)) {
                continue;
            }
            std::vector<GtkWidget*> widgets;
            collectWidgets(window, widgets);
            for (GtkWidget* widget : widgets) {
                GtkTreeModel* model = GTK_IS_TREE_VIEW(widget) ? gtk_tree_view_get_model(GTK_TREE_VIEW(widget)) : nullptr;
                if (model == nullptr || gtk_tree_model_iter_n_children(model, nullptr) == 0) {
                    continue;
                }
                GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(widget));
                if (gtk_tree_selection_count_selected_rows(selection) == 0) {
                    GtkTreePath* first = gtk_tree_path_new_first();
                    gtk_tree_view_set_cursor(GTK_TREE_VIEW(widget), first, nullptr, FALSE);
                    gtk_tree_path_free(first);
                }
            }
            GtkWidget* print = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
            if (print != nullptr && gtk_widget_is_sensitive(print)) {
                _printed = true;
                Stop();
                gtk_button_clicked(GTK_BUTTON(print));
            }
        }
        g_list_free(windows);
    }

private:
    bool _printed = false;
};

// A page of 612 x 792 points with a black band across its top, and one
// with a band across its bottom.
std::string bandedPdf() {
    PdfWriter w;
    return w.write(addPages(w, {"0 0 612 792", "0 0 612 792"},
                            {"0 g 0 692 612 100 re f", "0 g 0 0 612 100 re f"}));
}

} // namespace

TEST_F(VPPDFReaderPanelTest, ThePrintToolPrintsTheDocumentThroughTheToolkitsPrintDialogToAFile) {
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/banded.pdf", bandedPdf()});
    LocalPackage package(dir.file("Print.vellpackage"), entries);
    ReaderWindow window;
    ASSERT_TRUE(window.panel->OpenDocument(package.data.get(), "CONTENT/banded.pdf", true, false));
    ASSERT_TRUE(window.toolBar->GetToolEnabled(wxID_PRINT));

    // The file printer writes "output.pdf" into the working directory when
    // the user has no documents folder.
    const std::string folder = dir.file("printed");
    Poco::File(folder).createDirectories();
    char previous[4096];
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
    ASSERT_EQ(0, ::chdir(folder.c_str()));
    PrintDialogDriver driver;
    wxCommandEvent click(wxEVT_MENU, wxID_PRINT);
    click.SetEventObject(window.toolBar);
    window.toolBar->GetEventHandler()->ProcessEvent(click);
    const std::string output = folder + "/output.pdf";
    const bool written = pumpUntil([&] { return driver.printed() && Poco::File(output).exists() &&
                                                runShell("pdfinfo " + shellQuote(output)).exitCode == 0; });
    ASSERT_EQ(0, ::chdir(previous));
    ASSERT_TRUE(written) << "printed " << driver.printed();

    EXPECT_NE(std::string::npos, peer("pdfinfo " + shellQuote(output)).find("Pages:           2"));
    // The pages print as pictures: pdftoppm renders them, and the mean
    // grey of the top and the bottom fifth of each sheet (0 black, 255
    // white) shows the band at the top of the first, the bottom of the second.
    const CommandResult shades = runPython(dir.path(),
                                           "import subprocess, sys\n"
                                           "for page in (1, 2):\n"
                                           "    pgm = subprocess.run(['pdftoppm', '-r', '20', '-gray', '-f', str(page),\n"
                                           "                          '-l', str(page), sys.argv[1]],\n"
                                           "                         capture_output=True, check=True).stdout\n"
                                           "    fields = pgm.split(maxsplit=4)\n"
                                           "    w, h, data = int(fields[1]), int(fields[2]), fields[4]\n"
                                           "    rows = [data[r * w:(r + 1) * w] for r in range(h)]\n"
                                           "    part = h // 5\n"
                                           "    mean = lambda rs: sum(sum(r) for r in rs) // (len(rs) * w)\n"
                                           "    print(mean(rows[:part]), mean(rows[-part:]))\n",
                                           {output});
    ASSERT_EQ(0, shades.exitCode) << shades.output;
    std::istringstream in(shades.output);
    int firstTop = 0, firstBottom = 0, secondTop = 0, secondBottom = 0;
    in >> firstTop >> firstBottom >> secondTop >> secondBottom;
    EXPECT_LT(firstTop, 200) << shades.output;
    EXPECT_GT(firstBottom, 250) << shades.output;
    EXPECT_GT(secondTop, 250) << shades.output;
    EXPECT_LT(secondBottom, 200) << shades.output;
}

TEST_F(VPPDFReaderPanelTest, AFeatureTheViewCannotShowIsNamedInTheInfoBarUntilTheNextDocument) {
    // qpdf adds a file attachment to a plain document.
    const std::string plain = dir.file("plain.pdf"), attached = dir.file("attached.pdf");
    writeFile(plain, linkedPdf("Plain", 1, {}));
    writeFile(dir.file("note.txt"), "attached note");
    peer("qpdf " + shellQuote(plain) + " --add-attachment " + shellQuote(dir.file("note.txt")) + " -- " +
         shellQuote(attached));
    Entries entries = packageFrame();
    entries.push_back({"CONTENT/attached.pdf", readFile(attached)});
    entries.push_back({"CONTENT/plain.pdf", readFile(plain)});
    LocalPackage package(dir.file("Features.vellpackage"), entries);
    ReaderWindow window;

    ASSERT_TRUE(window.panel->OpenDocument(package.data.get(), "CONTENT/attached.pdf", true, false));
    EXPECT_EQ("Unsupported PDF feature: Attachment", infoBarText(window.panel->GetInfoBar()));
    EXPECT_EQ(1, window.view()->GetPageCount());
    ASSERT_TRUE(window.panel->OpenDocument(package.data.get(), "CONTENT/plain.pdf", true, false));
    EXPECT_EQ("", infoBarText(window.panel->GetInfoBar()));
}
