// The document panel in a frame with a tool bar, in the headless X server:
// tool states per view event, the configuration file after each tool, one
// handler per tool after re-attaching, the bookmarks page and navigation
// pane per document, the page and zoom fields, find, and the links a
// document may follow, and the print tool.
#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewActivityPanel.h"
#include "pdfview/control/PDFViewDocumentPanel.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/artprov.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/infobar.h>
#include <wx/notebook.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace QeraTest;

namespace {

// Drives a document panel inside a real frame and compares what its tool bar, fields, notebook and
// configuration file show afterwards. The fixture installs a configuration file in a temporary
// folder before it builds the panel, and its message and open handlers record calls instead of
// showing dialogs or starting programs. A test usually attaches the tool bar, loads a PDF built in
// memory, and then sends hand-made tool, text or view events that are processed before the call
// returns. Changes that arrive through the event loop, such as the page number, are waited for
// with pumpUntil.
std::string pagesDocument(int pages)
{
    PdfWriter w;
    std::vector<std::string> contents(size_t(pages), "BT /F1 18 Tf 72 700 Td (hello) Tj ET");
    return w.write(addPages(w, std::vector<std::string>(size_t(pages), "0 0 612 792"), contents));
}

class PDFViewDocumentPanelTest : public ::testing::Test {
protected:
    // Runs in a fixed order: the configuration must be current before the panel exists, so that
    // the settings go to the temporary file and not to the user's own. If showing the frame fails,
    // view stays null and the test body is skipped, but TearDown still runs.
    void SetUp() override
    {
        configPath = dir.file("settings.ini");
        // Set hands back the configuration it replaces, and the caller owns that one; it is kept
        // here to be put back later.
        previousConfig = wxConfigBase::Set(new wxFileConfig("qera", "", wxString::FromUTF8(configPath), "",
                                                            wxCONFIG_USE_LOCAL_FILE));
        frame = new wxFrame(nullptr, wxID_ANY, "panel", wxDefaultPosition, wxSize(1000, 700));
        toolBar = frame->CreateToolBar();
        // The name passed here is deliberately not the one the panel ends up with; the first test
        // checks that the panel keeps its own, which is also the group name in the configuration
        // file.
        panel = new wxPDFViewDocumentPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                           "another name");
        // answer is read when the question is asked, so a test can change it between cases without
        // setting a new handler.
        panel->SetMessageHandler([this](const wxString& message, const wxString&, long style) {
            messages.push_back(message.utf8_string());
            return answer;
        });
        // The prefix records which way the panel wanted the target opened, so a link passed on as
        // a file, or the reverse, fails the comparison.
        panel->SetOpenHandler([this](const wxString& target, bool url) {
            opened.push_back((url ? "url " : "file ") + target.utf8_string());
            return true;
        });
        ASSERT_TRUE(showAndWait(frame));
        view = panel->GetPDFView();
    }
    // Destroy only schedules the deletion of a top-level window, so events are pumped to let the
    // frame and panel go while the test configuration is still current. The second Set returns
    // that configuration, which is then deleted.
    void TearDown() override
    {
        frame->Destroy();
        pumpEvents();
        delete wxConfigBase::Set(previousConfig);
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
    bool load(const std::string& bytes, const std::string& name = "doc.pdf")
    {
        return panel->LoadFile(wxString::FromUTF8(write(name, bytes)));
    }
    // Imitates a click. The tool bar must already hold the id, since the result of FindById is
    // used unchecked.
    void tool(int id, bool checked = false)
    {
        // A real click flips a toggle tool before its event is sent, while ToggleTool sends no
        // event, so both halves are done by hand.
        if (toolBar->FindById(id)->CanBeToggled())
            toolBar->ToggleTool(id, checked);
        wxCommandEvent click(wxEVT_MENU, id);
        click.SetEventObject(toolBar);
        click.SetInt(checked);
        toolBar->GetEventHandler()->ProcessEvent(click);
    }
    // wxFileConfig keeps changes in memory until flushed; without the flush the file could still
    // hold the earlier values.
    std::string settings()
    {
        wxConfigBase::Get()->Flush();
        return readFile(configPath);
    }
    // Stands in for the view raising the event itself, so links and activity can be tested without
    // clicking in a document. A command event also travels up to the parent windows, which is how
    // the panel can receive it.
    void viewEvent(wxEventType type, const std::string& text)
    {
        wxCommandEvent event(type, 0);
        event.SetEventObject(view);
        event.SetString(wxString::FromUTF8(text));
        view->GetEventHandler()->ProcessEvent(event);
    }
    bool enabled(int id) const { return toolBar->GetToolEnabled(id); }

    TempDir dir;
    std::string configPath;
    wxConfigBase* previousConfig = nullptr;
    wxFrame* frame = nullptr;
    wxToolBar* toolBar = nullptr;
    wxPDFViewDocumentPanel* panel = nullptr;
    wxPDFView* view = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> opened;
    // What the message handler replies; wxYES agrees to whatever is asked.
    int answer = wxYES;
};

} // namespace

