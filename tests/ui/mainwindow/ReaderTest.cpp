// The EPUB reader opened from the main window, with the real playback
// server, the built-in viewer page and WebKitGTK: pages turned across
// chapters, a bookmark added, found in "Go To" and removed there, a display
// setting applied at once, and the reading position kept from one opening
// of the book to the next.
#include "PlaybackFixture.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/viewers/VPReaderFrame.h"
#include "ui/viewers/VPReaderNavigateDialog.h"
#include "ui/viewers/VPReaderSettingsDialog.h"

#include "library/item/BookmarkList.h"
#include "support/PlaybackFixtures.h"

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

#include <Poco/URI.h>

#include <functional>
#include <regex>

using namespace QeraTest;

namespace {

// Answers each modal dialog with the handler's answer, without showing it.
class DialogAnswers : public wxModalDialogHook {
public:
    std::function<int(wxDialog*)> handler;
    std::vector<std::string> titles;

    DialogAnswers() { Register(); }
    ~DialogAnswers() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        titles.push_back(dialog->GetTitle().utf8_string());
        return handler ? handler(dialog) : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

std::string chapterPage(const std::string& title, int paragraphs, const std::string& extra = "") {
    std::string body = "<h1 id=\"top\">" + title + "</h1>" + extra;
    for (int i = 0; i < paragraphs; ++i) {
        body += "<p id=\"p" + std::to_string(i) + "\">" + title + ", paragraph " + std::to_string(i) +
                ". The quick brown fox jumps over the lazy dog, and then it runs around the field twice "
                "before it lies down in the shade of the old oak tree to rest for a while.</p>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>" + title + "</title></head><body>" + body + "</body></html>";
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
    bool ready = false, controls = false;
};

class ReaderTest : public PlaybackFixture {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        wxImage::AddHandler(new wxPNGHandler);
        bookZip(_dir.file("work"), _contentPath + "/Book.epub",
                {{"OEBPS/content.opf", bookOpf({{"c1", "text/ch1.xhtml"}, {"c2", "text/ch2.xhtml"},
                                                {"c3", "text/ch3.xhtml"}})},
                 {"OEBPS/toc.ncx", ncxXml(navPoint("Part One", "text/ch1.xhtml",
                                                   navPoint("Arrival", "text/ch1.xhtml") +
                                                       navPoint("", "text/ch2.xhtml")) +
                                          navPoint("It's \"Done\"", "text/ch3.xhtml#p20"))},
                 {"OEBPS/text/ch1.xhtml", chapterPage("One", 40, "<p><img id=\"pic\" src=\"../images/pic.png\" "
                                                                 "alt=\"picture\"/></p>")},
                 {"OEBPS/text/ch2.xhtml", chapterPage("Two", 40)},
                 {"OEBPS/text/ch3.xhtml", chapterPage("Three", 40)},
                 {"OEBPS/images/pic.png", pngBytes()}});
    }

    VPReaderFrame* playBook(VellMoviesContentList* window) {
        EXPECT_NE(nullptr, select(window, "Book"));
        command(window, ContentList::ID_PLAY_PAUSE);
        VPReaderFrame* reader = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            reader = dynamic_cast<VPReaderFrame*>(window->GetBrowserFrame());
            return reader != nullptr && reader->IsShown() && state(reader).ready;
        }));
        return reader;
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
        s.controls = text.find("\"controls\":true") != std::string::npos;
        return s;
    }

    // Whether the page came to lay the book out over the area it has with
    // the tool bar: it shows the book first, then asks for the tool bar and
    // lays the book out again.
    // The page's area follows the view's size only once the engine has
    // passed the view's new size to the page: until then the layout of the
    // larger area before the tool bar showed still matches the area, and
    // the page's relayout may come between two looks.
    static bool laidOutWithToolBar(VPReaderFrame* reader) {
        return pumpUntil([&] {
            if (!reader->GetReaderToolBar()->IsShown()) {
                return false;
            }
            const int height = reader->GetWebView()->GetClientSize().GetHeight();
            return script(reader, "var box = document.getElementById('pages'); String(window.innerHeight == " +
                                      std::to_string(height) +
                                      " && window.reader.state().laidOut == box.clientWidth + 'x' + "
                                      "box.clientHeight)") == "true";
        });
    }

    static std::string script(VPReaderFrame* reader, const std::string& code) {
        wxString result;
        EXPECT_TRUE(reader->GetWebView()->RunScript(wxString::FromUTF8(code), &result)) << code;
        return result.utf8_string();
    }

    static void tool(VPReaderFrame* reader, int id) {
        wxCommandEvent event(wxEVT_TOOL, id);
        event.SetEventObject(reader->GetReaderToolBar());
        reader->ProcessWindowEvent(event);
    }

    // Turns a page and waits until the page shows where it went.
    static ReaderState turn(VPReaderFrame* reader, int id) {
        const ReaderState before = state(reader);
        tool(reader, id);
        ReaderState after;
        EXPECT_TRUE(pumpUntil([&] {
            after = state(reader);
            return after.component != before.component || after.page != before.page;
        }));
        return after;
    }
};

} // namespace

