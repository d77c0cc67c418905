// The EPUB reader over books made to do harm and over links out of a book's
// reading order, in a real X server with WebKitGTK and the built-in viewer
// page served by the real playback server (the program runs in a network
// namespace of its own, the server's port being fixed). A book's scripts
// and event handlers never run, nothing of it reaches another host (a
// python server on another port hears nothing) nor the reader files, while
// the viewer's own settings and reading position keep working; a link to a
// file outside the reading order opens inside the viewer, which pages back
// to where the link was followed; a link to another host reaches the
// browser only as the user follows it.
#include "ui/common/ExternalBrowser.h"
#include "ui/viewers/VPReaderFrame.h"

#include "support/BackgroundProcess.h"
#include "support/LibraryFixture.h"
#include "support/PlaybackFixtures.h"
#include "support/desktop/WebPageClicks.h"
#include "support/desktop/WindowTestHelpers.h"

#include "library/database/Preferences.h"
#include "library/item/Bookmark.h"
#include "playback/ItemPlayback.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The port of the python server that stands for any other host.
const int OTHER_PORT = 8711;
const std::string OTHER = "http://127.0.0.1:" + std::to_string(OTHER_PORT);

std::string paragraphs(const std::string& title, int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += "<p id=\"p" + std::to_string(i) + "\">" + title + ", paragraph " + std::to_string(i) +
                ". The quick brown fox jumps over the lazy dog, and then it runs around the field twice "
                "before it lies down in the shade of the old oak tree to rest for a while.</p>";
    }
    return body;
}

std::string xhtml(const std::string& title, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><head><title>" +
           title + "</title></head><body>" + body + "</body></html>";
}

std::string pngBytes() {
    wxImage image(40, 30);
    image.SetRGB(wxRect(0, 0, 40, 30), 200, 40, 40);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

struct ReaderState {
    int component = -1, page = -1, pages = 0;
    bool ready = false;
    std::string detour;
};

// Destroys the frames still open when a test ends, before the served book.
struct WindowsClosedAtEnd {
    ~WindowsClosedAtEnd() {
        while (!wxTopLevelWindows.empty()) {
            delete wxTopLevelWindows.GetFirst()->GetData();
        }
    }
};

class VPReaderFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
            wxImage::AddHandler(new wxPNGHandler);
        }
    }

    void TearDown() override {
        if (server) {
            server->stop();
        }
    }

    // The book from the entries, prepared, published with the built-in
    // viewer and open in a reader frame: in the viewer, or in the legacy
    // page mode at its first content document.
    VPReaderFrame* openBook(const Entries& entries, bool viewerMode = true) {
        wxConfigBase::Get()->Write("ForceViewer", viewerMode);
        bookZip(library.dir.file("work"), library.dir.file("Book.epub"), entries);
        library.manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
        book = library.manager.requestItemForURL(fileURI(library.dir.file("Book.epub")), "", "", false, true);
        EXPECT_NE(nullptr, book);
        if (book == nullptr) {
            return nullptr;
        }
        book->prepare();
        YEX::PlaybackHTTPServerParams* created = nullptr;
        const std::string url = YEX::ItemPlayback::createPlaybackParams(*book, created);
        params = created;
        EXPECT_EQ(1u, params->memoryFiles().count("__viewer.html")) << "the viewer package was found";
        server.reset(new YEX::PlaybackHTTPServer("127.0.0.1"));
        server->addParams(params);
        server->start();
        VPReaderFrame* reader = new VPReaderFrame(nullptr, wxString::FromUTF8(url), book);
        // The address of the last page the view loaded (its load has begun,
        // not ended: the view's events come while the test pumps).
        auto loaded = std::make_shared<std::string>();
        reader->GetWebView()->Bind(wxEVT_WEBVIEW_LOADED, [loaded](wxWebViewEvent& event) {
            *loaded = event.GetURL().utf8_string();
            event.Skip();
        });
        EXPECT_TRUE(showAndWait(reader));
        EXPECT_EQ(viewerMode, reader->IsViewerMode());
        if (viewerMode) {
            EXPECT_TRUE(pumpUntil([&] { return state(reader).ready; }));
        } else {
            // The book's own document, whose policy lets no script of the
            // test's run in it either.
            const std::string first = "/" + book->getEPubContentFiles().front();
            EXPECT_TRUE(pumpUntil([&] {
                return loaded->size() >= first.size() &&
                       loaded->compare(loaded->size() - first.size(), first.size(), first) == 0;
            })) << *loaded;
        }
        return reader;
    }

    static std::string script(VPReaderFrame* reader, const std::string& code) {
        wxString result;
        EXPECT_TRUE(reader->GetWebView()->RunScript(wxString::FromUTF8(code), &result)) << code;
        return result.utf8_string();
    }

    static ReaderState state(VPReaderFrame* reader) {
        ReaderState s;
        wxString json;
        if (!reader->GetWebView()->RunScript("JSON.stringify(window.reader ? window.reader.state() : {})", &json)) {
            return s;
        }
        const std::string text = json.utf8_string();
        const auto number = [&](const std::string& key) {
            std::smatch m;
            return std::regex_search(text, m, std::regex("\"" + key + "\":(-?\\d+)")) ? std::stoi(m[1]) : -1;
        };
        s.component = number("component");
        s.page = number("page");
        s.pages = number("pages");
        s.ready = text.find("\"ready\":true") != std::string::npos;
        std::smatch m;
        if (std::regex_search(text, m, std::regex("\"detour\":\"([^\"]*)\""))) {
            s.detour = m[1];
        }
        return s;
    }

    static void tool(VPReaderFrame* reader, int id) {
        wxCommandEvent event(wxEVT_TOOL, id);
        event.SetEventObject(reader->GetReaderToolBar());
        reader->ProcessWindowEvent(event);
    }

    static void click(VPReaderFrame* reader, const std::string& id) {
        script(reader, "document.getElementById('" + id + "').click(); 'clicked'");
    }

    ActiveManager library;
    YEX::ContentItem* book = nullptr;
    Poco::SharedPtr<YEX::PlaybackHTTPServerParams> params;
    std::unique_ptr<YEX::PlaybackHTTPServer> server;
};

} // namespace