TEST_F(PDFViewDocumentPanelTest, ToolStatesFollowTheViewsEvents)
{
    EXPECT_EQ(panel->GetName(), "wxPDFView Document Panel");
    panel->SetToolBar(toolBar);
    for (int id : {int(wxID_FORWARD), int(wxID_BACKWARD), int(wxID_PRINT), 1600, 1601, 1602, 1608, 1609})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(panel->GetPageField()->IsEnabled());

    ASSERT_TRUE(load(pagesDocument(3)));
    pumpUntil([&] { return panel->GetPageField()->GetValue() == "1"; });
    // One snapshot of the tool bar, used for both seen and expected rows. The back, forward and
    // zoom members say whether a tool is enabled; fit and width say whether a toggle is pressed.
    struct State {
        const char* after;
        std::string page;
        bool back, forward, zoomIn, zoomOut, fit, width;
    };
    std::vector<State> seen;
    // Takes all values at one moment. The zoom steps below record without pumping events, so those
    // tools must be up to date when the view's setter returns.
    auto record = [&](const char* after) {
        seen.push_back({after, panel->GetPageField()->GetValue().utf8_string(), enabled(wxID_BACKWARD),
                        enabled(wxID_FORWARD), enabled(1600), enabled(1601), toolBar->GetToolState(1603),
                        toolBar->GetToolState(1604)});
    };
    record("ready");
    EXPECT_EQ(panel->GetPageCountLabel()->GetLabel(), "3");
    EXPECT_TRUE(enabled(wxID_PRINT));
    EXPECT_TRUE(enabled(1602));
    EXPECT_TRUE(panel->GetSearchField()->IsEnabled());

    // The view counts pages from 0 and the field from 1, so GoToPage(1) makes the field read 2.
    view->GoToPage(1);
    pumpUntil([&] { return panel->GetPageField()->GetValue() == "2"; });
    record("page 2");
    view->GoToPage(2);
    pumpUntil([&] { return panel->GetPageField()->GetValue() == "3"; });
    record("page 3");
    view->SetZoom(view->GetMaxZoom());
    record("max zoom");
    view->SetZoom(view->GetMinZoom());
    record("min zoom");
    view->SetZoomType(wxPDFVIEW_ZOOM_TYPE_PAGE_WIDTH);
    record("page width");

    // The rows follow the order of the record calls. Back is off only on the first page, forward
    // only on the last, and each zoom tool only at its own limit.
    const State expected[] = {
        {"ready", "1", false, true, true, true, true, false},      // the default zoom type fits the page
        {"page 2", "2", true, true, true, true, true, false},
        {"page 3", "3", true, false, true, true, true, false},
        {"max zoom", "3", true, false, false, true, false, false}, // a zoom of its own is free
        {"min zoom", "3", true, false, true, false, false, false},
        {"page width", "3", true, false, true, true, false, true},
    };
    // Stops here on a mismatch, because the loop indexes expected by the position in seen.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        const State& s = seen[i];
        const State& e = expected[i];
        EXPECT_EQ(s.page, e.page) << e.after;
        EXPECT_EQ(s.back, e.back) << e.after;
        EXPECT_EQ(s.forward, e.forward) << e.after;
        EXPECT_EQ(s.zoomIn, e.zoomIn) << e.after;
        EXPECT_EQ(s.zoomOut, e.zoomOut) << e.after;
        EXPECT_EQ(s.fit, e.fit) << e.after;
        EXPECT_EQ(s.width, e.width) << e.after;
    }
    EXPECT_EQ(panel->GetZoomField()->GetValue(), wxString::Format("%.1f%%", view->GetZoom() * 100));

    // A one-page document disables both page tools.
    ASSERT_TRUE(load(pagesDocument(1)));
    // The field and the tools need not change in the same step, so the wait covers both.
    pumpUntil([&] { return panel->GetPageField()->GetValue() == "1" && !enabled(wxID_FORWARD); });
    EXPECT_FALSE(enabled(wxID_BACKWARD));
    EXPECT_FALSE(enabled(wxID_FORWARD));
}