TEST_F(ReaderTest, PagesBookmarksSettingsAndThePositionOfABookInTheReader) {
    DialogAnswers dialogs;
    YEX::ContentManager manager;
    manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    VPReaderFrame* reader = playBook(window);
    ASSERT_NE(nullptr, reader);
    YEX::ContentItem* book = window->GetItemAction()->getItem();
    EXPECT_FALSE(window->IsShown());
    EXPECT_TRUE(reader->IsViewerMode());
    EXPECT_EQ("Book - " + wxTheApp->GetAppDisplayName().utf8_string(), reader->GetTitle().utf8_string());
    ReaderState at = state(reader);
    EXPECT_EQ(0, at.component);
    EXPECT_EQ(0, at.page);
    ASSERT_GT(at.pages, 1) << "a chapter of several pages";
    // The page asked for the tool bar; the image of the chapter was found.
    EXPECT_TRUE(pumpUntil([&] { return reader->GetReaderToolBar()->IsShown(); }));
    EXPECT_EQ("40", script(reader, "String(document.getElementById('pic').naturalWidth)"));

    // Forward through every page of the first chapter into the second, and
    // back onto the first chapter's last page.
    const int firstPages = at.pages;
    for (int page = 1; page < firstPages; ++page) {
        at = turn(reader, VPReaderFrame::ID_PAGE_NEXT);
        ASSERT_EQ(0, at.component);
        ASSERT_EQ(page, at.page);
    }
    at = turn(reader, VPReaderFrame::ID_PAGE_NEXT);
    EXPECT_EQ(1, at.component);
    EXPECT_EQ(0, at.page);
    at = turn(reader, VPReaderFrame::ID_PAGE_PREV);
    EXPECT_EQ(0, at.component);
    EXPECT_EQ(firstPages - 1, at.page);
    at = turn(reader, VPReaderFrame::ID_PAGE_NEXT);
    at = turn(reader, VPReaderFrame::ID_PAGE_NEXT);
    ASSERT_EQ(1, at.component);
    ASSERT_EQ(1, at.page);

    // A bookmark: the page asks, the dialog offers the chapter's title.
    std::string offered;
    dialogs.handler = [&](wxDialog* dialog) {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            offered = entry->GetValue().utf8_string();
            entry->SetValue("Second chapter, page two");
            return wxID_OK;
        }
        return wxID_CANCEL;
    };
    tool(reader, VPReaderFrame::ID_ADD_BOOKMARK);
    ASSERT_TRUE(pumpUntil([&] { return !dialogs.titles.empty(); }));
    EXPECT_EQ("Add Bookmark", dialogs.titles.back());
    EXPECT_EQ("Two", offered) << "the heading of a chapter without a title";
    YEX::BookmarkList stored;
    book->loadBookmarks(stored);
    ASSERT_EQ(1u, stored.bookmarks.size());
    EXPECT_EQ("Second chapter, page two", stored.bookmarks[0].getTitle());
    EXPECT_EQ(0, stored.bookmarks[0].getChapter());

    // Elsewhere, then "Go To" shows the chapters and the bookmark, which
    // brings the page back.
    at = turn(reader, VPReaderFrame::ID_PAGE_PREV);
    at = turn(reader, VPReaderFrame::ID_PAGE_PREV);
    ASSERT_EQ(0, at.component);
    std::vector<std::string> chapters, bookmarks;
    dialogs.handler = [&](wxDialog* dialog) {
        auto* go = dynamic_cast<VPReaderNavigateDialog*>(dialog);
        if (go == nullptr) {
            return wxID_CANCEL;
        }
        for (unsigned i = 0; i < go->GetChapterList()->GetCount(); ++i) {
            chapters.push_back(go->GetChapterList()->GetString(i).utf8_string());
        }
        for (unsigned i = 0; i < go->GetBookmarkList()->GetCount(); ++i) {
            bookmarks.push_back(go->GetBookmarkList()->GetString(i).utf8_string());
        }
        go->GetNotebook()->SetSelection(1);
        go->GetBookmarkList()->SetSelection(0);
        EXPECT_EQ(-1, go->GetSelectedChapter());
        return wxID_OK;
    };
    tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
    ASSERT_TRUE(pumpUntil([&] {
        at = state(reader);
        return at.component == 1 && at.page == 1;
    })) << at.component << "/" << at.page;
    EXPECT_EQ((std::vector<std::string>{"Part One", "Part One: Arrival", "Chapter 3", "It's \"Done\""}),
              chapters);
    EXPECT_EQ(std::vector<std::string>{"Second chapter, page two"}, bookmarks);

    // A chapter with a fragment whose title has both quotes: its page.
    dialogs.handler = [&](wxDialog* dialog) {
        auto* go = dynamic_cast<VPReaderNavigateDialog*>(dialog);
        if (go == nullptr) {
            return wxID_CANCEL;
        }
        go->GetNotebook()->SetSelection(0);
        go->GetChapterList()->SetSelection(3);
        return wxID_OK;
    };
    tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
    ASSERT_TRUE(pumpUntil([&] { return state(reader).component == 2; }));
    EXPECT_GT(state(reader).page, 0) << "the fragment's paragraph lies past the first page";

    // Removing the bookmark in "Go To" and leaving with Cancel stores an
    // empty list.
    dialogs.handler = [&](wxDialog* dialog) {
        auto* go = dynamic_cast<VPReaderNavigateDialog*>(dialog);
        if (go == nullptr) {
            return wxID_CANCEL;
        }
        go->GetNotebook()->SetSelection(1);
        go->GetBookmarkList()->SetSelection(0);
        wxCommandEvent press(wxEVT_BUTTON, go->GetRemoveButton()->GetId());
        press.SetEventObject(go->GetRemoveButton());
        go->GetRemoveButton()->ProcessWindowEvent(press);
        EXPECT_EQ(0u, go->GetBookmarkList()->GetCount());
        return wxID_CANCEL;
    };
    const size_t shownBefore = dialogs.titles.size();
    tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
    ASSERT_TRUE(pumpUntil([&] { return dialogs.titles.size() > shownBefore; }));
    YEX::BookmarkList afterRemoval;
    book->loadBookmarks(afterRemoval);
    EXPECT_TRUE(afterRemoval.bookmarks.empty());

    // A display setting: stored, served, and applied to the page at once.
    const std::string baseFont = script(reader, "getComputedStyle(document.getElementById('content')).fontSize");
    dialogs.handler = [&](wxDialog* dialog) {
        auto* settings = dynamic_cast<VPReaderSettingsDialog*>(dialog);
        if (settings == nullptr) {
            return wxID_CANCEL;
        }
        settings->InitDialog();
        EXPECT_EQ(100, settings->GetFontSizeSpin()->GetValue());
        settings->GetFontSizeSpin()->SetValue(150);
        settings->GetThemeChoice()->SetSelection(2);
        EXPECT_TRUE(settings->TransferDataFromWindow());
        return wxID_OK;
    };
    tool(reader, VPReaderFrame::ID_SETTINGS);
    const double base = std::stod(baseFont);
    ASSERT_TRUE(pumpUntil([&] {
        const std::string now = script(reader, "getComputedStyle(document.getElementById('content')).fontSize");
        return std::abs(std::stod(now) - base * 1.5) < 0.5;
    })) << baseFont;
    EXPECT_EQ("rgb(18, 18, 18)", script(reader, "getComputedStyle(document.body).backgroundColor"));
    const std::string played = window->GetPlaybackURL().utf8_string();
    const HttpAnswer prefs =
        curl(_dir.path(), played + "__preferences.json",
             "-H " + shellQuote(YEX::PlaybackHTTPServerParams::READER_TOKEN_HEADER + ": " +
                                window->GetPlaybackServer()->getParams(played)->getReaderToken()));
    EXPECT_NE(std::string::npos, prefs.body.find("\"epub_fontscale\":\"150\"")) << prefs.body;
    EXPECT_NE(std::string::npos, prefs.body.find("\"epub_theme\":\"night\"")) << prefs.body;

    // Closing keeps the place; the book opens there again.
    at = state(reader);
    wxWeakRef<wxFrame> closed(reader);
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return !closed; }));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(nullptr, window->GetBrowserFrame());
    reader = playBook(window);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(laidOutWithToolBar(reader));
    const ReaderState reopened = state(reader);
    EXPECT_EQ(at.component, reopened.component);
    EXPECT_EQ(at.page, reopened.page);
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return window->GetBrowserFrame() == nullptr; }));
}

