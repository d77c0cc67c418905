// The content manager under concurrent use: one thread builds item lists
// while another starts updates and adds items (with their rows), a third
// looks items up, a fourth writes preferences and runs transactions on the
// shared connection. Built also under ThreadSanitizer.
#include "support/LibraryFixture.h"

#include "library/lists/BaseContentItemList.h"
#include "library/item/ContentItem.h"
#include "library/database/DBTransaction.h"
#include "library/database/LibraryDatabase.h"
#include "library/database/Preferences.h"

#include <atomic>
#include <thread>

using namespace QeraTest;
using namespace Poco::Data::Keywords;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

// Copies the title out of each item it is handed, so item fields are read on the listing thread
// while the writer is still adding items.
class CountingList : public YEX::BaseContentItemList {
public:
    // Drops the titles of an earlier fill: the lister thread passes one list to getItemList twice,
    // and without this size() would add up both.
    void prepare(std::size_t count, const YEX::ContentCategory* category) override {
        BaseContentItemList::prepare(count, category);
        _titles.clear();
    }
    void addItem(ContentItem* item) override { _titles.push_back(item->getTitle()); }
    void finish() override {}
    bool empty() const override { return _titles.empty(); }
    std::size_t size() const { return _titles.size(); }

private:
    std::vector<std::string> _titles;
};

} // namespace

TEST(ConcurrencyTest, ListsUpdatesAdditionsAndStatementsRunTogether) {
    ManagerOnTemp temp;
    std::atomic<int> changes{0};
    struct Counter {
        std::atomic<int>* count;
        void onItem(const void*, const YEX::ContentItemChange&) { ++*count; }
    } counter{&changes};
    temp.manager.itemChanged += Poco::delegate(&counter, &Counter::onItem);
    {
        // The recorder is in place before activate() so that it can see the whole start-up, and
        // the block ends it before any worker thread runs.
        ManagerRecorder recorder(temp.manager);
        temp.manager.activate();
        ASSERT_TRUE(recorder.waitForStartUp());
    }
    {
        // The block gives up the Access before the threads start to use the same database.
        YEX::LibraryDatabase::Access session(temp.manager.database());
        session << "CREATE TABLE Scratch (value INTEGER)", now;
    }

    const int additions = 300;
    // Stop flag of the three other loops; the writer alone clears it, after its last addition.
    std::atomic<bool> adding{true};
    std::atomic<int> updatesStarted{0};
    std::atomic<int> listsBuilt{0};
    std::atomic<int> found{0};

    std::thread writer([&] {
        for (int i = 0; i < additions; ++i) {
            auto* item = new ContentItem(&temp.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
            item->setContentId("item-" + std::to_string(i));
            item->setTitle("Title " + std::to_string(i));
            // Project ids start at 1, so the item made at i = 4 has the id 5 that the finder
            // thread asks for.
            item->setProjectId(static_cast<Poco::UInt64>(i + 1));
            item->setStorageStatus(ContentItem::SS_CLOUD);
            // Added only once its fields are set, as other threads can find the item from here on.
            temp.manager.addItem(item, true);
            if (i % 10 == 0) {
                // Read before update(), so that only calls made in the ready state count; with i =
                // 0, 10 ... 290 that is 30 at most.
                const ContentManager::Status before = temp.manager.getStatus();
                temp.manager.update();
                if (before == ContentManager::STATUS_READY) {
                    ++updatesStarted;
                }
            }
        }
        adding = false;
    });
    std::thread lister([&] {
        while (adding.load()) {
            CountingList list;
            temp.manager.getItemList("title", "/titles", 0, list);
            temp.manager.getItemList("", "/recent", 0, list);
            ++listsBuilt;
        }
    });
    std::thread finder([&] {
        while (adding.load()) {
            // Looks up items 0, 7 ... 294; null for one not added yet is expected and simply not
            // counted.
            for (int i = 0; i < additions; i += 7) {
                if (temp.manager.findItemByID("item-" + std::to_string(i)) != nullptr) {
                    ++found;
                }
            }
            temp.manager.findItemByProjectId(5);
        }
    });
    std::thread statements([&] {
        YEX::Preferences* preferences = temp.manager.preferences();
        int n = 0;
        while (adding.load()) {
            preferences->write("counter", n);
            EXPECT_EQ(preferences->readInt("counter"), n); // only this thread writes it
            // Declared before the session, so at the end of each pass the session goes first and
            // then the transaction, which rolls back unless committed.
            YEX::DBTransaction transaction(temp.manager.database());
            YEX::LibraryDatabase::Access session(temp.manager.database());
            session << "INSERT INTO Scratch (value) VALUES (?)", bind(n), now;
            // n = 0 is committed, n = 1 is not, and so on. A rollback must not take the writer's
            // rows on the shared connection with it, or the Items count below falls short.
            if (n % 2 == 0) {
                transaction.commit();
            } // odd ones roll back
            ++n;
        }
    });
    writer.join();
    lister.join();
    finder.join();
    statements.join();

    // The writer started its last update before it ended: once that update
    // is back in STATUS_READY no statement of a task runs any more.
    EXPECT_TRUE(waitUntil([&] { return temp.manager.getStatus() == ContentManager::STATUS_READY; }));
    EXPECT_EQ(temp.manager.itemCount(), static_cast<std::size_t>(additions));
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Items"), std::to_string(additions));
    // An odd value left here would mean that an insert escaped its rolled back transaction.
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*) FROM Scratch WHERE value % 2 = 1"), "0");
    EXPECT_GT(listsBuilt.load(), 0);
    EXPECT_GT(updatesStarted.load(), 0);
    CountingList all;
    // Nothing is added any more, so the size is now exact; during the run it depended on timing.
    EXPECT_EQ(temp.manager.getItemList("", "/titles", 0, all), ContentManager::LIST_OK);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(additions));
    // The delegate points at counter, which is destroyed before temp, so it has to be removed
    // first; an equal delegate made anew is enough for that.
    temp.manager.itemChanged -= Poco::delegate(&counter, &Counter::onItem);
}