TEST_F(PDFViewDocumentPanelTest, EachToolWritesItsSettingAndTheNextDocumentReadsIt)
{
    panel->SetToolBar(toolBar);
    ASSERT_TRUE(load(pagesDocument(3)));
    struct Case {
        int id;
        bool checked;
        const char* line; // in the configuration file afterwards
    };
    // Rows that write the same key follow each other with different values, so a line left by an
    // earlier row cannot satisfy a later one: ZoomType2 goes 2, 1, 2 and DisplayFlags 1, 3, 0.
    const Case cases[] = {
        {1604, true, "ZoomType2=2"},     {1603, true, "ZoomType2=1"},      {1606, true, "DisplayFlags=1"},
        {1607, true, "DisplayFlags=3"},  {1602, true, "ShowNavigation=1"}, {1602, false, "ShowNavigation=0"},
        {1605, true, "DisplayFlags=0"},  {1604, false, "ZoomType2=2"}, // the tool's check does not matter
    };
    for (const Case& c : cases) {
        tool(c.id, c.checked);
        const std::string file = settings();
        // The file's format escapes the spaces of the group's name.
        EXPECT_NE(file.find("[wxPDFView\\ Document\\ Panel]"), std::string::npos) << file;
        EXPECT_NE(file.find(c.line), std::string::npos) << c.id << "\n" << file;
    }
    EXPECT_FALSE(panel->IsNavigationPaneShown());

    // Stores DisplayFlags=3 and ShowNavigation=1; the page width zoom expected below is still the
    // one the last row of the loop stored. The next document has no bookmarks, so its pane can
    // only be open because of the stored choice.
    tool(1607, true);
    tool(1602, true);
    ASSERT_TRUE(load(pagesDocument(2), "other.pdf"));
    EXPECT_EQ(view->GetDisplayFlags(), wxPDFVIEW_DISPLAY_TWO_PAGES | wxPDFVIEW_DISPLAY_COVER_PAGE);
    EXPECT_EQ(view->GetZoomType(), wxPDFVIEW_ZOOM_TYPE_PAGE_WIDTH);
    EXPECT_TRUE(toolBar->GetToolState(1607));
    EXPECT_TRUE(panel->IsNavigationPaneShown());
    EXPECT_TRUE(toolBar->GetToolState(1602));
}

TEST_F(PDFViewDocumentPanelTest, ReattachingLeavesOneHandlerPerToolAfterTheOwnersTools)
{
    toolBar->AddTool(5122, "Back", wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR));
    panel->SetToolBar(toolBar);
    // The owner's tool, a separator, then the document tools.
    ASSERT_GT(toolBar->GetToolsCount(), 3u);
    EXPECT_EQ(toolBar->GetToolByPos(0)->GetId(), 5122);
    EXPECT_TRUE(toolBar->GetToolByPos(1)->IsSeparator());
    EXPECT_EQ(toolBar->GetToolByPos(2)->GetId(), 1602);
    const size_t count = toolBar->GetToolsCount();

    panel->SetToolBar(nullptr);
    EXPECT_EQ(panel->GetPageField(), nullptr);
    panel->SetToolBar(toolBar);
    // The tools of the first attachment stay: the owner removes them.
    EXPECT_GT(toolBar->GetToolsCount(), count);

    ASSERT_TRUE(load(pagesDocument(3)));
    view->SetZoom(1.0);
    // One step takes 1.0 to 1.1. A handler left from the first attachment would take the step
    // twice and overshoot the tolerance, and likewise on the way back.
    tool(1600);
    EXPECT_NEAR(view->GetZoom(), 1.1, 1e-9);
    tool(1601);
    EXPECT_NEAR(view->GetZoom(), 1.0, 1e-9);
    pumpUntil([&] { return panel->GetPageField()->GetValue() == "1"; });
    // Three pages leave room for a doubled step to show: it would reach index 2 instead of 1.
    tool(wxID_FORWARD);
    pumpUntil([&] { return panel->GetPageField()->GetValue() == "2"; });
    EXPECT_EQ(view->GetMostVisiblePage(), 1);
}

