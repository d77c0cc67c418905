// The PDF view control in a window of the headless X server: the events of
// loading, zooming and navigation in their order, the password prompt,
// link clicks, named actions, search against pdftotext -bbox and the page
// cache following the visible pages.
#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewBookmarks.h"
#include "pdfview/control/PDFViewImpl.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

using namespace QeraTest;

namespace {

// Sets the process's locale for a scope and puts back the one before, also
// when an assertion ends the test early.
class ScopedLocale {
public:
    // Called with null, setlocale merely reports the current locale. The answer is copied into a
    // string because a later setlocale call may overwrite its buffer, and the member is
    // initialised before the body switches the locale.
    explicit ScopedLocale(const char* locale) : _saved(std::setlocale(LC_ALL, nullptr)) {
        std::setlocale(LC_ALL, locale);
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, _saved.c_str()); }
    // A copy would restore the saved locale a second time, possibly over one set in between.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    const std::string _saved;
};

// A document of `pages` letter pages; page i shows texts[i] (if any) as one line.
std::string textDocument(int pages, const std::map<int, std::string>& texts, const std::string& page0Extra = "")
{
    PdfWriter w;
    std::vector<std::string> boxes(static_cast<size_t>(pages), "0 0 612 792");
    // Pages without an entry in texts keep an empty content stream.
    std::vector<std::string> contents(static_cast<size_t>(pages));
    // The keys index contents unchecked, so they must lie between 0 and pages - 1. The text goes
    // into a PDF literal string as it stands, so it must hold no unbalanced parenthesis and no
    // backslash.
    for (const auto& t : texts)
        contents[size_t(t.first)] = "BT /F1 18 Tf 72 700 Td (" + t.second + ") Tj ET";
    // The list of extras has a single entry, which lands in the dictionary of page 0; the other
    // pages get none.
    return w.write(addPages(w, boxes, contents, nullptr, {page0Extra}));
}

// Pages of 612 x 792 points whose open and close actions alert "open N" and
// "close N"; docScript runs when the document's scripts start.
std::string pageActionDocument(int pages, const std::string& docScript)
{
    PdfWriter w;
    std::vector<std::string> boxes(static_cast<size_t>(pages), "0 0 612 792"), extras;
    for (int i = 0; i < pages; ++i) {
        const std::string n = std::to_string(i);
        // /AA holds a page's additional actions, /O for opening and /C for closing. Every page has
        // its own pair of scripts, so an alert names both the page and the direction.
        extras.push_back("/AA << /O " + PdfWriter::ref(addScript(w, "app.alert('open " + n + "');")) + " /C " +
                         PdfWriter::ref(addScript(w, "app.alert('close " + n + "');")) + " >>");
    }
    const std::string names = "/Names << /JavaScript << /Names [(init) " + PdfWriter::ref(addScript(w, docScript)) +
                              "] >> >>";
    return w.write(addPages(w, boxes, std::vector<std::string>(size_t(pages)), nullptr, extras, names));
}

// The control with the rectangles it was asked to repaint.
class RecordingView : public wxPDFView {
public:
    using wxPDFView::wxPDFView;
    std::vector<wxRect> refreshed;
    // A null rectangle means the whole window and is recorded as the client area, so the size of
    // an entry tells a full repaint from a partial one. Refresh is virtual, so calls made by the
    // base class are recorded as well.
    void Refresh(bool erase = true, const wxRect* rect = nullptr) override
    {
        refreshed.push_back(rect ? *rect : wxRect(GetClientSize()));
        wxPDFView::Refresh(erase, rect);
    }
};

wxSharedPtr<std::istream> stream(const std::string& data)
{
    // The string stream keeps its own copy of the bytes, so data may be a temporary; the shared
    // pointer owns the stream.
    return wxSharedPtr<std::istream>(new std::istringstream(data));
}

// Turns what the view reports into text: events collects its command events and alerts its alert
// messages, both in order of arrival. Tests clear the lists between steps and compare them whole,
// which checks the order as well as the contents.
class PDFViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "pdfview", wxDefaultPosition, wxSize(800, 600));
        view = new RecordingView(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        ASSERT_TRUE(showAndWait(frame));
        // The frame's layout reaches the view through the event loop. Several tests derive zooms
        // and click positions from the client size, so it has to be settled before they start.
        pumpUntil([&] { return view->GetClientSize().y > 300; });
        const std::vector<std::pair<wxEventTypeTag<wxCommandEvent>, const char*>> types = {
            {wxEVT_PDFVIEW_DOCUMENT_READY, "READY"},     {wxEVT_PDFVIEW_DOCUMENT_CLOSED, "CLOSED"},
            {wxEVT_PDFVIEW_PAGE_CHANGED, "PAGE_CHANGED"}, {wxEVT_PDFVIEW_ZOOM_CHANGED, "ZOOM_CHANGED"},
            {wxEVT_PDFVIEW_ZOOM_TYPE_CHANGED, "TYPE_CHANGED"}, {wxEVT_PDFVIEW_URL_CLICKED, "URL"},
            {wxEVT_PDFVIEW_REMOTE_GOTO, "REMOTE"},       {wxEVT_PDFVIEW_LAUNCH, "LAUNCH"},
            {wxEVT_PDFVIEW_UNSUPPORTED_FEATURE, "UNSUPPORTED"}, {wxEVT_PDFVIEW_NAMED_ACTION, "NAMED"},
        };
        for (const auto& t : types) {
            // The handler outlives this loop, so it captures its own copy of the name.
            const std::string name = t.second;
            view->Bind(t.first, [this, name](wxCommandEvent& e) {
                std::string entry = name;
                if (name == "PAGE_CHANGED" || name == "UNSUPPORTED")
                    entry += "(" + std::to_string(e.GetInt()) + ")";
                if (!e.GetString().empty())
                    entry += ":" + e.GetString().utf8_string();
                events.push_back(entry);
                // A skipped event counts as not handled, which leaves the view's default action to
                // run. A named action is held back here when processNamed is set, and then counts
                // as handled.
                e.Skip(name != "NAMED" || !processNamed);
            });
        }
        // An alert is kept as message, buttons and icon, as in "Go on?|3|2", and is answered at
        // once with alertAnswer, so no dialog opens.
        view->SetAlertHandler([this](const wxString& message, const wxString&, int buttons, int icon) {
            alerts.push_back(message.utf8_string() + "|" + std::to_string(buttons) + "|" + std::to_string(icon));
            return alertAnswer;
        });
    }
    bool hasEvent(const std::string& name) const
    {
        return std::find(events.begin(), events.end(), name) != events.end();
    }
    void TearDown() override
    {
        // The bound handlers point to this fixture. Destroy defers the deletion, so the events are
        // pumped while the fixture still exists.
        frame->Destroy();
        pumpEvents();
    }
    void clickAt(const wxPoint& p)
    {
        // Sends the button's release alone, straight to the view's handlers and not through the X
        // server. The point is in client coordinates, and what the view does synchronously is done
        // when this returns.
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(p);
        up.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(up);
    }

    wxFrame* frame = nullptr;
    RecordingView* view = nullptr;
    std::vector<std::string> events;
    // Set by a test that wants to handle named actions itself instead of leaving them to the view.
    bool processNamed = false;
    std::vector<std::string> alerts;
    int alertAnswer = QeraPdf::PDF_ALERT_ANSWER_OK;
};

} // namespace

