// Reading disc and link meta files.
#include "library/package/VellMetaFile.h"

#include "support/TestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QeraTest;
using YEX::VellMetaFile;

namespace {

// Supplies the declaration and the root element that loadData asks for, so that a test spells out
// the keys alone.
std::string meta(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaVellDVD>" + body + "</MetaVellDVD>";
}

} // namespace

TEST(VellMetaFileTest, KeysActionsAndVersions) {
    VellMetaFile file;
    file.loadData(meta("<VersionNeeded>1</VersionNeeded><vellurl>Movie \xC3\xA4.mp4</vellurl>"
                       "<Action>Play</Action><Empty/><!-- a comment -->text between"
                       "<ContentID>first</ContentID><CONTENTID>second</CONTENTID>"));
    EXPECT_EQ(file.requiredVersion(), 1);
    // Names are compared without regard to case; the first of a name counts.
    EXPECT_EQ(file.get(VellMetaFile::VELL_DOWNLOAD_URL), "Movie \xC3\xA4.mp4");
    EXPECT_EQ(file.get("contentid"), "first");
    EXPECT_FALSE(file.has("Empty"));
    // The body has six elements, so this count is not the number of elements in the document.
    EXPECT_EQ(file.size(), 5u);
    // The action comes back as it was written, and isAction ignores case, so callers should
    // compare through isAction.
    EXPECT_EQ(file.action(), "Play");
    EXPECT_TRUE(file.isAction("PLAY"));
    EXPECT_TRUE(file.isAction(VellMetaFile::ACTION_PLAY));
    EXPECT_FALSE(file.isAction("show"));

    // Loading replaces what was there.
    file.loadData(meta("<VellURL>a.mp4</VellURL>"));
    EXPECT_EQ(file.size(), 1u);
    // Defaults for absent keys: no Action means download, and no VersionNeeded means 0 rather than
    // an exception.
    EXPECT_EQ(file.action(), VellMetaFile::ACTION_DOWNLOAD);
    EXPECT_EQ(file.requiredVersion(), 0);

    struct Version {
        std::string text;
        int value;
        bool valid;
    };
    for (const Version& v : std::vector<Version>{{"2", 2, true}, {"1,000", 1000, true}, {"two", 0, false}}) {
        // Loading accepts any text as a version, and the number is parsed when requiredVersion is
        // called. So two throws there and not here, and 1,000 is read as 1000 with its grouping
        // comma.
        file.loadData(meta("<VersionNeeded>" + v.text + "</VersionNeeded>"));
        if (v.valid) {
            EXPECT_EQ(file.requiredVersion(), v.value) << v.text;
        } else {
            EXPECT_THROW(file.requiredVersion(), Poco::SyntaxException) << v.text;
        }
    }
}

TEST(VellMetaFileTest, DocumentsThatAreNoMetaFiles) {
    VellMetaFile file;
    // The second document has the right root element, but a comment stands before it, and that is
    // enough for it to be refused.
    for (const std::string& xml : {std::string("<Other><Action>play</Action></Other>"),
                                   std::string("<!-- first --><MetaVellDVD><Action>play</Action></MetaVellDVD>"),
                                   std::string("<?xml version=\"1.0\"?><metavelldvd/>")}) {
        try {
            file.loadData(xml);
            // Reached when loadData returns without throwing; otherwise a wrongly accepted
            // document would go unnoticed.
            ADD_FAILURE() << xml;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Invalid VellMetaFile") << xml;
        }
    }
    EXPECT_THROW(file.loadData("<MetaVellDVD><Action>"), Poco::Exception);
    EXPECT_THROW(file.loadData(""), Poco::Exception);
}

TEST(VellMetaFileTest, OnlyLocalFilesAreRead) {
    TempDir dir;
    // The percent sign followed by a space is not a valid URL escape, so the name is found only if
    // a plain path is used without decoding.
    const std::string path = dir.file("100% sure.vlli");
    writeFile(path, meta("<VellUrl>film.mp4</VellUrl>"));
    VellMetaFile file;
    file.loadUrl(path);
    EXPECT_EQ(file.get("VellUrl"), "film.mp4");
    // Loading from a file also records its folder, with a closing slash, under this key.
    EXPECT_EQ(file.get(VellMetaFile::META_BASE_PATH), dir.path() + "/");

    for (const std::string& url : {std::string("http://example.com/a.vlli"), std::string("HTTP://example.com/a"),
                                   std::string("vltp://example.com/a.vlli")}) {
        try {
            file.loadUrl(url);
            ADD_FAILURE() << url;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unsupported URL scheme") << url;
        }
    }
    EXPECT_THROW(file.loadUrl(dir.file("missing.vlli")), Poco::FileException);
}

TEST(VellMetaFileTest, Base64AsPythonWritesItWithCrLfLines) {
    TempDir dir;
    std::string bytes;
    // 200 bytes leave a remainder of 2 when divided by 3, so the output ends in padding. They
    // encode to 268 characters: three full lines of 72 and one of 52.
    for (int i = 0; i < 200; ++i) {
        bytes += static_cast<char>(i);
    }
    writeFile(dir.file("bytes"), bytes);
    // The join puts CR LF between lines and none after the last, so a trailing line break from
    // encodeBase64 would fail the comparison.
    const CommandResult r = runPython(dir.path(),
                                      "import base64, sys\n"
                                      "s = base64.b64encode(open(sys.argv[1], 'rb').read()).decode()\n"
                                      "sys.stdout.write('\\r\\n'.join(s[i:i + 72] for i in range(0, len(s), 72)))\n",
                                      {dir.file("bytes")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(VellMetaFile::encodeBase64(bytes), r.output);
    EXPECT_EQ(VellMetaFile::encodeBase64(""), "");
}