TEST_F(PDFViewDocumentPanelTest, TheBookmarksPageAndNavigationPaneFollowTheDocument)
{
    panel->SetToolBar(toolBar);
    wxNotebook* notebook = panel->GetNotebook();
    ASSERT_TRUE(load(outlineDocument()));
    EXPECT_EQ(notebook->FindPage(panel->GetBookmarksPage()), 0);
    EXPECT_TRUE(panel->IsNavigationPaneShown());
    EXPECT_TRUE(toolBar->GetToolState(1602));

    ASSERT_TRUE(load(pagesDocument(2)));
    EXPECT_EQ(notebook->FindPage(panel->GetBookmarksPage()), wxNOT_FOUND);
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    EXPECT_FALSE(panel->IsNavigationPaneShown());

    // Selects the page that remained, so that inserting the bookmarks page at 0 must push the
    // selection to 1.
    notebook->SetSelection(0);
    ASSERT_TRUE(load(outlineDocument()));
    EXPECT_EQ(notebook->FindPage(panel->GetBookmarksPage()), 0);
    EXPECT_EQ(notebook->GetSelection(), 1); // brought back, not selected

    // A stored choice wins over the default.
    tool(1602, false);
    ASSERT_TRUE(load(outlineDocument()));
    EXPECT_FALSE(panel->IsNavigationPaneShown());
}

TEST_F(PDFViewDocumentPanelTest, PageAndZoomFields)
{
    panel->SetToolBar(toolBar);
    ASSERT_TRUE(load(pagesDocument(14)));
    view->SetZoom(0.5);
    struct PageCase {
        const char* text;
        int page; // most visible afterwards
    };
    // Text that is no valid page leaves the view at index 11, where "12" took it. The closing "2"
    // shows that the field still works after the bad entries.
    for (const PageCase& c : {PageCase{"12", 11}, PageCase{"0", 11}, PageCase{"-3", 11}, PageCase{"abc", 11},
                              PageCase{"2", 1}}) {
        // ChangeValue raises no text event, so only the Enter event below can move the view.
        panel->GetPageField()->ChangeValue(c.text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, panel->GetPageField()->GetId());
        enter.SetEventObject(panel->GetPageField());
        panel->GetPageField()->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(view->GetMostVisiblePage(), c.page) << c.text;
    }

    struct ZoomCase {
        const char* text;
        double zoom;
    };
    view->SetZoom(1.0);
    // "150%" and a bare "80" are both percentages, giving 1.5 and 0.8; "0" and "letters" leave 1.5
    // in place.
    for (const ZoomCase& c : {ZoomCase{"150%", 1.5}, ZoomCase{"0", 1.5}, ZoomCase{"letters", 1.5}, ZoomCase{"80", 0.8}}) {
        ::remove(configPath.c_str());
        // Emptied for each case, so the ZoomType2=0 found below was written by this entry. Even a
        // rejected text stores it.
        wxConfigBase::Get()->DeleteAll();
        panel->GetZoomField()->ChangeValue(c.text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, panel->GetZoomField()->GetId());
        enter.SetEventObject(panel->GetZoomField());
        panel->GetZoomField()->GetEventHandler()->ProcessEvent(enter);
        EXPECT_NEAR(view->GetZoom(), c.zoom, 1e-9) << c.text;
        EXPECT_NE(settings().find("ZoomType2=0"), std::string::npos) << c.text;
    }
    view->SetZoom(1.0);
    // SetSelection sends no event either, so the choice is announced by hand with the same index.
    panel->GetZoomField()->SetSelection(2);
    wxCommandEvent chosen(wxEVT_COMBOBOX, panel->GetZoomField()->GetId());
    chosen.SetEventObject(panel->GetZoomField());
    chosen.SetInt(2);
    panel->GetZoomField()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_NEAR(view->GetZoom(), 1.5, 1e-9);
    EXPECT_EQ(panel->GetZoomField()->GetValue(), "150.0%");
}