TEST_F(PDFViewTest, LoadAndZoomRaiseTheirEventsInOrder)
{
    ASSERT_TRUE(view->LoadStream(stream(textDocument(3, {}))));
    // CLOSED comes first even though no document was open before.
    EXPECT_EQ(events, (std::vector<std::string>{"CLOSED", "READY", "PAGE_CHANGED(0)"}));
    EXPECT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetMostVisiblePage(), 0);
    EXPECT_DOUBLE_EQ(view->GetMinZoom(), 0.1);
    EXPECT_DOUBLE_EQ(view->GetMaxZoom(), 10.0);

    events.clear();
    view->SetZoomType(wxPDFVIEW_ZOOM_TYPE_PAGE_WIDTH);
    const int cw = view->GetClientSize().x;
    // The fitting zoom leaves 6 units beside the page's 612, so a client width of 927 pixels would
    // give 927 / 618 = 1.5.
    EXPECT_DOUBLE_EQ(view->GetZoom(), double(cw) / (612 + 6)) << cw;
    EXPECT_EQ(events, (std::vector<std::string>{"ZOOM_CHANGED", "TYPE_CHANGED"}));

    events.clear();
    view->SetZoom(2.0);
    // Choosing a zoom by hand leaves the fitting type first and changes the zoom after that, so
    // the two events arrive in the opposite order to the ones above.
    EXPECT_EQ(events, (std::vector<std::string>{"TYPE_CHANGED", "ZOOM_CHANGED"}));
    EXPECT_EQ(view->GetZoomType(), wxPDFVIEW_ZOOM_TYPE_FREE);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 2.0);

    events.clear();
    // Values that are already in force change nothing and must raise no event, or a handler that
    // sets the zoom again could go round in circles.
    view->SetZoom(2.0);
    view->SetZoomType(wxPDFVIEW_ZOOM_TYPE_FREE);
    EXPECT_TRUE(events.empty());
    // Values outside the range are moved to its nearer end: 50 becomes 10 and, below, 0.05 becomes
    // 0.1.
    view->SetZoom(50.0);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 10.0);
    view->SetZoom(0.05);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 0.1);

    // A second document: the first one's close comes before anything of it.
    pumpEvents();
    events.clear();
    ASSERT_TRUE(view->LoadStream(stream(textDocument(1, {}))));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "CLOSED");
    view->CloseDocument();
    // Without a document the queries still answer: no pages, no visible page and a search that
    // fails with -1.
    EXPECT_EQ(view->GetPageCount(), 0);
    EXPECT_EQ(view->GetMostVisiblePage(), -1);
    EXPECT_EQ(view->Find("x", 0), -1);
}

TEST_F(PDFViewTest, FittingZoomAppliesAtLoadWithoutAResize)
{
    // The type is chosen while there is no page to fit. The load itself has to work out the zoom,
    // which is why ZOOM_CHANGED is expected before READY below.
    view->SetZoomType(wxPDFVIEW_ZOOM_TYPE_PAGE_FIT);
    events.clear();
    ASSERT_TRUE(view->LoadStream(stream(textDocument(2, {}))));
    const wxSize client = view->GetClientSize();
    // The width decides when the page and its 6 units do not fit at zoom 1; otherwise the height
    // does, with 16 units added to the 792. A client 800 wide and 404 high would give 404 / 808 =
    // 0.5.
    const double expected = 612 + 6 > client.x ? double(client.x) / (612 + 6) : double(client.y) / (16 + 792);
    EXPECT_DOUBLE_EQ(view->GetZoom(), expected);
    EXPECT_EQ(events, (std::vector<std::string>{"CLOSED", "ZOOM_CHANGED", "READY", "PAGE_CHANGED(0)"}));
}

TEST_F(PDFViewTest, FailedLoadsLogTheirErrorAndRaiseNoReady)
{
    LogCapture log;
    EXPECT_FALSE(view->LoadStream(stream("Dear reader, this is plain text.\n")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "PDF Error: File not in PDF format or corrupted."));
    // A null stream fails like unreadable data does, without a crash.
    EXPECT_FALSE(view->LoadStream(wxSharedPtr<std::istream>()));
    EXPECT_FALSE(view->LoadFile("/nonexistent/file.pdf"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "PDF Error: File not found or could not be opened."));
    EXPECT_EQ(std::count(events.begin(), events.end(), "READY"), 0);
    // Each of the three attempts closes the current document before it finds out that the new one
    // cannot be opened, so a failed load leaves the view empty.
    EXPECT_EQ(std::count(events.begin(), events.end(), "CLOSED"), 3);
    EXPECT_EQ(view->GetPageCount(), 0);
}

TEST_F(PDFViewTest, PasswordPromptShowsTheTriedPasswordAndIsRemembered)
{
    TempDir dir;
    writeFile(dir.file("plain.pdf"), textDocument(1, {}));
    // "secret" is needed to open the file, so a load without it, or with another password, has to
    // ask.
    peer("qpdf --encrypt secret owner 256 -- " + shellQuote(dir.file("plain.pdf")) + " " + shellQuote(dir.file("locked.pdf")));
    const std::string locked = readFile(dir.file("locked.pdf"));
    std::vector<wxString> shown;
    view->SetPasswordPrompt([&](const wxString& tried, wxString& entered) {
        shown.push_back(tried);
        entered = "secret";
        // The third prompt answers false. Should the right password be refused, the load then
        // fails instead of asking for ever.
        return shown.size() < 3;
    });
    ASSERT_TRUE(view->LoadStream(stream(locked), "wrong"));
    // One entry means that the given password was tried first, the prompt was told which one had
    // failed, and "secret" was accepted at once.
    EXPECT_EQ(shown, (std::vector<wxString>{"wrong"}));
    // The next load without a password tries the one entered first.
    shown.clear();
    ASSERT_TRUE(view->LoadStream(stream(locked)));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(view->IsPrintAllowed());

    LogCapture log;
    view->SetPasswordPrompt([](const wxString&, wxString&) { return false; });
    // The password given with the call counts here, although the remembered one would open the
    // file. A prompt that answers false gives up the load.
    EXPECT_FALSE(view->LoadStream(stream(locked), "wrong"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "PDF Error: Password required or incorrect password."));
}

