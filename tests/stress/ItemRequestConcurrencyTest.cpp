// Item requests against the other users of the item map: a disc title asked
// for again while items are added and the library is cleaned, and a title
// of the account that becomes local (and goes back to the cloud) while
// other threads look items up. Built also under ThreadSanitizer, which
// reports lock-order inversions and unguarded field writes.
#include "support/PackageFixtures.h"
#include "support/LibraryFixture.h"

#include "library/lists/ContentItemList.h"
#include "platform/RemovableMedia.h"

#include <Poco/File.h>

#include <atomic>
#include <thread>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

struct ReadyManager : ManagerOnTemp {
    ReadyManager() {
        ManagerRecorder recorder(manager);
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
    }
};

struct MediaRoot {
    explicit MediaRoot(const std::string& root) { QeraPlatform::setRemovableMediaRoot(root); }
    ~MediaRoot() { QeraPlatform::setRemovableMediaRoot(std::string()); }
};

} // namespace

TEST(ItemRequestConcurrencyTest, DiscTitleAskedForAgainWhileItemsAreAddedAndCleaned) {
    ReadyManager temp;
    const std::string media = temp.dir.file("media");
    MediaRoot root(media);
    Poco::File(media + "/FILM/LDC").createDirectories();
    Poco::File(media + "/FILM/VIDEO").createDirectories();
    writeFile(media + "/FILM/LDC/ldc.policy",
              "<?xml version=\"1.0\"?>\n<policy><discid>Disc-42</discid><imagefilename>\\VIDEO\\Film.velldvd"
              "</imagefilename><imagetype>VELLDVD</imagetype></policy>");
    pythonZip(temp.dir.file("work"), media + "/FILM/VIDEO/Film.velldvd",
              {{"Version.xml", versionXml("MPEG2", "AAC")}});

    // Stored, so that asking again marks the access in its row.
    ContentItem* disc = temp.manager.requestItemForURL(YEX::URI("disc://disc-42"), "", "", false, true);
    ASSERT_NE(disc, nullptr);
    ASSERT_NE(disc->getId(), 0u);

    const int rounds = 150;
    std::thread requester([&] {
        for (int i = 0; i < rounds; ++i) {
            EXPECT_EQ(temp.manager.requestItemForURL(YEX::URI("disc://DISC-42"), "", "", false, true), disc);
        }
    });
    std::thread adder([&] {
        for (int i = 0; i < rounds; ++i) {
            auto* item = new ContentItem(&temp.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
            item->setContentId("cloud-" + std::to_string(i));
            item->setProjectId(static_cast<Poco::UInt64>(i + 1));
            item->setStorageStatus(ContentItem::SS_CLOUD);
            temp.manager.addItem(item, true);
            if (i % 10 == 0) {
                temp.manager.clean();
            }
        }
    });
    requester.join();
    adder.join();
    EXPECT_EQ(temp.manager.itemCount(), static_cast<std::size_t>(rounds + 1));
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Items"), std::to_string(rounds + 1));
}

TEST(ItemRequestConcurrencyTest, CloudTitleBecomesLocalWhileItemsAreLookedUp) {
    ReadyManager temp;
    auto* cloud = new ContentItem(&temp.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    cloud->setContentId("title-1");
    cloud->setTitle("Cloud Title");
    cloud->setProjectId(1);
    cloud->setStorageStatus(ContentItem::SS_CLOUD);
    temp.manager.addItem(cloud, true);
    Poco::File(temp.contentPath).createDirectories();
    const std::string file = temp.contentPath + "/Film.vellmobile";
    pythonZip(temp.dir.file("work"), file, {{"Version.xml", versionXml("QT", "")}});
    writeFile(file + ".fmd", "<metadata><ContentID>title-1</ContentID></metadata>");

    std::atomic<bool> running{true};
    std::atomic<int> lookups{0};
    std::thread mover([&] {
        for (int i = 0; i < 60; ++i) {
            // The package of the title: the title becomes local ...
            EXPECT_EQ(temp.manager.requestItemForFileName(file, true), nullptr);
            EXPECT_EQ(cloud->getStorageStatus(), ContentItem::SS_LOCAL);
            // ... and goes back to the cloud, as when its download folder closes.
            cloud->setStorageStatus(ContentItem::SS_CLOUD);
        }
        running = false;
    });
    std::thread finder([&] {
        do {
            ContentItem* found = temp.manager.findItem(file);
            if (found != nullptr) {
                EXPECT_EQ(found, cloud);
            }
            EXPECT_EQ(temp.manager.findItemByID("title-1"), cloud);
            ++lookups;
        } while (running.load());
    });
    mover.join();
    finder.join();
    EXPECT_GT(lookups.load(), 0);
    EXPECT_EQ(temp.manager.itemCount(), 1u);
    EXPECT_EQ(cloud->getStorageStatus(), ContentItem::SS_CLOUD);
    EXPECT_EQ(query(temp.database, "SELECT StorageStatus FROM Items WHERE ContentId='title-1'"), "2");
}
