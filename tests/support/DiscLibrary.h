// A content manager on temporary folders whose content folder holds copies
// of corpus discs, scanned into DVD-structured movie items.
#pragma once

#include "support/DiscCorpus.h"
#include "support/LibraryFixture.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QeraTest {

struct DiscLibrary : ManagerOnTemp {
    ManagerRecorder recorder{manager};

    // With h264 the discs' H.264/AAC twins, which the remuxer reads.
    explicit DiscLibrary(const std::vector<std::string>& discs, bool h264 = false) {
        Poco::File(contentPath).createDirectories();
        for (const std::string& disc : discs) {
            Poco::File(h264 ? h264Package(disc) : corpusPackage(disc)).copyTo(packagePath(disc));
        }
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
    }

    std::string packagePath(const std::string& disc) const { return contentPath + "/" + disc + ".velldvd"; }
    YEX::ContentItem* item(const std::string& disc) {
        YEX::ContentItem* found = manager.findItem(packagePath(disc));
        EXPECT_NE(found, nullptr) << disc;
        return found;
    }
};

} // namespace QeraTest