TEST_F(PDFViewTest, NavigationAndNamedActions)
{
    ASSERT_TRUE(view->LoadStream(stream(textDocument(10, {}))));
    view->GoToPage(3);
    // The result of pumpUntil is left unchecked; the comparison that follows fails with the actual
    // page number when the wait runs out.
    pumpUntil([&] { return view->GetMostVisiblePage() == 3; });
    EXPECT_EQ(view->GetMostVisiblePage(), 3);
    EXPECT_EQ(events.back(), "PAGE_CHANGED(3)");
    // Page numbers outside the document go to the nearer end: -5 to page 0 and 1000 to page 9 of
    // the ten.
    view->GoToPage(-5);
    EXPECT_EQ(view->GetMostVisiblePage(), 0);
    view->GoToPage(1000);
    EXPECT_EQ(view->GetMostVisiblePage(), 9);

    // "GoBack" returns to the page before the last jump, after the call.
    view->GetImpl()->ExecuteNamedAction("goback");
    EXPECT_EQ(view->GetMostVisiblePage(), 9);
    pumpUntil([&] { return view->GetMostVisiblePage() == 0; });
    EXPECT_EQ(view->GetMostVisiblePage(), 0);
    // The lower-case spelling is understood too, and the step runs later from the event loop,
    // hence the wait.
    view->GetImpl()->ExecuteNamedAction("nextpage");
    pumpUntil([&] { return view->GetMostVisiblePage() == 1; });
    EXPECT_EQ(view->GetMostVisiblePage(), 1);

    // A handler that processes the action leaves the view where it is.
    processNamed = true;
    view->GetImpl()->ExecuteNamedAction("NextPage");
    // The action would be carried out from the event loop, so the unchanged page proves something
    // only once the queued events have had their turn.
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(view->GetMostVisiblePage(), 1);
    EXPECT_EQ(events.back(), "NAMED:NextPage");
    view->NavigateToPage(static_cast<wxPDFViewPageNavigation>(7));
    view->NavigateToPage(wxPDFVIEW_PAGE_NAV_LAST);
    EXPECT_EQ(view->GetMostVisiblePage(), 9);
}

TEST_F(PDFViewTest, ClickingLinksFollowsTheirActions)
{
    PdfWriter w;
    std::vector<int> pageObjs;
    // Page 0 refers to the annotation list, while the last link in that list refers to a page
    // object that addPages has yet to create. Reserving the number first breaks the circle; the
    // content follows with set.
    const int annots = w.reserve();
    const int root = addPages(w, {"0 0 612 792", "0 0 612 792", "0 0 612 792"}, {}, &pageObjs,
                              {"/Annots " + PdfWriter::ref(annots)});
    // The links are 40 units high and lie between x 100 and 300: link(700, ...) covers y 700 to
    // 740, so a click at (200, 720) hits its middle.
    auto link = [](int y, const std::string& what) {
        return "<< /Subtype /Link /Rect [100 " + std::to_string(y) + " 300 " + std::to_string(y + 40) + "] " + what + " >>";
    };
    w.set(annots, "[" + link(700, "/A << /S /URI /URI (https://example.org/) >>") +
                      link(600, "/A << /S /Launch /F (Other.PDF) >>") + link(500, "/A << /S /Launch /F (notes.txt) >>") +
                      link(400, "/A << /S /GoToR /F (far.pdf) /D [0 /Fit] >>") +
                      link(300, "/Dest [" + PdfWriter::ref(pageObjs[2]) + " /Fit]") + "]");
    ASSERT_TRUE(view->LoadStream(stream(w.write(root))));
    view->SetZoom(1.0);
    const wxPDFViewImpl* impl = view->GetImpl();
    // The client point of a point of page 0 (PDF space, y upwards).
    auto pointOf = [&](int x, int y) {
        // PDF measures y from the page's bottom and the layout from its top, so y 720 lies 792 -
        // 720 = 72 units below the page's upper edge. The zoom turns layout units into pixels of
        // the scrolled area, and CalcScrolledPosition turns those into client coordinates.
        const QeraPdf::LayoutRect& r = impl->GetLayout().pageRects()[0];
        return view->CalcScrolledPosition(wxPoint(int((r.x + x) * view->GetZoom()), int((r.y + 792 - y) * view->GetZoom())));
    };
    events.clear();
    clickAt(pointOf(200, 720));
    clickAt(pointOf(200, 620));
    clickAt(pointOf(200, 520));
    clickAt(pointOf(200, 420));
    clickAt(pointOf(50, 720)); // beside the links
    // The URL and the launch are reported during the click, while the two remote go-to events are
    // still queued. The click beside the links adds nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"URL:https://example.org/", "LAUNCH:notes.txt"}));
    pumpUntil([&] { return events.size() >= 4; });
    // A launch action whose file ends in .PDF is reported as a remote go-to, capitals included;
    // notes.txt stays a launch.
    EXPECT_EQ(events, (std::vector<std::string>{"URL:https://example.org/", "LAUNCH:notes.txt", "REMOTE:Other.PDF",
                                                "REMOTE:far.pdf"}));
    // This link has a destination inside the document, the third page object, so the view scrolls
    // and there is no event to wait for but the page itself.
    clickAt(pointOf(200, 320));
    pumpUntil([&] { return view->GetMostVisiblePage() == 2; });
    EXPECT_EQ(view->GetMostVisiblePage(), 2);
}

