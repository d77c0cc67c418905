// The reader files and the content security policies of a book on the real
// playback server, as curl receives them: "__preferences.json" and
// "__resumedata.json" answer only the reader token that the viewer page was
// given, whatever else a request carries; a book's entries and the viewer
// page come with the policies that keep a book's scripts from running, the
// viewer page's naming its own inline scripts by the hashes that python
// computes from the served page.
#include "support/PlaybackFixtures.h"

#include "library/database/Preferences.h"
#include "library/item/Bookmark.h"
#include "playback/ReaderContentPolicy.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

const char* const VIEWER_PAGE = "<html><head><meta name=\"reader-token\" content=\"@READER_TOKEN@\">"
                                "<script>var first = 1;</script></head><body>"
                                "<SCRIPT type=\"text/javascript\">\nvar second = \"\xC3\xA9\";\n</SCRIPT>"
                                "</body></html>";

std::string tokenHeader(const std::string& token) {
    return "-H " + shellQuote(YEX::PlaybackHTTPServerParams::READER_TOKEN_HEADER + ": " + token);
}

// A book of one chapter, published with the viewer package of the test.
struct PublishedBook {
    TempDir& dir;
    ActiveManager library;
    YEX::ContentItem* item = nullptr;
    Poco::SharedPtr<YEX::PlaybackHTTPServerParams> params;
    YEX::PlaybackHTTPServer server{"127.0.0.1"};

    explicit PublishedBook(TempDir& d) : dir(d) {
        Poco::File(dir.file("resources")).createDirectories();
        pythonZip(dir.file("work"), dir.file("resources/viewer_epub.vellpackage"),
                  {{"CONTENT/index.html", VIEWER_PAGE}});
        library.manager.setResourcePath(dir.file("resources"));
        bookZip(dir.file("work"), dir.file("Book.epub"),
                {{"OEBPS/content.opf", bookOpf({{"c1", "ch1.xhtml"}}, false)},
                 {"OEBPS/ch1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One</p></body></html>"},
                 {"OEBPS/pic.png", "not really a picture"}});
        item = library.manager.requestItemForURL(fileURI(dir.file("Book.epub")), "", "", false, true);
        if (item == nullptr) {
            return;
        }
        item->prepare();
        YEX::PlaybackHTTPServerParams* created = nullptr;
        YEX::ItemPlayback::createPlaybackParams(*item, created);
        params = created;
        server.addParams(params);
        server.start();
    }
    ~PublishedBook() { server.stop(); }
};

} // namespace