namespace {

// The offset in the shown chapter's text (its text nodes' characters, in
// order) of the first character other than a space that the page shows; -1
// when none does. Found character by character from where each one lies,
// not from where the viewer thinks it is.
std::string firstCharacterScript(int page) {
    return "(function (page) { var box = document.getElementById('pages'), stride = box.clientWidth,"
           " left = box.getBoundingClientRect().left - box.scrollLeft; var before = 0;"
           " var walker = document.createTreeWalker(document.getElementById('content'), NodeFilter.SHOW_TEXT);"
           " for (var node = walker.nextNode(); node; node = walker.nextNode()) {"
           "  for (var i = 0; i < node.length; ++i) { if (/\\s/.test(node.data[i])) { continue; }"
           "   var range = document.createRange(); range.setStart(node, i); range.setEnd(node, i + 1);"
           "   var rect = range.getClientRects()[0];"
           "   if (rect && Math.floor((rect.left - left) / stride) === page) { return before + i; } }"
           "  before += node.length; }"
           " return -1; })(" + std::to_string(page) + ")";
}

// The page that shows the character at the offset in the shown chapter's
// text; -1 when none does.
std::string pageOfCharacterScript(int offset) {
    return "(function (offset) { var box = document.getElementById('pages'), stride = box.clientWidth,"
           " left = box.getBoundingClientRect().left - box.scrollLeft; var before = 0;"
           " var walker = document.createTreeWalker(document.getElementById('content'), NodeFilter.SHOW_TEXT);"
           " for (var node = walker.nextNode(); node; node = walker.nextNode()) {"
           "  if (before + node.length > offset) { var range = document.createRange();"
           "   range.setStart(node, offset - before); range.setEnd(node, offset - before + 1);"
           "   return Math.floor((range.getClientRects()[0].left - left) / stride); }"
           "  before += node.length; }"
           " return -1; })(" + std::to_string(offset) + ")";
}

} // namespace