TEST_F(PDFViewTest, SearchStepsThroughMatchesAsPdftotextPlacesThem)
{
    // "Needle" on pages 2 and 5, "needle" on page 7 of ten pages.
    const std::string doc =
        textDocument(10, {{2, "a Needle here"}, {5, "Needle again Needle"}, {7, "small needle"}, {8, "nothing"}});
    TempDir dir;
    writeFile(dir.file("search.pdf"), doc);
    ASSERT_TRUE(view->LoadStream(stream(doc)));
    const wxPDFViewImpl* impl = view->GetImpl();
    // The page of the highlighted match, or -1 when nothing is highlighted.
    auto current = [&] {
        const auto& sel = impl->GetSelection();
        return sel.empty() ? -1 : sel.front().page;
    };
    struct Step {
        const char* text;
        int flags;
        // What Find returns: the number of matches known so far, not the position of the current
        // one.
        int answer;
        int page;
    };
    const std::vector<Step> steps = {
        // Forwards without case: pages 2, 5, 5, 7, then the first match again;
        // a page's matches all count once the step reached it.
        {"needle", 0, 1, 2}, {"needle", 0, 3, 5}, {"needle", 0, 3, 5}, {"needle", 0, 4, 7}, {"needle", 0, 4, 2},
    };
    // Page 2 holds one match, so the answer is 1. Page 5 adds two and makes it 3, the third step
    // moves to the second of them and stays at 3, page 7 makes it 4, and the fifth step returns to
    // page 2 with all four known.
    for (const Step& s : steps) {
        EXPECT_EQ(view->Find(s.text, s.flags), s.answer) << s.text;
        EXPECT_EQ(current(), s.page) << s.text;
    }
    // The highlighted match lies where pdftotext puts the word.
    const std::string html = peer("pdftotext -bbox -f 3 -l 3 " + shellQuote(dir.file("search.pdf")) + " -");
    // <word xMin="..." yMin="..." xMax="..." yMax="...">Needle</word>
    const std::size_t end = html.find(">Needle</word>");
    ASSERT_NE(end, std::string::npos) << html;
    // The words on the page have the same kind of tag, so the search goes backwards from the end
    // of this word to its own opening tag.
    const std::size_t start = html.rfind("<word xMin=\"", end);
    ASSERT_NE(start, std::string::npos) << html;
    const std::string word = html.substr(start, end - start);
    const auto attribute = [&](const std::string& name) {
        const std::size_t at = word.find(" " + name + "=\"");
        // Skips the leading space, the name, the equals sign and the opening quote: at + 1 +
        // name.size() + 2. Where the attribute is missing, the value is computed but not used.
        const std::size_t from = at + name.size() + 3;
        return at == std::string::npos ? std::string() : word.substr(from, word.find('"', from) - from);
    };
    const std::string xMin = attribute("xMin");
    const std::string xMax = attribute("xMax");
    ASSERT_FALSE(xMin.empty() || xMax.empty()) << word;
    const auto& range = impl->GetSelection().front();
    auto page = view->GetImpl()->GetPages().GetPage(range.page);
    const auto rects = page->textPage()->rangeRects(range.charIndex, range.charCount);
    // The word stands on one line, so its characters must join into a single rectangle.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].left, std::stod(xMin), 0.5);
    EXPECT_NEAR(rects[0].right, std::stod(xMax), 0.5);

    // Match case: page 7's lower-case word is not one.
    view->Find("", 0);
    EXPECT_EQ(view->Find("Needle", wxPDFVIEW_FIND_MATCH_CASE), 1);
    EXPECT_EQ(view->Find("Needle", wxPDFVIEW_FIND_MATCH_CASE), 3);
    EXPECT_EQ(view->Find("Needle", wxPDFVIEW_FIND_MATCH_CASE), 3);
    EXPECT_EQ(current(), 5);
    // The index starts at 0 and runs over the matches in document order: page 2 has 0, page 5 has
    // 1 and 2, so this is the later one on page 5.
    EXPECT_EQ(impl->GetFindIndex(), 2);
    EXPECT_EQ(view->Find("Needle", wxPDFVIEW_FIND_MATCH_CASE), 3);
    EXPECT_EQ(current(), 2);

    // Backwards without a highlight starts at the last page.
    view->Find("", 0);
    // Starting from the end, page 7 is reached first and gives 1 match; the next step reaches page
    // 5, whose two make it 3.
    EXPECT_EQ(view->Find("needle", wxPDFVIEW_FIND_BACKWARDS), 1);
    EXPECT_EQ(current(), 7);
    EXPECT_EQ(view->Find("needle", wxPDFVIEW_FIND_BACKWARDS), 3);
    EXPECT_EQ(current(), 5);
    // The numbering keeps to document order although the search runs backwards: page 5's matches
    // are 0 and 1, and page 7's, found first, has moved up to 2.
    EXPECT_EQ(impl->GetFindIndex(), 1); // the later of page 5's two
    EXPECT_EQ(view->Find("nothing at all", 0), -1);
    EXPECT_EQ(view->Find("", 0), -1);
}

