// The corpus packages in the library: identified as DVD-structured movies
// and scanned from the content folder into items.
#include "support/DiscCorpus.h"
#include "support/LibraryFixture.h"

#include "library/package/PackageIdentifier.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace QeraTest;
using YEX::ContentItem;

TEST(DiscPackageLibrary, CorpusPackagesAreDvdStructuredMovies) {
    for (const std::string& disc : corpusDiscs()) {
        SCOPED_TRACE(disc);
        std::ifstream package(corpusPackage(disc), std::ios::binary);
        // Each disc gets its own stream and identifier, starting from CT_UNKNOWN, so the type
        // found comes from the package and not from the disc before it.
        YEX::PackageIdentifier identifier(ContentItem::CT_UNKNOWN, false);
        const YEX::PackageIdentity& identity = identifier.identify(package);
        EXPECT_EQ(identity.contentType, ContentItem::CT_DVD);
        EXPECT_EQ(identity.mediaKind, ContentItem::MK_VIDEO);
        // Its audio is AC-3, not the AAC of the remuxed MP4s.
        EXPECT_TRUE(identity.legacyAudio);
        EXPECT_EQ(identity.marker, "Version.xml");
    }
}

TEST(DiscPackageLibrary, ScannedFromTheContentFolder) {
    ManagerOnTemp lib;
    // The recorder is attached and the package copied in before activate, because the scan at
    // start-up must find the file and its events must reach the recorder.
    ManagerRecorder recorder(lib.manager);
    Poco::File(lib.contentPath).createDirectories();
    Poco::File(corpusPackage("streams")).copyTo(lib.contentPath + "/Streams.velldvd");
    lib.manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());
    EXPECT_TRUE(recorder.events("failed:").empty());
    // Items are found by their full path. The title checked below equals the file name without its
    // extension.
    ContentItem* item = lib.manager.findItem(lib.contentPath + "/Streams.velldvd");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentType(), ContentItem::CT_DVD);
    EXPECT_EQ(item->getMediaKind(), ContentItem::MK_VIDEO);
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
    EXPECT_EQ(item->getTitle(), "Streams");
}