// A bookmark opens on the page that holds the place it was made at, also
// after the type has grown and the chapter has more pages; and the book
// opens again where the last bookmark went.
TEST_F(ReaderTest, ABookmarkOpensOnThePageHoldingItsPlaceAfterTheTypeSizeChanged) {
    DialogAnswers dialogs;
    YEX::ContentManager manager;
    manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    VPReaderFrame* reader = playBook(window);
    ASSERT_NE(nullptr, reader);
    YEX::ContentItem* book = window->GetItemAction()->getItem();
    ASSERT_TRUE(pumpUntil([&] { return reader->GetReaderToolBar()->IsShown(); }));
    const int pages = state(reader).pages;
    ASSERT_GE(pages, 4) << "a chapter of several pages";

    // A bookmark on every page after the first, each at the first
    // character the page shows.
    std::vector<int> places;
    for (int page = 1; page < pages; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(page, turn(reader, VPReaderFrame::ID_PAGE_NEXT).page);
        places.push_back(std::stoi(script(reader, firstCharacterScript(page))));
        ASSERT_GE(places.back(), 0);
        dialogs.handler = [&](wxDialog* dialog) {
            auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
            if (entry == nullptr) {
                return wxID_CANCEL;
            }
            entry->SetValue(wxString::Format("Page %d", page));
            return wxID_OK;
        };
        tool(reader, VPReaderFrame::ID_ADD_BOOKMARK);
        ASSERT_TRUE(pumpUntil([&] {
            YEX::BookmarkList stored;
            book->loadBookmarks(stored);
            return stored.bookmarks.size() == places.size();
        }));
    }

    // The type half as large again: the chapter has more pages.
    dialogs.handler = [&](wxDialog* dialog) {
        auto* settings = dynamic_cast<VPReaderSettingsDialog*>(dialog);
        if (settings == nullptr) {
            return wxID_CANCEL;
        }
        settings->InitDialog();
        settings->GetFontSizeSpin()->SetValue(150);
        EXPECT_TRUE(settings->TransferDataFromWindow());
        return wxID_OK;
    };
    tool(reader, VPReaderFrame::ID_SETTINGS);
    ASSERT_TRUE(pumpUntil([&] { return state(reader).pages > pages; }));

    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        // From another chapter, so that the bookmark's arrival shows: the
        // position it stores once its page is shown.
        reader->LoadChapter(2);
        ASSERT_TRUE(pumpUntil([&] { return book->getResumeBookmark().getDataString().compare(0, 4, "c=1;") == 0; }));
        dialogs.handler = [&](wxDialog* dialog) {
            auto* go = dynamic_cast<VPReaderNavigateDialog*>(dialog);
            if (go == nullptr) {
                return wxID_CANCEL;
            }
            go->GetNotebook()->SetSelection(1);
            go->GetBookmarkList()->SetSelection(static_cast<int>(i));
            return wxID_OK;
        };
        tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
        ASSERT_TRUE(pumpUntil([&] { return book->getResumeBookmark().getDataString().compare(0, 4, "c=0;") == 0; }));
        const ReaderState at = state(reader);
        ASSERT_EQ(0, at.component);
        EXPECT_EQ(std::stoi(script(reader, pageOfCharacterScript(places[i]))), at.page)
            << "bookmarked on page " << i + 1 << " of " << pages << ", now " << at.pages << " pages";
    }

    // Opened again, the book shows the last bookmark's place, once laid
    // out over the area it has with the tool bar.
    wxWeakRef<wxFrame> closed(reader);
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return !closed; }));
    reader = playBook(window);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(laidOutWithToolBar(reader));
    EXPECT_EQ(0, state(reader).component);
    EXPECT_EQ(std::stoi(script(reader, pageOfCharacterScript(places.back()))), state(reader).page);
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return window->GetBrowserFrame() == nullptr; }));
}