// Pages of words in Latin-1, Latin Extended-A, Greek and Cyrillic, one
// script a page, each letter a code of a font whose encoding names its glyph.
std::string scriptsDocument(const std::vector<std::u32string>& lines)
{
    // A glyph's place in this table decides its code, 128 plus its index: oacute is 128 and
    // sigma1, at index 12, is 140. The table must stay within the 128 codes from there to 255.
    static const std::pair<char32_t, const char*> glyphs[] = {
        {U'ó', "oacute"}, {U'Ó', "Oacute"}, {U'Ł', "Lslash"}, {U'ł', "lslash"}, {U'Ź', "Zacute"},
        {U'ź', "zacute"}, {U'Ο', "Omicron"}, {U'ο', "omicron"}, {U'Λ', "Lambda"}, {U'λ', "lambda"},
        {U'Σ', "Sigma"}, {U'σ', "sigma"}, {U'ς', "sigma1"}, {U'П', "afii10033"}, {U'п', "afii10081"},
        {U'Р', "afii10034"}, {U'р', "afii10082"}, {U'И', "afii10026"}, {U'и', "afii10074"}, {U'В', "afii10019"},
        {U'в', "afii10067"}, {U'Е', "afii10022"}, {U'е', "afii10070"}, {U'Т', "afii10036"}, {U'т', "afii10084"}, {U'Γ', "Gamma"}, {U'γ', "gamma"},
    };
    // A /Differences array gives the first code once, and the names after it take the following
    // codes in turn, so the order here must be the table's.
    std::string differences = "128";
    for (const auto& g : glyphs)
        differences += std::string(" /") + g.second;
    PdfWriter w;
    // The pages name their parent and the parent lists its pages, so the number is reserved now
    // and the object set once the list is complete.
    const int pages = w.reserve();
    // Every glyph advances as far as Courier's own, also those its
    // metrics do not name: no gap reads as a space between letters.
    std::string widths;
    // The range 32 to 255 has to match /FirstChar and /LastChar in the font, which expects one
    // width for every code in it.
    for (int code = 32; code < 256; ++code)
        widths += " 600";
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 255 /Widths [" +
                           widths + "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" +
                           differences + "] >> >>");
    std::string kids;
    for (const std::u32string& line : lines) {
        std::string hex;
        for (char32_t c : line) {
            // Characters missing from the table, such as plain ASCII letters and the space, keep
            // their own value as their code. They must lie below 256 to fit the two digits written
            // below.
            int code = static_cast<int>(c);
            for (size_t i = 0; i < sizeof glyphs / sizeof glyphs[0]; ++i)
                if (glyphs[i].first == c)
                    code = 128 + static_cast<int>(i);
            // Two hexadecimal digits and the terminating zero; code 140 becomes "8C".
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", code);
            hex += byte;
        }
        // A hexadecimal string needs no escaping, whatever the codes are.
        const int content = w.add(PdfWriter::stream("", "BT /F1 18 Tf 72 700 Td <" + hex + "> Tj ET"));
        kids += PdfWriter::ref(w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                                     " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                                     " >> >> /Contents " + PdfWriter::ref(content) + " >>")) + " ";
    }
    w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(lines.size()) + " >>");
    return w.write(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
}

TEST_F(PDFViewTest, SearchWithoutCaseFoldsEveryScriptInAnyLocale)
{
    // The lines mix capitals, small letters and, in the Greek one, both forms of the small sigma.
    // The unaccented "funcion" at the end of the first must not count as a match: folding the case
    // leaves accents alone.
    const std::vector<std::u32string> lines = {
        U"función FUNCIÓN Función funcion", U"Łódź ŁÓDŹ łódź", U"ΛΟΓΟΣ λογος λογοσ", U"ПРИВЕТ привет Привет",
    };
    const std::string doc = scriptsDocument(lines);
    TempDir dir;
    writeFile(dir.file("scripts.pdf"), doc);
    ASSERT_TRUE(view->LoadStream(stream(doc)));
    // Each needle's matches as python's case folding counts them in
    // pdftotext's text of the page (a search does not pass a page's end).
    struct Case {
        std::string needle; // UTF-8
        int page;
    };
    // Each needle is on a single page and differs in case or in its sigma from at least some of
    // the words there, so an exact comparison would find too few.
    const std::vector<Case> cases = {
        {"FUNCIÓN", 0}, {"łÓdŹ", 1}, {"λογοσ", 2}, {"ΛΟΓΟς", 2}, {"привет", 3},
    };
    // The C locale's towlower knows no letter beyond ASCII.
    ScopedLocale cLocale("C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        // The view's pages start at 0 and pdftotext's at 1, hence the + 1. The locale set above
        // holds for this process alone; a child takes its own from the environment.
        const std::string count = peer(
            "pdftotext -f " + std::to_string(c.page + 1) + " -l " + std::to_string(c.page + 1) + " " +
            shellQuote(dir.file("scripts.pdf")) + " - | " + SYSTEM_PYTHON +
            " -c 'import sys; print(sys.stdin.buffer.read().decode().casefold().count(sys.argv[1].casefold()))' " +
            shellQuote(c.needle));
        // At least three matches are needed for the comparison to mean anything; a tool that read
        // no text would otherwise agree with a search that finds nothing.
        ASSERT_GE(std::stoi(count), 3) << count;
        view->Find("", 0);
        // Find answers with the matches up to the page it reached. The needle's page is the first
        // with a match, so the answer must equal that page's own count.
        EXPECT_EQ(view->Find(wxString::FromUTF8(c.needle), 0), std::stoi(count));
        ASSERT_FALSE(view->GetImpl()->GetSelection().empty());
        EXPECT_EQ(view->GetImpl()->GetSelection().front().page, c.page);
    }
}

TEST_F(PDFViewTest, AHostilePageSizeShowsScaledDownAndItsLinksStillHit)
{
    // Page 0 measures 14,400,000 units of 75,000 points (pdfinfo, which
    // leaves /UserUnit aside, reads 1.44e+07); a link covers its upper
    // right quarter. Page 1 is a letter page.
    PdfWriter w;
    // Reserved because both pages name it as their parent before its list of pages can be written.
    const int pages = w.reserve();
    const int big = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                          " /MediaBox [0 0 14400000 14400000] /UserUnit 75000 /Annots [<< "
                          "/Subtype /Link /Rect [7200000 7200000 14400000 14400000] /A << /S /URI /URI (https://big/) >> "
                          ">>] >>");
    const int letter = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 612 792] >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(big) + " " + PdfWriter::ref(letter) + "] /Count 2 >>");
    const std::string doc = w.write(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
    TempDir dir;
    writeFile(dir.file("big.pdf"), doc);
    EXPECT_NE(peer("pdfinfo -f 1 -l 1 " + shellQuote(dir.file("big.pdf"))).find("1.44e+07 x 1.44e+07 pts"),
              std::string::npos);

    ASSERT_TRUE(view->LoadStream(stream(doc)));
    const wxPDFViewImpl* impl = view->GetImpl();
    const auto& rects = impl->GetLayout().pageRects();
    ASSERT_EQ(rects.size(), 2u);
    // Both sides of the square page are cut down to the limit. The letter page after it keeps its
    // size, so the scaling concerns the large page alone.
    EXPECT_EQ(rects[0].width, QeraPdf::PdfViewLayout::MAX_PAGE_EXTENT);
    EXPECT_EQ(rects[0].height, QeraPdf::PdfViewLayout::MAX_PAGE_EXTENT);
    EXPECT_EQ(rects[1].width, 612);
    EXPECT_EQ(rects[1].height, 792);
    // Painted at the largest and the smallest zoom, and on the next page.
    for (double zoom : {10.0, 0.1}) {
        view->SetZoom(zoom);
        view->GoToPage(1);
        // Refresh merely marks the window as out of date; Update paints it at once, so a failure
        // in painting shows at the zoom and page that caused it.
        view->Refresh();
        view->Update();
        pumpEvents();
        // Page 0 comes last and 0.1 is the last zoom, which is the state that the clicks below
        // start from.
        view->GoToPage(0);
        view->Refresh();
        view->Update();
        pumpEvents();
    }
    ASSERT_EQ(view->GetZoom(), 0.1);
    // At 30 % of the height, a point at 55 % of the width lies in the
    // link, one at 45 % beside it.
    const QeraPdf::LayoutRect& r = rects[0];
    // The link takes the upper half of the height and the right half of the width. The layout
    // measures from the top, so 30 % of the height is inside the upper half, and the width alone
    // tells the two points apart.
    const wxPoint inLink = view->CalcScrolledPosition(
        wxPoint(int((r.x + r.width * 0.55) * 0.1), int((r.y + r.height * 0.3) * 0.1)));
    const wxPoint besideLink = view->CalcScrolledPosition(
        wxPoint(int((r.x + r.width * 0.45) * 0.1), int((r.y + r.height * 0.3) * 0.1)));
    // A click outside the window would also raise no event, so both points must be visible before
    // the miss below can count as one.
    ASSERT_TRUE(wxRect(view->GetClientSize()).Contains(inLink)) << inLink.x << "," << inLink.y;
    ASSERT_TRUE(wxRect(view->GetClientSize()).Contains(besideLink)) << besideLink.x << "," << besideLink.y;
    events.clear();
    // The miss goes first. The list compared below holds one entry in total, so an event from this
    // click would be seen.
    clickAt(besideLink);
    clickAt(inLink);
    EXPECT_EQ(events, (std::vector<std::string>{"URL:https://big/"}));
}

