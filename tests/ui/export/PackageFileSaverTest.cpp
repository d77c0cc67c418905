// Save As's copy of a package: the whole file under the chosen name, and no
// temporary file left after a failure, the rename's included.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "ui/export/PackageFileSaver.h"

#include "library/ContentManager.h"
#include "library/item/ContentItem.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

using namespace QeraTest;
using YEX::ContentItem;

namespace {

// Runs PackageFileSaver::Save on real files in a temporary folder and judges it by what lies on
// disk afterwards. The tests build a ContentItem from a file URI, save it into a "saved" subfolder
// and list that folder with namesIn(), so a leftover of whatever name shows up as an extra entry.
// The names are sorted because a directory iterator gives them in no fixed order, while the tests
// compare whole lists.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        names.push_back(it.name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PackageFileSaverTest, PackageIsCopiedWholeUnderTheChosenName) {
    struct Case {
        std::string name;
        std::string bytes;
        bool existing;
    };
    const std::vector<Case> cases = {
        {"Movie.velldvd", randomBytes(100000, 9), false}, // several blocks and a short last one
        {"Empty.velldvd", "", false},
        {"Replaced.velldvd", "new bytes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        YEX::ContentManager manager;
        const std::string package = dir.file(c.name);
        writeFile(package, c.bytes);
        ContentItem item(&manager, fileURI(package), ContentItem::CT_DVD, false);
        Poco::File(dir.file("saved")).createDirectories();
        const std::string target = dir.file("saved/My " + c.name);
        if (c.existing) {
            // The old content has 25 bytes and the new 9, so a copy that wrote over the target
            // without shortening it would leave 16 old bytes, which cmp reports.
            writeFile(target, "old bytes that are longer");
        }
        PackageFileSaver::Save(item, target);
        EXPECT_EQ(runShell("cmp " + shellQuote(target) + " " + shellQuote(package)).exitCode, 0);
        EXPECT_EQ(namesIn(dir.file("saved")), std::vector<std::string>({"My " + c.name}));
    }
}

TEST(PackageFileSaverTest, FailedRenameLeavesNoTemporaryFile) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string package = dir.file("Movie.velldvd");
    writeFile(package, randomBytes(50000, 2));
    ContentItem item(&manager, fileURI(package), ContentItem::CT_DVD, false);
    // A folder with something in it cannot be replaced by a file.
    const std::string target = dir.file("saved/taken");
    Poco::File(target).createDirectories();
    writeFile(target + "/inside", "kept");
    EXPECT_NE(messageOf([&] { PackageFileSaver::Save(item, target); }), "");
    EXPECT_EQ(namesIn(dir.file("saved")), std::vector<std::string>({"taken"}));
    // The obstacle must stay as it was: a saver that cleared the folder to make way for the file
    // would fail here.
    EXPECT_EQ(readFile(target + "/inside"), "kept");
}

TEST(PackageFileSaverTest, MissingPackageFailsWithoutAnyFile) {
    TempDir dir;
    YEX::ContentManager manager;
    ContentItem item(&manager, fileURI(dir.file("gone.velldvd")), ContentItem::CT_DVD, false);
    // The target folder exists, so a failure comes from the missing package, and the empty listing
    // below shows that not even an empty target was created.
    Poco::File(dir.file("saved")).createDirectories();
    EXPECT_NE(messageOf([&] { PackageFileSaver::Save(item, dir.file("saved/copy.velldvd")); }), "");
    EXPECT_TRUE(namesIn(dir.file("saved")).empty());
}