// The reader's navigation filter and the page's commands, a damaged stored
// bookmark list, and bookmark data that reaches the page's script as it was
// stored, quotes, backslashes and line terminators included.
TEST_F(ReaderTest, CommandsOfThePageTheNavigationFilterAndBookmarkDataThatReachesThePageUnchanged) {
    DialogAnswers dialogs;
    std::vector<std::string> browsed;
    ExternalBrowser::SetLauncher([&](const wxString& url) {
        browsed.push_back(url.utf8_string());
        return true;
    });
    YEX::ContentManager manager;
    manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    YEX::ContentItem* book = rowTitled(window->GetItemList(), "Book");
    ASSERT_NE(nullptr, book);
    book->writeUserData("bookmarks", "<Bookmarks><Bookmark><Title>cut off");
    VPReaderFrame* reader = playBook(window);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(pumpUntil([&] { return reader->GetReaderToolBar()->IsShown(); }));

    struct Case {
        std::string url;
        bool loads;
        bool browser;
        int toolBar; // -1 unchanged, 0 hidden, 1 shown
    };
    const std::string local = window->GetPlaybackURL().utf8_string();
    const std::vector<Case> cases = {
        {"vpreader://controls/hide", false, false, 0},
        {"vpreader://controls/show", false, false, 1},
        {"vpreader://elsewhere/hide", false, false, -1},
        // A file of the book opens inside the viewer, never in its place.
        {local + "OEBPS/text/ch2.xhtml", false, false, -1},
        {local + "__viewer.html", true, false, -1},
        {"http://example.org/publisher", false, true, -1},
        {"https://example.org/publisher", false, true, -1},
        {"file:///etc/hostname", false, false, -1},
        {"data:text/html,<b>x</b>", false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        browsed.clear();
        const bool shownBefore = reader->GetReaderToolBar()->IsShown();
        // As the user's navigations: the browser opens for no other.
        wxWebViewEvent event(wxEVT_WEBVIEW_NAVIGATING, reader->GetWebView()->GetId(), wxString::FromUTF8(c.url), "",
                             wxWEBVIEW_NAV_ACTION_USER);
        event.SetEventObject(reader->GetWebView());
        reader->GetWebView()->ProcessWindowEvent(event);
        EXPECT_EQ(c.loads, event.IsAllowed());
        EXPECT_EQ(c.browser ? std::vector<std::string>{c.url} : std::vector<std::string>(), browsed);
        EXPECT_EQ(c.toolBar == -1 ? shownBefore : c.toolBar == 1, reader->GetReaderToolBar()->IsShown());
    }

    // "Go To" over the damaged list: the chapters, no bookmark page, and
    // the damaged entry left as it was.
    size_t pages = 0, rows = 0;
    dialogs.handler = [&](wxDialog* dialog) {
        if (auto* go = dynamic_cast<VPReaderNavigateDialog*>(dialog)) {
            pages = go->GetNotebook()->GetPageCount();
            rows = go->GetChapterList()->GetCount();
        }
        return wxID_CANCEL;
    };
    tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
    ASSERT_TRUE(pumpUntil([&] { return !dialogs.titles.empty(); }));
    EXPECT_EQ("Go To", dialogs.titles.back());
    EXPECT_EQ(1u, pages);
    EXPECT_EQ(4u, rows);
    EXPECT_EQ("<Bookmarks><Bookmark><Title>cut off", book->readUserData("bookmarks"));
    dialogs.titles.clear();

    // An add-bookmark command with the title "null": the dialog opens
    // empty, after the navigation has returned; the damaged list is read as
    // none and replaced.
    std::string offered = "unset";
    dialogs.handler = [&](wxDialog* dialog) {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            offered = entry->GetValue().utf8_string();
            entry->SetValue("Intro");
            return wxID_OK;
        }
        return wxID_CANCEL;
    };
    // (The stored list is XML, which keeps no CR: none here.)
    const std::string data = "c=0;f=0 it's a \\ back\nslash\xE2\x80\xA8line\xE2\x80\xA9para\"end\"";
    Poco::URI command("vpreader://window/addbookmark");
    command.addQueryParameter("bookmark_title", "null");
    command.addQueryParameter("bookmark_position", "12");
    command.addQueryParameter("bookmark_data", data);
    wxWebViewEvent add(wxEVT_WEBVIEW_NAVIGATING, reader->GetWebView()->GetId(),
                       wxString::FromUTF8(command.toString()), "");
    add.SetEventObject(reader->GetWebView());
    reader->GetWebView()->ProcessWindowEvent(add);
    EXPECT_FALSE(add.IsAllowed());
    EXPECT_TRUE(dialogs.titles.empty()) << "the dialog waits until the navigation has returned";
    ASSERT_TRUE(pumpUntil([&] { return !dialogs.titles.empty(); }));
    EXPECT_EQ("", offered);
    YEX::BookmarkList stored;
    book->loadBookmarks(stored);
    ASSERT_EQ(1u, stored.bookmarks.size());
    EXPECT_EQ("Intro", stored.bookmarks[0].getTitle());
    EXPECT_EQ(12, stored.bookmarks[0].getPosition());
    EXPECT_EQ(0, stored.bookmarks[0].getChapter());
    EXPECT_EQ(data, stored.bookmarks[0].getDataString());

    // Chosen in "Go To", the data reaches the page's function unchanged.
    script(reader, "window.viewerGotoBookmark = function (d) { window.gotBookmark = d; }; 'set'");
    dialogs.handler = [&](wxDialog* dialog) {
        auto* go = dynamic_cast<VPReaderNavigateDialog*>(dialog);
        if (go == nullptr) {
            return wxID_CANCEL;
        }
        go->GetNotebook()->SetSelection(1);
        go->GetBookmarkList()->SetSelection(0);
        return wxID_OK;
    };
    tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
    ASSERT_TRUE(pumpUntil([&] { return script(reader, "typeof window.gotBookmark") == "string"; }));
    EXPECT_EQ(data, script(reader, "window.gotBookmark"));
    ExternalBrowser::SetLauncher(ExternalBrowser::Launcher());
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return window->GetBrowserFrame() == nullptr; }));
}