TEST_F(PDFViewTest, PageCacheHoldsOnlyTheVisiblePages)
{
    ASSERT_TRUE(view->LoadStream(stream(textDocument(30, {}))));
    wxPDFViewImpl* impl = view->GetImpl();
    for (int page = 0; page < 30; page += 3) {
        view->GoToPage(page);
        // Painting is what loads pages and fills the cache, so each stop is painted in full before
        // the cache is counted.
        view->Refresh();
        view->Update();
        pumpEvents();
        // First and last visible page both count, hence the + 1: pages 3 to 4 are two.
        const int shown = impl->GetLastVisiblePage() - impl->GetFirstVisiblePage() + 1;
        EXPECT_LE(impl->GetPages().LoadedPageCount(), size_t(shown)) << page;
        EXPECT_LE(impl->GetPages().CachedBitmapCount(), size_t(shown)) << page;
    }
    // The upper limits in the loop would also hold for a cache that never keeps anything; this
    // rules that out.
    EXPECT_GT(impl->GetPages().CachedBitmapCount(), 0u);
}

TEST_F(PDFViewTest, ClicksAndTypingFillFormFields)
{
    ASSERT_TRUE(view->LoadStream(stream(QeraTest::formDocument())));
    view->SetZoom(1.0);
    wxPDFViewImpl* impl = view->GetImpl();
    auto pointOf = [&](int x, int y) {
        // This page is 200 units high, so a point at y 140 lies 60 units below its upper edge.
        const QeraPdf::LayoutRect& r = impl->GetLayout().pageRects()[0];
        return view->CalcScrolledPosition(wxPoint(int((r.x + x) * view->GetZoom()), int((r.y + 200 - y) * view->GetZoom())));
    };
    auto type = [&](int key) {
        // The character event goes straight to the view's handlers, so the test does not depend on
        // the window having the keyboard focus.
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = key;
        e.m_uniChar = key;
        e.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(e);
    };
    auto values = [&] {
        std::vector<std::string> v;
        // Reads the values from the page each time, in the order of its fields: the text field
        // first, then the check box.
        for (const auto& widget : impl->GetPages().GetPage(0)->widgets())
            v.push_back(widget.value);
        return v;
    };
    // Painting puts the page's bitmap into the cache, without which the count of 0 after typing
    // would prove nothing.
    view->Refresh();
    view->Update();
    pumpEvents();
    clickAt(pointOf(100, 140));
    // The focus is given as an index into the page's fields; -1 further down means that none has
    // it.
    EXPECT_EQ(impl->GetFocusedWidget(), 0);
    // The backspace removes the x, which leaves "Hi!" and shows that editing keys are handled
    // besides letters.
    for (int key : {int('H'), int('i'), int('x'), int(WXK_BACK), int('!')})
        type(key);
    EXPECT_EQ(values(), (std::vector<std::string>{"Hi!", "Off"}));
    // The page is drawn anew from the changed form.
    EXPECT_EQ(impl->GetPages().CachedBitmapCount(), 0u);
    // This click on the check box does two things: it takes the focus from the text field and
    // turns "Off" into "Yes".
    clickAt(pointOf(30, 50));
    EXPECT_EQ(impl->GetFocusedWidget(), -1);
    EXPECT_EQ(values(), (std::vector<std::string>{"Hi!", "Yes"}));
    type('z'); // no field has the focus
    EXPECT_EQ(values()[0], "Hi!");
}

TEST_F(PDFViewTest, CachedBitmapsHoldThePagesPixels)
{
    PdfWriter w;
    // Red fills the left half from bottom to top, blue the lower part of the right half. A picture
    // upside down, mirrored or with red and blue swapped would fail the samples at the end.
    const int root = addPages(w, {"0 0 200 100"}, {"1 0 0 rg 0 0 100 100 re f 0 0 1 rg 100 0 100 50 re f"});
    ASSERT_TRUE(view->LoadStream(stream(w.write(root))));
    wxPDFViewPages& pages = view->GetImpl()->GetPages();
    const wxImage image = pages.GetCachedBitmap(0, wxSize(200, 100)).ConvertToImage();
    // The page's own rendering at the same size is the reference, so the comparison tests the copy
    // into the bitmap and not the renderer.
    const QeraPdf::PdfBitmap ref = pages.GetPage(0)->render(200, 100);
    ASSERT_EQ(image.GetWidth(), ref.width);
    ASSERT_EQ(image.GetHeight(), ref.height);
    size_t differing = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            // A row starts stride bytes after the one before, which need not equal width * 3; the
            // three bytes of a pixel are red, green and blue.
            const uint8_t* p = &ref.pixels[size_t(y) * size_t(ref.stride) + size_t(x) * 3];
            // The condition adds 0 or 1, so a pixel counts once however many of its colours
            // differ.
            differing += image.GetRed(x, y) != p[0] || image.GetGreen(x, y) != p[1] || image.GetBlue(x, y) != p[2];
        }
    EXPECT_EQ(differing, 0u);
    // Red on the left, blue at the bottom right, white above it.
    EXPECT_EQ(image.GetRed(50, 50), 255);
    EXPECT_EQ(image.GetBlue(50, 50), 0);
    // The image's y runs downwards, so its row 75 is y 25 on the page, inside the blue rectangle,
    // while row 25 is y 75, above it.
    EXPECT_EQ(image.GetBlue(150, 75), 255);
    EXPECT_EQ(image.GetRed(150, 75), 0);
    EXPECT_EQ(image.GetGreen(150, 25), 255);
}

TEST_F(PDFViewTest, PagesRenderedInTurnReuseTheirPixelsInsteadOfFaultingInNewOnes)
{
    // Two letter pages, red and blue, at 150 dpi: 6 MB of pixels each,
    // about 1,500 pages of memory the first time they are touched.
    PdfWriter w;
    const int root = addPages(w, {"0 0 612 792", "0 0 612 792"},
                              {"1 0 0 rg 0 0 612 792 re f", "0 0 1 rg 0 0 612 792 re f"});
    ASSERT_TRUE(view->LoadStream(stream(w.write(root))));
    wxPDFViewPages& pages = view->GetImpl()->GetPages();
    // 8.5 x 11 inches at 150 dots an inch.
    const wxSize size(1275, 1650);
    // Minor faults are those served without reading from disk, as when a process touches newly
    // allocated memory for the first time.
    auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    // The colour in the middle of the page as it is shown, read in place.
    auto show = [&](int page) {
        pages.SetVisiblePages(page, page); // the other page leaves, as when scrolling
        wxBitmap bitmap = pages.GetCachedBitmap(page, size);
        // Reading the bitmap in place matters: converting it to an image would allocate fresh
        // memory and add to the faults being measured.
        wxNativePixelData data(bitmap);
        // The default colour is invalid and equals neither red nor blue, so a bitmap that cannot
        // be read fails the comparison below.
        if (!data)
            return wxColour();
        wxNativePixelData::Iterator p(data);
        p.MoveTo(data, 600, 800);
        return wxColour(p.Red(), p.Green(), p.Blue());
    };
    // Both pages are shown once before counting starts, so that first-time allocations and loading
    // do not enter the measurement.
    show(0);
    show(1);
    const long before = faults();
    const int renders = 10;
    for (int i = 0; i < renders; ++i)
        // Each page shows its own colour, not the one rendered before into the same pixels.
        EXPECT_EQ(show(i % 2), i % 2 == 0 ? *wxRED : *wxBLUE) << i;
    // A render touches memory it touched before: well under the pages of
    // one bitmap newly faulted in (a fresh bitmap and buffer cost two).
    const long perRender = (faults() - before) / renders;
    // Three bytes a pixel in memory pages of 4096 bytes: 1275 * 1650 * 3 / 4096 is 1540, so the
    // average must stay below 770 faults.
    const long bitmapPages = long(size.x) * size.y * 3 / 4096;
    EXPECT_LT(perRender, bitmapPages / 2) << perRender << " page faults a render";
}

