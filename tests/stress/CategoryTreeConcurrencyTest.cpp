// The category tree rebuilt (disc inserted and taken out) while other
// threads walk copies of it and fill lists for its nodes, and the content
// folder scanned while files are requested, listed and removed. Each worker
// runs at least once, however soon the rebuilder ends. Built also under
// ThreadSanitizer.
#include "support/LibraryFixture.h"

#include "library/lists/ContentItemList.h"
#include "library/lists/SectionedContentItemList.h"

#include <Poco/File.h>

#include <atomic>
#include <thread>

using namespace QeraTest;
using YEX::ContentCategory;
using YEX::ContentItem;
using YEX::ContentManager;

TEST(CategoryTreeConcurrencyTest, RebuildsWhileListsAndWalksRun) {
    ManagerOnTemp temp;
    {
        ManagerRecorder recorder(temp.manager);
        temp.manager.activate();
        ASSERT_TRUE(recorder.waitForStartUp());
    }
    const std::string disc = temp.dir.file("disc");
    Poco::File(disc).createDirectories();
    for (int i = 0; i < 20; ++i) {
        writeFile(temp.contentPath + "/Clip" + std::to_string(i) + ".mp4", "video");
        writeFile(disc + "/Disc" + std::to_string(i) + ".mp4", "video");
    }

    std::atomic<bool> running{true};
    std::atomic<int> walks{0};
    std::atomic<int> lists{0};
    std::thread rebuilder([&] {
        for (int i = 0; i < 60; ++i) {
            temp.manager.activateDiscCategory(i % 2 == 0 ? disc : std::string());
            if (i % 2 == 0) {
                for (int n = 0; n < 20; n += 5) {
                    temp.manager.requestItemForFileName(disc + "/Disc" + std::to_string(n) + ".mp4", true);
                }
            }
        }
        running = false;
    });
    std::thread walker([&] {
        do {
            const ContentCategory tree = temp.manager.getCategories();
            for (const ContentCategory& child : tree.children) {
                EXPECT_FALSE(child.path().empty());
                EXPECT_EQ(child.parent, &tree);
            }
            ++walks;
        } while (running.load());
    });
    std::thread lister([&] {
        do {
            YEX::SectionedContentItemList rows;
            rows.sectionMode = 1;
            temp.manager.getItemList("", "/disc", 0, rows);
            // The node the list was made for stays readable afterwards.
            if (rows.getCategory() != nullptr) {
                EXPECT_EQ(rows.getCategory()->identifier, "disc");
            }
            YEX::ContentItemList list;
            temp.manager.getItemList("clip", "/titles", 0, list);
            for (ContentItem* item : list) {
                EXPECT_FALSE(item->getTitle().empty());
            }
            ++lists;
        } while (running.load());
    });
    std::thread scanner([&] {
        int n = 0;
        do {
            temp.manager.scanContentPath(temp.contentPath, false);
            const std::string file = temp.contentPath + "/Clip" + std::to_string(n++ % 20) + ".mp4";
            ContentItem* item = temp.manager.requestItemForFileName(file, true);
            if (n % 3 == 0) {
                Poco::File(file).remove(); // the next list drops its item
            } else if (item != nullptr) {
                EXPECT_EQ(item->localFileName(), file);
            }
            writeFile(file, "video");
        } while (running.load());
    });
    rebuilder.join();
    walker.join();
    lister.join();
    scanner.join();
    EXPECT_GT(walks.load(), 0);
    EXPECT_GT(lists.load(), 0);
    EXPECT_EQ(temp.manager.getDiscPath(), "");
    EXPECT_EQ(temp.manager.getCategories().children.size(), 3u);
}