// The viewer page turns the pages of a book of one or two content files as
// of any other: the tools to do so stay enabled.
TEST_F(ReaderTest, ABookOfTwoContentFilesCanBePagedForwardWithTheTool) {
    bookZip(_dir.file("work"), _contentPath + "/Short.epub",
            {{"OEBPS/content.opf", bookOpf({{"a", "a.xhtml"}, {"b", "b.xhtml"}}, false)},
             {"OEBPS/a.xhtml", chapterPage("Alpha", 40)},
             {"OEBPS/b.xhtml", chapterPage("Beta", 5)}});
    YEX::ContentManager manager;
    manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 2);
    YEX::ContentItem* shortBook = nullptr;
    for (size_t row = 0; row < window->GetItemList()->GetRowCount(); ++row) {
        YEX::ContentItem* item = window->GetItemList()->GetRowItem(row);
        if (item->localFileName().find("Short.epub") != std::string::npos) {
            shortBook = item;
        }
    }
    ASSERT_NE(nullptr, shortBook);
    window->GetItemList()->setSelectedItem(shortBook, true);
    command(window, ContentList::ID_PLAY_PAUSE);
    VPReaderFrame* reader = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        reader = dynamic_cast<VPReaderFrame*>(window->GetBrowserFrame());
        return reader != nullptr && reader->IsShown() && state(reader).ready;
    }));
    EXPECT_TRUE(reader->GetReaderToolBar()->GetToolEnabled(VPReaderFrame::ID_PAGE_NEXT));
    EXPECT_EQ(nullptr, reader->GetReaderToolBar()->FindById(VPReaderFrame::ID_SHOW_CHAPTERS))
        << "no Go To for a book without chapters";
    const ReaderState next = turn(reader, VPReaderFrame::ID_PAGE_NEXT);
    EXPECT_EQ(0, next.component);
    EXPECT_EQ(1, next.page);
    reader->Close();
    ASSERT_TRUE(pumpUntil([&] { return window->GetBrowserFrame() == nullptr; }));
}