TEST_F(PDFViewTest, DocumentScriptsReachTheViewAndPageActionsFollowTheMostVisiblePage)
{
    // The answer reaches the script as the result of its first alert; it shows up again as the 4
    // in "answer 4".
    alertAnswer = QeraPdf::PDF_ALERT_ANSWER_YES;
    // An alert's dialog runs the event loop while the script waits for it:
    // the page actions the script held back must not keep that loop busy.
    bool busyDuringAlert = false;
    view->SetAlertHandler([&](const wxString& message, const wxString&, int buttons, int icon) {
        alerts.push_back(message.utf8_string() + "|" + std::to_string(buttons) + "|" + std::to_string(icon));
        // By this alert the script has changed the page, so the actions of that page are already
        // waiting. Events still pending after the pump would mean that they queue themselves over
        // and over.
        if (message == "now 2") {
            pumpEvents();
            busyDuringAlert = wxTheApp->HasPendingEvents();
        }
        return alertAnswer;
    });
    const std::string script = "var r = app.alert({cMsg: 'Go on?', nType: 3, nIcon: 2});\n"
                               "app.alert('answer ' + r);\n"
                               "this.pageNum = 2;\n"
                               "app.alert('now ' + this.pageNum);\n"
                               "app.execMenuItem('FirstPage');\n"
                               "app.openDoc('next.pdf');\n"
                               "app.launchURL('http://127.0.0.1:9/', true);\n"
                               "this.mailDoc(false, 'someone@example.org');\n";
    ASSERT_TRUE(view->LoadStream(stream(pageActionDocument(4, script))));
    // The page the script went to opens once the scripts are done; its
    // page change is queued (the alert's loop delivered it); the menu item
    // is a named action whose default runs later; the remote go-to is queued.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Go on?|3|2", "answer 4|0|0", "now 2|0|0", "open 2|0|0"}));
    EXPECT_EQ(events,
              (std::vector<std::string>{"CLOSED", "READY", "PAGE_CHANGED(0)", "PAGE_CHANGED(2)", "NAMED:FirstPage"}));
    EXPECT_EQ(view->GetMostVisiblePage(), 2);
    EXPECT_FALSE(busyDuringAlert);

    // The menu item's default and the remote go-to are separate queued steps, so the wait covers
    // both.
    ASSERT_TRUE(pumpUntil([&] { return hasEvent("REMOTE:next.pdf") && view->GetMostVisiblePage() == 0; }));
    // The page that is left closes before the new one opens.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Go on?|3|2", "answer 4|0|0", "now 2|0|0", "open 2|0|0",
                                                "close 2|0|0", "open 0|0|0"}));
    EXPECT_TRUE(hasEvent("PAGE_CHANGED(2)"));
    // The script's URL and mail went nowhere.
    EXPECT_FALSE(std::any_of(events.begin(), events.end(), [](const std::string& e) {
        // With the start position 0, rfind compares the beginning of the string alone, so this
        // asks whether the entry starts with the name.
        return e.rfind("URL", 0) == 0 || e.rfind("LAUNCH", 0) == 0;
    }));

    alerts.clear();
    view->GoToPage(1);
    // Outside a script the page actions run within GoToPage, so no events are pumped before
    // comparing.
    EXPECT_EQ(alerts, (std::vector<std::string>{"close 0|0|0", "open 1|0|0"}));
    alerts.clear();
    // Going to the page that is already shown closes and opens nothing.
    view->GoToPage(1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PDFViewTest, TypingIsCommittedToTheFieldScriptsAndTheChangedFieldsRepainted)
{
    ASSERT_TRUE(view->LoadStream(stream(QeraTest::calculateFormDocument())));
    view->SetZoom(1.0);
    wxPDFViewImpl* impl = view->GetImpl();
    auto pointOf = [&](int x, int y) {
        const QeraPdf::LayoutRect& r = impl->GetLayout().pageRects()[0];
        return view->CalcScrolledPosition(wxPoint(int((r.x + x) * view->GetZoom()), int((r.y + 300 - y) * view->GetZoom())));
    };
    auto type = [&](const std::vector<int>& keys) {
        for (int key : keys) {
            wxKeyEvent e(wxEVT_CHAR);
            e.m_keyCode = key;
            // Printable ASCII keys carry their character; Tab, Return and Backspace carry 0 and
            // can be recognised by their key code alone.
            e.m_uniChar = key >= 32 && key < 127 ? key : 0;
            e.SetEventObject(view);
            view->GetEventHandler()->ProcessEvent(e);
        }
    };
    auto values = [&] {
        std::vector<std::string> v;
        for (const auto& widget : impl->GetPages().GetPage(0)->widgets())
            v.push_back(widget.value);
        return v;
    };
    clickAt(pointOf(80, 240));
    // Tab commits the first field, which runs the calculation: the third value becomes 3 while the
    // second is still empty.
    type({'3', WXK_TAB});
    EXPECT_EQ(values(), (std::vector<std::string>{"3", "", "3"}));
    clickAt(pointOf(220, 240));
    type({'4'});
    // Typed, not committed: the sum waits.
    EXPECT_EQ(values(), (std::vector<std::string>{"3", "4", "3"}));
    // Typing has repainted parts of the view already; clearing the list leaves just what the
    // commit repaints.
    view->refreshed.clear();
    type({WXK_RETURN});
    EXPECT_EQ(values(), (std::vector<std::string>{"3", "4", "7"}));
    // The sum's rectangle is repainted, and not the whole window.
    const wxPoint sumMiddle = pointOf(150, 140);
    EXPECT_TRUE(std::any_of(view->refreshed.begin(), view->refreshed.end(),
                            [&](const wxRect& r) { return r.Contains(sumMiddle); }));
    // Half of the 300 x 300 page at zoom 1 is 45,000 pixels, so an entry for the whole window or
    // the whole page would fail.
    for (const wxRect& r : view->refreshed)
        EXPECT_LT(r.width * r.height, 300 * 300 / 2); // less than the page

    // The validate script refuses 500 with its alert: the field keeps 3.
    clickAt(pointOf(80, 240));
    // The backspace deletes the 3 that the field holds, so the text at the commit is 500 and not
    // 3500.
    type({WXK_BACK, '5', '0', '0'});
    clickAt(pointOf(150, 40)); // outside every field: commits
    EXPECT_EQ(alerts, (std::vector<std::string>{"too large|0|0"}));
    // The refused value does not reach the sum either, which stays at 3 + 4 = 7.
    EXPECT_EQ(values(), (std::vector<std::string>{"3", "4", "7"}));

    TempDir dir;
    {
        // The inner block closes the file, so its last bytes are written before the tools below
        // read it.
        std::ofstream out(dir.file("saved.pdf"), std::ios::binary);
        ASSERT_TRUE(impl->GetDocument()->save(out));
    }
    const std::string json = peer("qpdf --json --json-key=acroform " + shellQuote(dir.file("saved.pdf")));
    // In its JSON output qpdf marks text strings with "u:", so the stored value 7 appears as
    // "u:7".
    EXPECT_NE(json.find("\"value\": \"u:7\""), std::string::npos) << json;
    // Pdftotext reads what the page draws, so this checks that the sum's appearance was saved
    // along with its value.
    EXPECT_NE(peer("pdftotext " + shellQuote(dir.file("saved.pdf")) + " -").find("Total: 7"), std::string::npos);
}