TEST(ReaderFilesTest, TheReaderFilesAnswerOnlyTheTokenOfTheViewerPage) {
    TempDir dir;
    PublishedBook book(dir);
    ASSERT_NE(nullptr, book.item);
    book.library.manager.preferences()->write("deviceId", "device-1234");
    YEX::Bookmark stored(12, 3);
    stored.setData("c=0;f=0");
    book.item->setResumeBookmark(stored);
    const std::string token = book.params->getReaderToken();
    ASSERT_GE(token.size(), 32u);
    const std::string base = book.params->getBaseURL() + "/";

    // The token is in the page the viewer shows, nowhere else.
    const HttpAnswer page = curl(dir.path(), base + "__viewer.html");
    ASSERT_EQ(200, page.status);
    EXPECT_NE(std::string::npos, page.body.find("content=\"" + token + "\""));
    EXPECT_EQ(std::string::npos, page.body.find("@READER_TOKEN@"));
    for (const char* other : {"__contentdesc.json", "OEBPS/ch1.xhtml"}) {
        EXPECT_EQ(std::string::npos, curl(dir.path(), base + other).body.find(token)) << other;
    }

    struct Case {
        std::string file;
        std::string headers;
        int status;
    };
    const std::string write = "__resumedata.json?action=set&position=77&chapter=9&data=moved";
    const std::vector<Case> cases = {
        // What a book's markup can ask for: no header at all.
        {"__preferences.json", "", 403},
        {"__resumedata.json", "", 403},
        {write, "", 403},
        // The viewer's own origin and fetch metadata do not stand in for it.
        {write, "-H 'Origin: http://127.0.0.1:5359' -H 'Sec-Fetch-Site: same-origin'", 403},
        {"__preferences.json", tokenHeader(""), 403},
        {"__preferences.json", tokenHeader(token.substr(0, token.size() - 1)), 403},
        {"__preferences.json", tokenHeader(token + "0"), 403},
        {"__preferences.json", tokenHeader(book.params->getRequestId()), 403},
        {"__preferences.json", tokenHeader(token), 200},
        {"__resumedata.json", tokenHeader(token), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.headers);
        const HttpAnswer a = curl(dir.path(), base + c.file, c.headers);
        ASSERT_EQ(0, a.exitCode) << a.output;
        EXPECT_EQ(c.status, a.status);
        if (c.status != 200) {
            EXPECT_EQ(std::string::npos, a.body.find("device-1234"));
            EXPECT_EQ(0, a.body.compare(0, 6, "Error\n")) << a.body;
        }
        EXPECT_EQ(12, book.item->getResumeBookmark().position) << "a refused write stores nothing";
    }
    EXPECT_NE(std::string::npos, curl(dir.path(), base + "__preferences.json", tokenHeader(token)).body.find(
                                     "\"deviceId\":\"device-1234\""));
    // With the token the position moves.
    const HttpAnswer moved = curl(dir.path(), base + write, tokenHeader(token));
    EXPECT_EQ(200, moved.status);
    EXPECT_EQ(77, book.item->getResumeBookmark().position);
    EXPECT_EQ("moved", book.item->getResumeBookmark().getDataString());

    // Another set has a token of its own: this one's does not open it.
    YEX::PlaybackHTTPServerParams* created = nullptr;
    YEX::ItemPlayback::createPlaybackParams(*book.item, created);
    const Poco::SharedPtr<YEX::PlaybackHTTPServerParams> second(created);
    book.server.addParams(second);
    EXPECT_NE(token, second->getReaderToken());
    EXPECT_EQ(403, curl(dir.path(), second->getBaseURL() + "/__preferences.json", tokenHeader(token)).status);
    EXPECT_EQ(200, curl(dir.path(), second->getBaseURL() + "/__preferences.json",
                        tokenHeader(second->getReaderToken())).status);
}

TEST(ReaderFilesTest, ABooksEntriesRunNoScriptAndTheViewerPageOnlyItsOwnInlineScripts) {
    TempDir dir;
    PublishedBook book(dir);
    ASSERT_NE(nullptr, book.item);
    const std::string base = book.params->getBaseURL() + "/";
    for (const char* entry : {"OEBPS/ch1.xhtml", "OEBPS/pic.png", "__contentdesc.json", "blank.html", "mimetype"}) {
        SCOPED_TRACE(entry);
        const HttpAnswer a = curl(dir.path(), base + entry);
        EXPECT_EQ(200, a.status);
        EXPECT_EQ(YEX::ReaderContentPolicy::BOOK, a.header("content-security-policy"));
    }
    const std::string policy = YEX::ReaderContentPolicy::BOOK;
    EXPECT_EQ(0u, policy.find("default-src 'none'; ")) << policy;
    EXPECT_EQ(std::string::npos, policy.find("script-src")) << "no script from a book";
    EXPECT_EQ(std::string::npos, policy.find("connect-src"));

    // The viewer page: python finds its inline scripts and hashes them.
    const HttpAnswer page = curl(dir.path(), base + "__viewer.html");
    ASSERT_EQ(200, page.status);
    writeFile(dir.file("page.html"), page.body);
    const CommandResult hashes = runPython(dir.path(),
                                           "import base64, hashlib, re, sys\n"
                                           "page = open(sys.argv[1], 'rb').read()\n"
                                           "for s in re.findall(rb'<script[^>]*>(.*?)</script>', page, re.S | re.I):\n"
                                           "    print(\"'sha256-\" + base64.b64encode(hashlib.sha256(s).digest())"
                                           ".decode() + \"'\")\n",
                                           {dir.file("page.html")});
    ASSERT_EQ(0, hashes.exitCode) << hashes.output;
    std::string sources;
    std::istringstream lines(hashes.output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        sources += " " + line;
        ++count;
    }
    EXPECT_EQ(2, count);
    EXPECT_EQ("default-src 'none'; script-src 'unsafe-eval'" + sources + "; connect-src 'self'; " +
                  policy.substr(std::string("default-src 'none'; ").size()),
              page.header("content-security-policy"));
}