TEST_F(PDFViewDocumentPanelTest, FindToolsAndTheNotFoundWarning)
{
    panel->SetToolBar(toolBar);
    ASSERT_TRUE(load(pagesDocument(2)));
    EXPECT_FALSE(enabled(1608));
    panel->GetSearchField()->SetValue("hello"); // raises the text event
    EXPECT_TRUE(enabled(1608));
    EXPECT_TRUE(enabled(1609));
    tool(1608);
    EXPECT_TRUE(messages.empty());
    panel->Find("absent", true);
    EXPECT_EQ(messages, (std::vector<std::string>{"Text not found"}));
    // An empty search is not reported as a failure: the message count stays at 1 and the find
    // tools go off again.
    panel->Find("", true);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(enabled(1608));
}

TEST_F(PDFViewDocumentPanelTest, OnlyWebLinksAndAgreedFilesBesideTheDocumentOpen)
{
    ASSERT_TRUE(load(pagesDocument(1)));
    write("notes.txt", "notes");
    write("passwd", "not the system's");
    write("install.sh", "#!/bin/sh\n");
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // \x7f escape.
    write("tool", "\x7f" "ELF");
    ::chmod(dir.file("tool").c_str(), 0755);

    struct Case {
        wxEventType type;
        std::string target;
        int answer;
        std::string opened; // empty: nothing
        bool asked;
    };
    const std::string folder = dir.file("");
    // Refused targets keep the answer wxYES and expect no question, which proves the panel turned
    // them down itself. Only notes.txt is tried with both answers.
    const Case cases[] = {
        {wxEVT_PDFVIEW_URL_CLICKED, "https://example.org/a", wxYES, "url https://example.org/a", false},
        {wxEVT_PDFVIEW_URL_CLICKED, "http://example.org/", wxYES, "url http://example.org/", false},
        {wxEVT_PDFVIEW_URL_CLICKED, "mailto:someone@example.org", wxYES, "url mailto:someone@example.org", false},
        {wxEVT_PDFVIEW_URL_CLICKED, "file:///etc/passwd", wxYES, "", false},
        {wxEVT_PDFVIEW_URL_CLICKED, "javascript:alert(1)", wxYES, "", false},
        {wxEVT_PDFVIEW_URL_CLICKED, "smb://host/share", wxYES, "", false},
        {wxEVT_PDFVIEW_LAUNCH, "notes.txt", wxYES, "file " + folder + "notes.txt", true},
        {wxEVT_PDFVIEW_LAUNCH, "notes.txt", wxNO, "", true},
        {wxEVT_PDFVIEW_LAUNCH, "/etc/passwd", wxYES, "file " + folder + "passwd", true}, // its folder is ignored
        {wxEVT_PDFVIEW_LAUNCH, "install.sh", wxYES, "", false},
        {wxEVT_PDFVIEW_LAUNCH, "tool", wxYES, "", false},
        {wxEVT_PDFVIEW_LAUNCH, "missing.txt", wxYES, "", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        messages.clear();
        answer = c.answer;
        viewEvent(c.type, c.target);
        EXPECT_EQ(opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
            << c.target;
        EXPECT_EQ(messages.size(), c.asked ? 1u : 0u) << c.target;
    }

    // A document read from a stream has no folder: the working directory's
    // files are not its own.
    char previous[4096];
    // The working directory belongs to the whole process, so it is restored before the results are
    // checked. Until then it is the folder that holds notes.txt, where a relative lookup would
    // succeed.
    ASSERT_TRUE(::getcwd(previous, sizeof previous));
    ASSERT_EQ(::chdir(dir.file("").c_str()), 0);
    auto* streamed = new wxPDFViewDocumentPanel(frame);
    // Agrees to everything, so any question asked would also show up as an opened file.
    streamed->SetMessageHandler([this](const wxString& message, const wxString&, long) {
        messages.push_back(message.utf8_string());
        return wxYES;
    });
    streamed->SetOpenHandler([this](const wxString& target, bool) {
        opened.push_back(target.utf8_string());
        return true;
    });
    opened.clear();
    messages.clear();
    wxCommandEvent launch(wxEVT_PDFVIEW_LAUNCH, 0);
    launch.SetString("notes.txt");
    streamed->GetPDFView()->GetEventHandler()->ProcessEvent(launch);
    // Nor does it go to a document of the working directory.
    write("other.pdf", pagesDocument(3));
    wxCommandEvent remoteGoto(wxEVT_PDFVIEW_REMOTE_GOTO, 0);
    remoteGoto.SetString("other.pdf");
    streamed->GetPDFView()->GetEventHandler()->ProcessEvent(remoteGoto);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(streamed->GetPDFView()->GetPageCount(), 0);
    // A document with a file goes to its neighbour.
    viewEvent(wxEVT_PDFVIEW_REMOTE_GOTO, "other.pdf");
    // The document loaded at the start has one page, so a count of 3 can only come from other.pdf.
    EXPECT_EQ(view->GetPageCount(), 3);
}

TEST_F(PDFViewDocumentPanelTest, TheActivityShowsNearTheLowerRightCorner)
{
    ASSERT_TRUE(load(pagesDocument(1)));
    wxWindow* activity = panel->GetActivityPanel();
    EXPECT_FALSE(activity->IsShown());
    viewEvent(wxEVT_PDFVIEW_ACTIVITY, "Searching A & B");
    EXPECT_TRUE(activity->IsShown());
    EXPECT_TRUE(wxIsBusy());
    const wxSize client = panel->GetClientSize(), size = activity->GetSize();
    // The margin is 32 on both sides: in a client area 900 wide, an activity 200 wide starts at
    // 900 - 200 - 32 = 668.
    EXPECT_EQ(activity->GetPosition(), wxPoint(client.x - size.x - 32, client.y - size.y - 32));
    // It follows the panel's size.
    frame->SetSize(wxSize(800, 600));
    // The new size comes back from the X server through the event loop, so the position is read
    // only after the client size has changed.
    pumpUntil([&] { return panel->GetClientSize() != client; });
    const wxSize smaller = panel->GetClientSize();
    EXPECT_EQ(activity->GetPosition(), wxPoint(smaller.x - size.x - 32, smaller.y - size.y - 32));
    // Each step of an activity updates its text; its end ends the busy cursor.
    viewEvent(wxEVT_PDFVIEW_ACTIVITY, "Searching page 2");
    viewEvent(wxEVT_PDFVIEW_ACTIVITY, "Searching page 3");
    EXPECT_TRUE(wxIsBusy());
    // Busy cursors nest, and wxIsBusy stays true until each begin has its end. Three texts were
    // sent but only one end, so a begin per text would leave two open here.
    viewEvent(wxEVT_PDFVIEW_ACTIVITY, "");
    EXPECT_FALSE(activity->IsShown());
    EXPECT_FALSE(wxIsBusy());
    while (wxIsBusy()) // leave none to the later cases
        wxEndBusyCursor();
}

TEST_F(PDFViewDocumentPanelTest, ThePrintToolPrintsThroughTheViewOnlyWithThePrintPermission)
{
    panel->SetToolBar(toolBar);
    std::vector<int> printed; // the last page each print offered
    // Takes the place of real printing. It holds a reference to the local vector, so it must not
    // be called after the test body ends.
    view->SetPrintHandler([&](wxPrintout* printout, const wxPrintDialogData& data) {
        EXPECT_NE(printout, nullptr);
        printed.push_back(data.GetToPage());
        return true;
    });
    ASSERT_TRUE(load(pagesDocument(2)));
    tool(wxID_PRINT);
    ASSERT_TRUE(pumpUntil([&] { return !printed.empty(); }));
    EXPECT_EQ(printed, std::vector<int>{2});

    // The command may still arrive (a shortcut) while the tool is disabled.
    write("plain.pdf", pagesDocument(2));
    // The empty user password lets the file load without a prompt, while printing is denied to
    // whoever opens it that way.
    peer("qpdf --encrypt '' owner 256 --print=none -- " + shellQuote(dir.file("plain.pdf")) + " " +
         shellQuote(dir.file("locked.pdf")));
    ASSERT_TRUE(panel->LoadFile(wxString::FromUTF8(dir.file("locked.pdf"))));
    LogCapture log;
    tool(wxID_PRINT);
    ASSERT_TRUE(pumpUntil([&] { return log.contains(wxLOG_Error, "Document could not be printed"); }));
    // Still the single entry from the first document: the refused print never reached the handler.
    EXPECT_EQ(printed.size(), 1u);
}
