// The EPUB viewer page in a second web engine: headless Chromium loads it
// through the same URLs of the real playback server and lays the book out,
// so the page does not lean on WebKit's ways. Chromium dumps the document
// once the page's work is done in its virtual time (network fetches hold
// that clock), not after a guessed wait.
#include "support/PackageFixtures.h"
#include "support/PlaybackFixtures.h"

#include "library/item/ContentItem.h"
#include "playback/ItemPlayback.h"
#include "playback/PlaybackHTTPServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace QeraTest;

TEST(ViewerPageSecondEngineTest, ChromiumShowsTheFirstPageOfTheBookFromTheServedViewerPage) {
    if (!haveProgram("chromium")) {
        GTEST_SKIP() << "chromium is not installed";
    }
    TempDir dir;
    ActiveManager library;
    library.manager.setResourcePath(std::string(QERA_BUILD_DIR) + "/share/QERA Player/YEXResource/");
    std::string chapter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>One</title></head><body><h1>Chapter One</h1>"
                          "<p><img src=\"../images/pic.png\" alt=\"pic\"/></p>";
    for (int i = 0; i < 60; ++i) {
        chapter += "<p>Paragraph " + std::to_string(i) +
                   " of the first chapter, long enough to fill more than one page of the reader.</p>";
    }
    chapter += "</body></html>";
    bookZip(dir.file("work"), dir.file("Book.epub"),
            {{"OEBPS/content.opf", bookOpf({{"c1", "text/one.xhtml"}, {"c2", "text/two.xhtml"}})},
             {"OEBPS/toc.ncx", ncxXml(navPoint("One", "text/one.xhtml") + navPoint("Two", "text/two.xhtml"))},
             {"OEBPS/text/one.xhtml", chapter},
             {"OEBPS/text/two.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h1>Two</h1></body></html>"},
             {"OEBPS/images/pic.png", "not really a picture"}});
    YEX::ContentItem* item = library.manager.requestItemForURL(fileURI(dir.file("Book.epub")), "", "", false, true);
    ASSERT_NE(nullptr, item);
    item->prepare();
    YEX::PlaybackHTTPServerParams* created = nullptr;
    const std::string base = YEX::ItemPlayback::createPlaybackParams(*item, created);
    const Poco::SharedPtr<YEX::PlaybackHTTPServerParams> params(created);
    ASSERT_EQ(1u, params->memoryFiles().count("__viewer.html")) << "the viewer package was found";
    YEX::PlaybackHTTPServer server("127.0.0.1");
    server.addParams(params);
    server.start();

    const CommandResult r = runShell("chromium --headless --no-sandbox --disable-gpu --no-first-run "
                                     "--user-data-dir=" + shellQuote(dir.file("chromium")) +
                                     " --window-size=800,600 --virtual-time-budget=60000 --dump-dom " +
                                     shellQuote(base + "__viewer.html") + " 2>/dev/null");
    server.stop();
    ASSERT_EQ(0, r.exitCode) << r.output;
    const std::string& dom = r.output;
    EXPECT_NE(std::string::npos, dom.find("<h1>Chapter One</h1>")) << dom.substr(0, 2000);
    EXPECT_NE(std::string::npos, dom.find("Paragraph 59 of the first chapter"));
    // The chapter's image is asked for at its place in the book.
    EXPECT_NE(std::string::npos, dom.find("src=\"" + base + "OEBPS/images/pic.png\"")) << dom.substr(0, 2000);
    // The status line counts the chapter's pages: several, the first shown.
    const std::string status = "<div id=\"status\">1 / ";
    const std::size_t at = dom.find(status);
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 3000);
    const std::size_t digits = at + status.size();
    const std::size_t end = dom.find_first_not_of("0123456789", digits);
    ASSERT_TRUE(end != std::string::npos && end > digits && dom.compare(end, 6, "</div>") == 0) << dom.substr(at, 100);
    EXPECT_GT(std::stoi(dom.substr(digits, end - digits)), 1);
}