TEST_F(PDFViewTest, TheControlWheelZoomsInSteps)
{
    ASSERT_TRUE(view->LoadStream(stream(textDocument(2, {}))));
    // A rotation equal to the delta of 120 is one notch of the wheel, upwards when positive.
    auto wheel = [&](int rotation, bool control) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.m_controlDown = control;
        e.SetEventObject(view);
        return view->GetEventHandler()->ProcessEvent(e);
    };
    struct Case {
        double from;
        int rotation;
        bool control;
        double to;
        bool zoomEvent;
    };
    // One notch changes the zoom by 0.05 in either direction. At 0.1 and at 10 a further step
    // outwards has no effect and raises no event, and without the control key the wheel leaves the
    // zoom alone.
    const Case cases[] = {
        {1.0, 120, true, 1.05, true}, {1.0, -120, true, 0.95, true}, {0.1, -120, true, 0.1, false},
        {10.0, 120, true, 10.0, false}, {1.0, 120, false, 1.0, false},
    };
    for (const Case& c : cases) {
        // Setting the starting zoom may raise events of its own, so the list is cleared before the
        // wheel turns.
        view->SetZoom(c.from);
        events.clear();
        wheel(c.rotation, c.control);
        // Adding steps of 0.05 is inexact in binary, hence the small tolerance.
        EXPECT_NEAR(view->GetZoom(), c.to, 1e-9) << c.from << " " << c.rotation;
        EXPECT_EQ(hasEvent("ZOOM_CHANGED"), c.zoomEvent) << c.from << " " << c.rotation;
    }
}

TEST_F(PDFViewTest, TheOutlineIsATreeOfBookmarksThatNavigate)
{
    const std::string bytes = outlineDocument();

    // qpdf reads the same outline.
    TempDir dir;
    writeFile(dir.file("outline.pdf"), bytes);
    const std::string json = peer("qpdf --json --json-key=outlines " + shellQuote(dir.file("outline.pdf")));
    for (const char* title : {"First", "Second", "Second.A", "Second.B", "Third"})
        EXPECT_NE(json.find("\"title\": \"" + std::string(title) + "\""), std::string::npos) << json;

    ASSERT_TRUE(view->LoadStream(stream(bytes)));
    wxPDFViewBookmark* top = view->GetRootBookmark();
    ASSERT_TRUE(top);
    // The root stands for the outline as a whole: it has no title, and the top-level entries are
    // its children.
    EXPECT_TRUE(top->GetTitle().empty());
    std::vector<std::string> tree;
    for (const auto& entry : *top) {
        tree.push_back(entry->GetTitle().utf8_string());
        // Two levels are enough for this outline; children are indented so that the flat list
        // still shows who belongs to whom.
        for (const auto& child : *entry)
            tree.push_back("  " + child->GetTitle().utf8_string());
    }
    EXPECT_EQ(tree, (std::vector<std::string>{"First", "Second", "  Second.A", "  Second.B", "Third"}));

    struct Case {
        wxPDFViewBookmark* node;
        int page; // after Navigate
    };
    // The order matters: the third entry brings the view to page 1, and the fourth has to leave it
    // there. The nodes are plain pointers into the tree, so they are used before another document
    // is loaded.
    const Case cases[] = {{(*top)[1].get(), 4}, {(*(*top)[1])[0].get(), 2}, {(*top)[0].get(), 1},
                          {(*(*top)[1])[1].get(), 1}}; // Second.B names no page: the view stays
    for (const Case& c : cases) {
        c.node->Navigate(view);
        EXPECT_EQ(view->GetMostVisiblePage(), c.page) << c.node->GetTitle();
    }

    // A document without outline entries has no root.
    ASSERT_TRUE(view->LoadStream(stream(textDocument(2, {}))));
    EXPECT_EQ(view->GetRootBookmark(), nullptr);
}

TEST_F(PDFViewTest, AClickOnAPushButtonRunsItsAction)
{
    PdfWriter w;
    std::vector<int> pageObjs;
    // The page lists the button as its annotation and the button names its page with /P, so the
    // button's number is reserved before either is written.
    const int button = w.reserve();
    const int action = addScript(w, "app.alert('pushed ' + this.numPages);");
    const int root = addPages(w, {"0 0 300 300"}, {""}, &pageObjs, {"/Annots [" + PdfWriter::ref(button) + "]"},
                              "/AcroForm << /Fields [" + PdfWriter::ref(button) + "] >>");
    // For a /Btn field the flag 65536 means a push button, which keeps no value and acts through
    // /A. Its rectangle runs from (20, 20) to (120, 60).
    w.set(button, "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [20 20 120 60] /F 4 /P " +
                      PdfWriter::ref(pageObjs[0]) + " /A " + PdfWriter::ref(action) + " >>");
    ASSERT_TRUE(view->LoadStream(stream(w.write(root))));
    view->SetZoom(1.0);
    const QeraPdf::LayoutRect& r = view->GetImpl()->GetLayout().pageRects()[0];
    // The zoom is 1, so layout units are pixels already and need no scaling.
    auto pointOf = [&](int x, int y) { return view->CalcScrolledPosition(wxPoint(r.x + x, r.y + 300 - y)); };
    clickAt(pointOf(200, 200)); // beside the button
    EXPECT_TRUE(alerts.empty());
    // The middle of the button's rectangle. The alert's 1 is the page count, which shows that the
    // script ran against this document.
    clickAt(pointOf(70, 40));
    EXPECT_EQ(alerts, (std::vector<std::string>{"pushed 1|0|0"}));
}
