// URLs whose path or query does not decode ("%zz"), as a page of a package
// may link or a script may navigate to: what the server tells a web view of
// them, and what it answers curl asking for them. Neither throws; the
// server answers 400 and serves on.
#include "support/PackageFixtures.h"
#include "support/PlaybackFixtures.h"

#include "playback/PlaybackHTTPServer.h"

#include <gtest/gtest.h>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::PlaybackHTTPServer;

TEST(PlaybackBadURLTest, AURLThatDoesNotDecodeIsNoPageAndIsAnsweredBadRequest) {
    TempDir dir;
    pythonZip(dir.file("work"), dir.file("Guide.vellpackage"),
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "Guide", "2020", "Ann", "")},
               {"CONTENT/index.html", "<html><body><a href=\"page2.html?x=%zz\">bad</a></body></html>"},
               {"CONTENT/page2.html", "<html><body>Second</body></html>"}});
    ServedItem served(dir.file("Guide.vellpackage"), ContentItem::CT_PACKAGE);

    struct Case {
        std::string rest; // after the base URL
        int status;       // curl's
        int kind;         // of getNavigationInformation
    };
    const std::vector<Case> cases = {
        {"/page2.html?x=%zz", 400, PlaybackHTTPServer::NAV_OTHER},
        {"/page2.html?x=1&VPNav=%2", 400, PlaybackHTTPServer::NAV_OTHER},
        {"/%zz.html", 400, PlaybackHTTPServer::NAV_OTHER},
        {"/page2.html?x=%41", 200, PlaybackHTTPServer::NAV_PAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        const std::string url = served.url(c.rest);
        const PlaybackHTTPServer::NavigationInformation info = served.server.getNavigationInformation(url);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_FALSE(info.flag);
        EXPECT_EQ(info.viewerURL, "");
        const HttpAnswer answer = curl(dir.path(), url);
        EXPECT_EQ(answer.exitCode, 0) << answer.output;
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 400) {
            EXPECT_EQ(answer.body, "Error\n400: Bad Request\nUrl: /" + served.params->getRequestId() + c.rest + "\n");
        } else {
            EXPECT_EQ(answer.body, "<html><body>Second</body></html>");
        }
    }
    EXPECT_EQ(served.server.getContainerFileNameFromURL(served.url("/%zz.pdf")), "");
    EXPECT_EQ(served.server.getContainerFileNameFromURL(served.url("/docs/a.pdf")), "CONTENT/docs/a.pdf");
    // The server serves on.
    EXPECT_EQ(curl(dir.path(), served.url("/index.html")).status, 200);
}
