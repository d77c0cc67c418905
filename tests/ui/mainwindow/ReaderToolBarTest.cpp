// The reader's tool bar hidden and shown again by clicks in the middle of
// the page, as the X server delivers them, with the real playback server,
// the built-in viewer page and WebKitGTK: the page shown before comes back
// on every page of a long chapter.
#include "PlaybackFixture.h"

#include "ui/viewers/VPReaderFrame.h"

#include <wx/toolbar.h>

#include <regex>
#include <string>

using namespace QeraTest;

namespace {

struct PageState {
    int component = -1, page = -1, pages = 0;
    bool ready = false;
    std::string laidOut; // the page area's size at the last layout
    std::string area;    // the page area's size now
};

class ReaderToolBarTest : public PlaybackFixture {
protected:
    static PageState state(VPReaderFrame* reader) {
        PageState s;
        wxString json;
        if (!reader->GetWebView()->RunScript(
                "JSON.stringify(window.reader ? Object.assign(window.reader.state(), {area: "
                "document.getElementById('pages').clientWidth + 'x' + document.getElementById('pages').clientHeight})"
                " : {})",
                &json)) {
            return s;
        }
        const std::string text = json.utf8_string();
        const auto number = [&](const std::string& key) {
            std::smatch m;
            return std::regex_search(text, m, std::regex("\"" + key + "\":(-?\\d+)")) ? std::stoi(m[1]) : -1;
        };
        const auto string = [&](const std::string& key) {
            std::smatch m;
            return std::regex_search(text, m, std::regex("\"" + key + "\":\"([^\"]*)\"")) ? m[1].str()
                                                                                         : std::string();
        };
        s.component = number("component");
        s.page = number("page");
        s.pages = number("pages");
        s.ready = text.find("\"ready\":true") != std::string::npos;
        s.laidOut = string("laidOut");
        s.area = string("area");
        return s;
    }

    // A click of the first button in the middle of the page, through the
    // X server.
    static void clickMiddle(VPReaderFrame* reader) {
        const wxRect area = reader->GetWebView()->GetScreenRect();
        const wxPoint middle(area.x + area.width / 2, area.y + area.height / 2);
        ASSERT_EQ(0, runShell("xdotool mousemove " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
                              " click 1")
                         .exitCode);
    }
};

} // namespace

TEST_F(ReaderToolBarTest, HidingAndShowingTheToolBarKeepsThePageOnEveryPageOfAChapter) {
    std::string body;
    for (int i = 0; i < 160; ++i) {
        body += "<p>Paragraph " + std::to_string(i) +
                ". The quick brown fox jumps over the lazy dog, and then it runs around the field twice before "
                "it lies down in the shade of the old oak tree.</p>";
    }
    bookZip(_dir.file("work"), _contentPath + "/Book.epub",
            {{"OEBPS/content.opf", bookOpf({{"c1", "ch1.xhtml"}, {"c2", "ch2.xhtml"}})},
             {"OEBPS/toc.ncx", ncxXml(navPoint("One", "ch1.xhtml") + navPoint("Two", "ch2.xhtml"))},
             {"OEBPS/ch1.xhtml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/"
                                 "xhtml\"><head><title>One</title></head><body><h1>One</h1>" +
                                     body + "</body></html>"},
             {"OEBPS/ch2.xhtml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/"
                                 "xhtml\"><head><title>Two</title></head><body><h1>Two</h1></body></html>"}});
    YEX::ContentManager manager;
    manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    ASSERT_NE(nullptr, select(window, "Book"));
    command(window, ContentList::ID_PLAY_PAUSE);
    // Shown with its tool bar, the page laid out over the area it has then.
    VPReaderFrame* reader = nullptr;
    PageState at;
    ASSERT_TRUE(pumpUntil([&] {
        reader = dynamic_cast<VPReaderFrame*>(window->GetBrowserFrame());
        if (reader == nullptr || !reader->IsShownOnScreen() || !reader->GetReaderToolBar()->IsShown()) {
            return false;
        }
        at = state(reader);
        return at.ready && !at.laidOut.empty() && at.laidOut == at.area;
    })) << at.laidOut << " / " << at.area;
    ASSERT_EQ(0, at.component);
    ASSERT_GE(at.pages, 8) << "a chapter of many pages";
    const std::string withBar = at.laidOut;

    for (int page = 1; page + 1 < at.pages; ++page) {
        SCOPED_TRACE(page);
        // To the next page, as the Next Page tool goes.
        wxCommandEvent next(wxEVT_TOOL, VPReaderFrame::ID_PAGE_NEXT);
        next.SetEventObject(reader->GetReaderToolBar());
        reader->ProcessWindowEvent(next);
        ASSERT_TRUE(pumpUntil([&] { return state(reader).page == page; }));

        // Hidden: the page is laid out again over the taller area.
        clickMiddle(reader);
        PageState hidden;
        ASSERT_TRUE(pumpUntil([&] {
            hidden = state(reader);
            return !reader->GetReaderToolBar()->IsShown() && hidden.laidOut == hidden.area &&
                   hidden.laidOut != withBar;
        })) << hidden.laidOut << " / " << hidden.area;
        // Shown again: the page it was on.
        clickMiddle(reader);
        PageState shown;
        ASSERT_TRUE(pumpUntil([&] {
            shown = state(reader);
            return reader->GetReaderToolBar()->IsShown() && shown.laidOut == withBar && shown.area == withBar;
        })) << shown.laidOut << " / " << shown.area;
        EXPECT_EQ(0, shown.component);
        EXPECT_EQ(page, shown.page) << "hidden at " << hidden.page << " of " << hidden.pages;
        EXPECT_EQ(at.pages, shown.pages);
    }
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return window->GetBrowserFrame() == nullptr; }));
}