TEST_F(VPReaderFrameTest, AHostileBookRunsNoScriptReachesNoOtherHostAndCannotUseTheReaderFiles) {
    // Another host, which logs every request it receives.
    BackgroundProcess other;
    other.start({"python3", "-u", "-m", "http.server", std::to_string(OTHER_PORT), "--bind", "127.0.0.1",
                 "--directory", library.dir.path()},
                library.dir.file("other.log"));
    ASSERT_TRUE(waitForPorts(other, {OTHER_PORT}));
    library.manager.preferences()->write("deviceId", "device-1234");
    library.manager.preferences()->write("epub_theme", "night");

    const std::string leak = "fetch('" + OTHER + "/from-script'); fetch('__preferences.json')"
                             ".then(function (r) { return r.text(); })"
                             ".then(function (t) { fetch('" + OTHER + "/prefs?' + encodeURIComponent(t)); });";
    const std::string hostile =
        "<h1>Hostile</h1>"
        "<script>window.bookRan = 'script'; document.title = 'ran'; " + leak + "</script>"
        "<p><img id=\"broken\" src=\"missing.png\" alt=\"x\" "
        "onerror=\"window.bookRan = 'onerror'; document.body.setAttribute('data-ran', 'onerror')\"/></p>"
        "<p><img id=\"elsewhere\" src=\"" + OTHER + "/from-markup.png\" alt=\"y\"/></p>"
        "<div id=\"styled\" style=\"height: 10px; background-image: url(" + OTHER + "/from-style.png)\"></div>"
        "<iframe id=\"framed\" src=\"" + OTHER + "/from-frame\"></iframe>"
        "<p><a id=\"js\" href=\"javascript:window.bookRan = 'link'\">run</a></p>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" onload=\"window.bookRan = 'svg'\">"
        "<script>window.bookRan = 'svg script';</script></svg>"
        "<p><a id=\"notes\" href=\"notes.xhtml\">Notes</a></p>" +
        paragraphs("Hostile", 30);
    // Outside the reading order, where the viewer stores no position: what
    // its pictures ask of the reader files shows.
    const std::string notes = "<h1>Notes</h1>"
                              "<p><img src=\"../../__resumedata.json?action=set&amp;position=77&amp;chapter=9&amp;"
                              "data=moved\" alt=\"w\"/></p>"
                              "<p><img src=\"../../__preferences.json\" alt=\"r\"/></p>";
    WindowsClosedAtEnd closeAtEnd;
    VPReaderFrame* reader =
        openBook({{"OEBPS/content.opf", bookOpf({{"c1", "text/ch1.xhtml"}, {"c2", "text/ch2.xhtml"}}, false)},
                  {"OEBPS/text/ch1.xhtml", xhtml("Hostile", hostile)},
                  {"OEBPS/text/ch2.xhtml", xhtml("Two", paragraphs("Two", 5))},
                  {"OEBPS/text/notes.xhtml", xhtml("Notes", notes)}});
    ASSERT_NE(nullptr, reader);

    // Violations of the page's policy, heard by a script of the host's
    // from the start of the page, which is loaded once more for it.
    reader->GetWebView()->AddUserScript(
        "window.__blocked = []; document.addEventListener('securitypolicyviolation', function (e) {"
        " window.__blocked.push(e.blockedURI); }, true);",
        wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    reader->GetWebView()->Reload();
    ASSERT_TRUE(pumpUntil(
        [&] { return script(reader, "typeof window.__blocked") == "object" && state(reader).ready; }));
    ASSERT_EQ(0, state(reader).component);

    // Nothing of the book ran, and what would run is not in the page.
    EXPECT_EQ("undefined", script(reader, "typeof window.bookRan"));
    EXPECT_EQ("Reader", script(reader, "document.title"));
    EXPECT_EQ("0", script(reader, "String(document.querySelectorAll('#content script, #content iframe').length)"));
    EXPECT_EQ("false", script(reader, "String(document.getElementById('broken').hasAttribute('onerror'))"));
    EXPECT_EQ("false", script(reader, "String(document.getElementById('js').hasAttribute('href'))"));
    EXPECT_EQ("false", script(reader, "String(document.querySelector('#content svg').hasAttribute('onload'))"));
    click(reader, "js");
    EXPECT_EQ("undefined", script(reader, "typeof window.bookRan"));

    // The other host heard only the test's own request (the viewer shows a
    // chapter once its pictures have loaded or failed), and the markup's
    // loads from it were stopped in the page.
    ASSERT_EQ(0, curl(library.dir.path(), OTHER + "/control").exitCode);
    ASSERT_TRUE(
        waitUntil([&] { return readFile(library.dir.file("other.log")).find("/control") != std::string::npos; }));
    const std::string heard = readFile(library.dir.file("other.log"));
    EXPECT_EQ(std::string::npos, heard.find("GET /from")) << heard;
    EXPECT_EQ(std::string::npos, heard.find("GET /prefs")) << heard;
    ASSERT_TRUE(pumpUntil([&] {
        const std::string blocked = script(reader, "window.__blocked.join(' ')");
        return blocked.find(OTHER + "/from-markup.png") != std::string::npos &&
               blocked.find(OTHER + "/from-style.png") != std::string::npos;
    })) << script(reader, "window.__blocked.join(' ')");

    // The viewer's own requests of the reader files work: the settings are
    // applied, the position is stored as the pages turn.
    EXPECT_EQ("rgb(18, 18, 18)", script(reader, "getComputedStyle(document.body).backgroundColor"));
    tool(reader, VPReaderFrame::ID_PAGE_NEXT);
    // The turn's own storing, not the first page's, which the page need
    // not have finished when it shows.
    ASSERT_TRUE(pumpUntil([&] { return book->getResumeBookmark().position == 1 && state(reader).page == 1; }))
        << book->getResumeBookmark().getDataString();
    const YEX::Bookmark kept = book->getResumeBookmark();
    EXPECT_EQ(0, kept.getDataString().compare(0, 4, "c=0;")) << kept.getDataString();

    // A request of the page without the viewer's token is refused.
    script(reader, "fetch('__preferences.json').then(function (r) { window.__status = r.status; }); 'sent'");
    ASSERT_TRUE(pumpUntil([&] { return script(reader, "String(window.__status)") != "undefined"; }));
    EXPECT_EQ("403", script(reader, "String(window.__status)"));

    // Pictures of the notes that would move the position move nothing.
    click(reader, "notes");
    ASSERT_TRUE(pumpUntil([&] {
        const ReaderState s = state(reader);
        return s.ready && s.detour.find("/OEBPS/text/notes.xhtml") != std::string::npos;
    }));
    EXPECT_EQ(kept.position, book->getResumeBookmark().position);
    EXPECT_EQ(kept.chapter, book->getResumeBookmark().chapter);
    EXPECT_EQ(kept.getDataString(), book->getResumeBookmark().getDataString());
    other.stop();
}

TEST_F(VPReaderFrameTest, ALinkOutsideTheReadingOrderOpensInTheViewerWhichPagesBackToWhereItWasFollowed) {
    std::vector<std::string> browsed;
    ExternalBrowser::SetLauncher([&](const wxString& url) {
        browsed.push_back(url.utf8_string());
        return true;
    });
    const std::string links = "<p><a id=\"note\" href=\"notes.xhtml#n2\">a note</a> "
                              "<a id=\"picture\" href=\"../images/pic.png\">a picture</a> "
                              "<a id=\"text\" href=\"../extra/readme.txt\">a text</a> "
                              "<a id=\"style\" href=\"../styles/book.css\">a style sheet</a> "
                              "<a id=\"next\" href=\"ch2.xhtml#p3\">the next chapter</a></p>";
    const std::string notes = "<h1>Notes</h1><p id=\"n1\">First note.</p><p id=\"n2\">Second note, with "
                              "<img id=\"inner\" src=\"../images/pic.png\" alt=\"p\"/>.</p>"
                              "<p><a id=\"again\" href=\"#n1\">the first note</a> "
                              "<a id=\"home\" href=\"ch1.xhtml\">back to the text</a></p>";
    WindowsClosedAtEnd closeAtEnd;
    VPReaderFrame* reader =
        openBook({{"OEBPS/content.opf", bookOpf({{"c1", "text/ch1.xhtml"}, {"c2", "text/ch2.xhtml"}})},
                  {"OEBPS/toc.ncx", ncxXml(navPoint("One", "text/ch1.xhtml") + navPoint("Two", "text/ch2.xhtml"))},
                  {"OEBPS/text/ch1.xhtml", xhtml("One", "<h1>One</h1>" + paragraphs("One", 40) + links)},
                  {"OEBPS/text/ch2.xhtml", xhtml("Two", "<h1>Two</h1>" + paragraphs("Two", 10))},
                  {"OEBPS/text/notes.xhtml", xhtml("Notes", notes)},
                  {"OEBPS/images/pic.png", pngBytes()},
                  {"OEBPS/extra/readme.txt", "Read me: <b>not markup</b>"},
                  {"OEBPS/styles/book.css", "p { margin: 0; }"}});
    ASSERT_NE(nullptr, reader);
    const wxString viewer = reader->GetWebView()->GetCurrentURL();
    ASSERT_TRUE(viewer.EndsWith("/__viewer.html")) << viewer;
    ASSERT_GT(state(reader).pages, 2);
    tool(reader, VPReaderFrame::ID_PAGE_NEXT);
    // The page stores the place it shows after it shows it.
    ASSERT_TRUE(pumpUntil([&] { return book->getResumeBookmark().position == 1 && state(reader).page == 1; }))
        << book->getResumeBookmark().getDataString();
    const YEX::Bookmark resume = book->getResumeBookmark();

    // Whether the viewer's own page shows the detour to the file; false as
    // soon as anything else takes the viewer's place.
    const auto detourTo = [&](const std::string& file) {
        const auto shown = [&] {
            const std::string detour = state(reader).detour;
            return detour.size() >= file.size() &&
                   detour.compare(detour.size() - file.size(), file.size(), file) == 0;
        };
        return pumpUntil([&] { return shown() || reader->GetWebView()->GetCurrentURL() != viewer; }) && shown();
    };
    const auto backAt = [&](int component, int page) {
        return pumpUntil([&] {
            const ReaderState s = state(reader);
            return s.detour.empty() && s.component == component && s.page == page;
        });
    };

    struct Case {
        std::string link;
        std::string file;
        std::string shown; // a script whose answer shows the file is on the page
        std::string expected;
        int tool;          // the tool that leaves it
    };
    const std::vector<Case> cases = {
        {"note", "/OEBPS/text/notes.xhtml", "document.getElementById('n2').textContent", "Second note, with .",
         VPReaderFrame::ID_PAGE_NEXT},
        {"picture", "/OEBPS/images/pic.png", "String(document.querySelector('#content img').naturalWidth)", "40",
         VPReaderFrame::ID_PAGE_PREV},
        {"text", "/OEBPS/extra/readme.txt", "document.querySelector('#content pre').textContent",
         "Read me: <b>not markup</b>", VPReaderFrame::ID_PAGE_NEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        click(reader, c.link);
        ASSERT_TRUE(detourTo(c.file)) << state(reader).detour;
        ASSERT_TRUE(pumpUntil([&] { return state(reader).ready && script(reader, c.shown) == c.expected; }))
            << script(reader, c.shown);
        EXPECT_EQ(viewer, reader->GetWebView()->GetCurrentURL()) << "the viewer stays";
        // The place in the book is the one the link was followed from.
        EXPECT_EQ(resume.getDataString(), book->getResumeBookmark().getDataString());
        tool(reader, c.tool);
        ASSERT_TRUE(backAt(0, 1));
    }

    // Inside a detour its own links work, and First Page leaves it.
    click(reader, "note");
    ASSERT_TRUE(detourTo("/OEBPS/text/notes.xhtml"));
    ASSERT_TRUE(pumpUntil(
        [&] { return script(reader, "String(document.getElementById('inner').naturalWidth)") == "40"; }));
    click(reader, "again");
    ASSERT_TRUE(pumpUntil([&] { return script(reader, "String(!!document.getElementById('n1'))") == "true"; }));
    tool(reader, VPReaderFrame::ID_GOTO_COVER);
    ASSERT_TRUE(backAt(0, 0));
    // A link into the reading order from a detour opens the chapter.
    click(reader, "note");
    ASSERT_TRUE(detourTo("/OEBPS/text/notes.xhtml"));
    click(reader, "home");
    ASSERT_TRUE(backAt(0, 0));

    // A file the reader cannot show leaves the page as it is.
    click(reader, "style");
    click(reader, "next");
    ASSERT_TRUE(pumpUntil([&] { return state(reader).component == 1 && state(reader).detour.empty(); }));
    EXPECT_EQ(viewer, reader->GetWebView()->GetCurrentURL());

    // A navigation of the view itself to a file of the book, as a link the
    // page let through would make: the user's opens in the viewer, the
    // page's own is refused; neither replaces the viewer.
    const std::string notesURL = params->getBaseURL() + "/OEBPS/text/notes.xhtml";
    for (const wxWebViewNavigationActionFlags action : {wxWEBVIEW_NAV_ACTION_OTHER, wxWEBVIEW_NAV_ACTION_USER}) {
        SCOPED_TRACE(action);
        wxWebViewEvent event(wxEVT_WEBVIEW_NAVIGATING, reader->GetWebView()->GetId(), wxString::FromUTF8(notesURL),
                             "", action);
        event.SetEventObject(reader->GetWebView());
        reader->GetWebView()->ProcessWindowEvent(event);
        EXPECT_FALSE(event.IsAllowed());
    }
    ASSERT_TRUE(detourTo("/OEBPS/text/notes.xhtml"));
    EXPECT_EQ(viewer, reader->GetWebView()->GetCurrentURL());
    EXPECT_TRUE(browsed.empty());
    ExternalBrowser::SetLauncher(ExternalBrowser::Launcher());
}

// A link of the book to another host opens in the browser when the user
// follows it (a click through the X server), never when the page clicks it
// by itself; the reader stays on its page. In the viewer, and in the legacy
// page mode, which shows the book's own document (where no script of the
// page, nor the test's, runs).
TEST_F(VPReaderFrameTest, ALinkToAnotherHostReachesTheBrowserOnlyWhenTheUserFollowsIt) {
    std::vector<std::string> browsed;
    ExternalBrowser::SetLauncher([&](const wxString& url) {
        browsed.push_back(url.utf8_string());
        return true;
    });
    const std::string out = "http://example.org/publisher";
    // The link fills the first page: in the legacy page mode, where no
    // script tells where it lies, a click in the middle of the view lands
    // on it.
    std::string words;
    for (int i = 0; i < 800; ++i) {
        words += "publisher ";
    }
    const Entries entries = {
        {"OEBPS/content.opf", bookOpf({{"c1", "text/ch1.xhtml"}}, false)},
        {"OEBPS/text/ch1.xhtml", xhtml("One", "<p><a id=\"out\" href=\"" + out + "\">" + words + "</a></p>")}};
    for (const bool viewerMode : {true, false}) {
        SCOPED_TRACE(viewerMode ? "viewer" : "legacy page mode");
        browsed.clear();
        WindowsClosedAtEnd closeAtEnd;
        VPReaderFrame* reader = openBook(entries, viewerMode);
        ASSERT_NE(nullptr, reader);
        const wxString shown = reader->GetWebView()->GetCurrentURL();
        std::vector<std::string> seen;
        reader->GetWebView()->Bind(wxEVT_WEBVIEW_NAVIGATING, [&](wxWebViewEvent& event) {
            seen.push_back(event.GetURL().utf8_string());
            event.Skip();
        });

        if (viewerMode) {
            click(reader, "out");
            ASSERT_TRUE(pumpUntil([&] { return std::find(seen.begin(), seen.end(), out) != seen.end(); }));
            EXPECT_TRUE(browsed.empty());
            seen.clear();
        }

        if (viewerMode) {
            ASSERT_TRUE(clickElementThroughX(reader->GetWebView(), "out"));
        } else {
            const wxRect area = reader->GetWebView()->GetScreenRect();
            ASSERT_EQ(0, runShell("xdotool mousemove " + std::to_string(area.x + area.width / 2) + " " +
                                  std::to_string(area.y + area.height / 2) + " click 1")
                             .exitCode);
        }
        ASSERT_TRUE(pumpUntil([&] { return !browsed.empty(); }));
        EXPECT_EQ(std::vector<std::string>{out}, browsed);
        EXPECT_EQ(std::vector<std::string>{out}, seen);
        EXPECT_EQ(shown, reader->GetWebView()->GetCurrentURL());
        if (viewerMode) {
            EXPECT_EQ(0, state(reader).page);
        }
        // The next book is served on the same port.
        delete reader;
        server->stop();
        server.reset();
    }
    ExternalBrowser::SetLauncher(ExternalBrowser::Launcher());
}

// The book shows its first page, and asks for the host's controls, before
// the position it opened at is stored: a python server in the playback
// server's place gives the viewer page its files as the playback server
// publishes them and holds the position's storing until the test has seen
// the page.
TEST_F(VPReaderFrameTest, TheFirstPageShowsWhileThePositionIsStillBeingStored) {
    const Entries entries = {{"OEBPS/content.opf", bookOpf({{"c1", "text/ch1.xhtml"}, {"c2", "text/ch2.xhtml"}})},
                             {"OEBPS/toc.ncx", ncxXml(navPoint("One", "text/ch1.xhtml") +
                                                      navPoint("Two", "text/ch2.xhtml"))},
                             {"OEBPS/text/ch1.xhtml", xhtml("One", "<h1>One</h1>" + paragraphs("One", 40))},
                             {"OEBPS/text/ch2.xhtml", xhtml("Two", "<h1>Two</h1>" + paragraphs("Two", 5))}};
    bookZip(library.dir.file("work"), library.dir.file("Book.epub"), entries);
    library.manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    book = library.manager.requestItemForURL(fileURI(library.dir.file("Book.epub")), "", "", false, true);
    ASSERT_NE(nullptr, book);
    book->prepare();
    YEX::PlaybackHTTPServerParams* created = nullptr;
    YEX::ItemPlayback::createPlaybackParams(*book, created);
    params = created;
    ASSERT_EQ(1u, params->memoryFiles().count("__viewer.html"));

    const std::string served = library.dir.file("served");
    ASSERT_EQ(0, runShell("mkdir -p " + shellQuote(served + "/book/OEBPS/text")).exitCode);
    writeFile(served + "/book/__viewer.html", params->memoryFiles()["__viewer.html"]);
    writeFile(served + "/book/__contentdesc.json", params->memoryFiles()["__contentdesc.json"]);
    for (const auto& entry : entries) {
        writeFile(served + "/book/" + entry.first, entry.second);
    }
    writeFile(served + "/serve.py", R"(import http.server, os, sys, time
folder = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition('?')
        if path.endswith('/__resumedata.json') or path.endswith('/__preferences.json'):
            if 'action=set' in query:
                open(os.path.join(folder, 'held'), 'w').close()
                while not os.path.exists(os.path.join(folder, 'release')):
                    time.sleep(0.05)
                with open(os.path.join(folder, 'stored.part'), 'w') as out:
                    out.write(query)
                os.rename(os.path.join(folder, 'stored.part'), os.path.join(folder, 'stored'))
            self.send_response(200)
            self.send_header('Content-Type', 'application/json')
            self.end_headers()
            self.wfile.write(b'{}')
            return
        super().do_GET()
handler = lambda *args: Handler(*args, directory=folder)
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[2])), handler).serve_forever()
)");
    BackgroundProcess python;
    // On the playback server's address, which the reader loads inside.
    const int port = YEX::PlaybackHTTPServer::PORT;
    python.start({"python3", "-u", served + "/serve.py", served, std::to_string(port)},
                 library.dir.file("served.log"));
    ASSERT_TRUE(waitForPorts(python, {port}));

    WindowsClosedAtEnd closeAtEnd;
    VPReaderFrame* reader = new VPReaderFrame(nullptr, wxString::Format("http://127.0.0.1:%d/book/", port), book);
    ASSERT_TRUE(showAndWait(reader));
    ASSERT_TRUE(pumpUntil([&] { return Poco::File(served + "/held").exists(); }));
    // The position is not stored yet: the first page shows all the same.
    const ReaderState shown = state(reader);
    ASSERT_TRUE(shown.ready);
    EXPECT_EQ(0, shown.component);
    EXPECT_EQ(0, shown.page);
    EXPECT_GT(shown.pages, 1);
    EXPECT_TRUE(pumpUntil([&] { return reader->GetReaderToolBar()->IsShown(); }));

    // Once the storing goes through, the position is the first page's, and
    // the pages turn after it.
    writeFile(served + "/release", "");
    ASSERT_TRUE(pumpUntil([&] { return Poco::File(served + "/stored").exists(); }));
    EXPECT_NE(std::string::npos, readFile(served + "/stored").find("data=c%3D0%3Bf%3D0.000000"))
        << readFile(served + "/stored");
    tool(reader, VPReaderFrame::ID_PAGE_NEXT);
    EXPECT_TRUE(pumpUntil([&] { return state(reader).page == 1; }));
    python.stop();
}