// With the user setting "ForceViewer" off, the reader shows the book's
// content documents themselves: the page tools go from one to the next and
// follow the document shown, the zoom tools zoom the web view, Go To loads
// a chapter's document, and the document shown when the frame closes is
// where the book opens again; a damaged stored position opens at the start.
TEST_F(ReaderTest, TheLegacyPageModeShowsOneContentDocumentAtATimeAndKeepsTheDocumentShown) {
    wxConfigBase::Get()->Write("ForceViewer", false);
    DialogAnswers dialogs;
    YEX::ContentManager manager;
    manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);

    // The reader, once its web view shows the content document that ends so.
    auto shows = [](VPReaderFrame* reader, const std::string& file) {
        const std::string url = reader->GetWebView()->GetCurrentURL().utf8_string();
        return !reader->GetWebView()->IsBusy() && url.size() >= file.size() &&
               url.compare(url.size() - file.size(), file.size(), file) == 0;
    };
    auto openBook = [&](const std::string& file) {
        EXPECT_NE(nullptr, select(window, "Book"));
        command(window, ContentList::ID_PLAY_PAUSE);
        VPReaderFrame* reader = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            reader = dynamic_cast<VPReaderFrame*>(window->GetBrowserFrame());
            return reader != nullptr && reader->IsShown() && shows(reader, file);
        })) << (reader != nullptr ? reader->GetWebView()->GetCurrentURL().utf8_string() : std::string());
        return reader;
    };
    auto closeBook = [&](VPReaderFrame* reader) {
        reader->Close();
        ASSERT_TRUE(pumpUntil([&] { return window->GetBrowserFrame() == nullptr; }));
    };
    auto enabled = [](VPReaderFrame* reader, int id) { return reader->GetReaderToolBar()->GetToolEnabled(id); };

    VPReaderFrame* reader = openBook("/text/ch1.xhtml");
    ASSERT_NE(nullptr, reader);
    EXPECT_FALSE(reader->IsViewerMode());
    wxToolBar* tools = reader->GetReaderToolBar();
    EXPECT_TRUE(tools->IsShown());
    EXPECT_NE(nullptr, tools->FindById(VPReaderFrame::ID_ZOOM_IN));
    EXPECT_EQ(nullptr, tools->FindById(VPReaderFrame::ID_ADD_BOOKMARK)) << "bookmarks belong to the viewer page";
    EXPECT_EQ(nullptr, tools->FindById(VPReaderFrame::ID_SETTINGS));
    EXPECT_TRUE(reader->GetWebView()->GetCurrentURL().StartsWith("http://127.0.0.1:5359/"));

    // Forward to the last document and back one; the tools follow.
    struct Step {
        int tool;
        std::string file;
        int index;
        bool previous, next;
    };
    const std::vector<Step> steps = {
        {VPReaderFrame::ID_PAGE_NEXT, "/text/ch2.xhtml", 1, true, true},
        {VPReaderFrame::ID_PAGE_NEXT, "/text/ch3.xhtml", 2, true, false},
        {VPReaderFrame::ID_PAGE_PREV, "/text/ch2.xhtml", 1, true, true},
        {VPReaderFrame::ID_GOTO_COVER, "/text/ch1.xhtml", 0, false, true},
    };
    EXPECT_EQ(0, reader->GetPageIndex());
    EXPECT_FALSE(enabled(reader, VPReaderFrame::ID_PAGE_PREV));
    EXPECT_FALSE(enabled(reader, VPReaderFrame::ID_GOTO_COVER));
    EXPECT_TRUE(enabled(reader, VPReaderFrame::ID_PAGE_NEXT));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        tool(reader, step.tool);
        ASSERT_TRUE(pumpUntil([&] { return shows(reader, step.file) && reader->GetPageIndex() == step.index; }))
            << reader->GetWebView()->GetCurrentURL();
        EXPECT_EQ(step.previous, enabled(reader, VPReaderFrame::ID_PAGE_PREV));
        EXPECT_EQ(step.previous, enabled(reader, VPReaderFrame::ID_GOTO_COVER));
        EXPECT_EQ(step.next, enabled(reader, VPReaderFrame::ID_PAGE_NEXT));
    }

    // The zoom tools step the web view's zoom, each off at its end.
    const wxWebViewZoom start = reader->GetWebView()->GetZoom();
    tool(reader, VPReaderFrame::ID_ZOOM_IN);
    EXPECT_EQ(start + 1, reader->GetWebView()->GetZoom());
    while (reader->GetWebView()->GetZoom() < wxWEBVIEW_ZOOM_LARGEST) {
        tool(reader, VPReaderFrame::ID_ZOOM_IN);
    }
    EXPECT_FALSE(enabled(reader, VPReaderFrame::ID_ZOOM_IN));
    EXPECT_TRUE(enabled(reader, VPReaderFrame::ID_ZOOM_OUT));
    while (reader->GetWebView()->GetZoom() > wxWEBVIEW_ZOOM_TINY) {
        tool(reader, VPReaderFrame::ID_ZOOM_OUT);
    }
    EXPECT_FALSE(enabled(reader, VPReaderFrame::ID_ZOOM_OUT));
    EXPECT_TRUE(enabled(reader, VPReaderFrame::ID_ZOOM_IN));

    // Go To loads the chosen chapter's document: "It's "Done"" names the
    // third with a fragment.
    dialogs.handler = [&](wxDialog* dialog) {
        if (auto* navigate = dynamic_cast<VPReaderNavigateDialog*>(dialog)) {
            navigate->GetNotebook()->SetSelection(0);
            navigate->GetChapterList()->SetSelection(3);
            return wxID_OK;
        }
        return wxID_CANCEL;
    };
    tool(reader, VPReaderFrame::ID_SHOW_CHAPTERS);
    ASSERT_TRUE(pumpUntil([&] { return shows(reader, "/text/ch3.xhtml#p20") && reader->GetPageIndex() == 2; }))
        << reader->GetWebView()->GetCurrentURL();
    dialogs.handler = nullptr;

    // The document shown at the close is where the book opens again.
    closeBook(reader);
    YEX::ContentItem* book = rowTitled(window->GetItemList(), "Book");
    ASSERT_NE(nullptr, book);
    EXPECT_EQ(2, [&] {
        YEX::BookmarkList stored;
        stored.load(book->readUserData("LegacyReaderResumeBookmark"));
        return stored.bookmarks.size() == 1 ? stored.bookmarks.front().getChapter() : -1;
    }());
    reader = openBook("/text/ch3.xhtml");
    ASSERT_NE(nullptr, reader);
    EXPECT_TRUE(pumpUntil([&] { return reader->GetPageIndex() == 2; })) << reader->GetPageIndex();
    EXPECT_TRUE(enabled(reader, VPReaderFrame::ID_PAGE_PREV));
    EXPECT_FALSE(enabled(reader, VPReaderFrame::ID_PAGE_NEXT));
    closeBook(reader);

    // A damaged position opens the book at its first document.
    book->writeUserData("LegacyReaderResumeBookmark", "<not a list");
    reader = openBook("/text/ch1.xhtml");
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(0, reader->GetPageIndex());
    closeBook(reader);
}
