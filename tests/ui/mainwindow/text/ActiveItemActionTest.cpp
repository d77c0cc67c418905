// The window's active item action on real preparations of a package that
// the fault-injecting range server sends slowly: a replaced action's
// statuses still queued are told apart from the new action's, and an
// action ended while its preparation waits for a transfer rate is
// cancelled and joined first (AddressSanitizer reports any step that ran
// on the deleted action), while the download runs on.
#include "ui/mainwindow/ActiveItemAction.h"

#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/PreparationRecorder.h"
#include "support/SeededDownload.h"

#include "library/item/ContentItem.h"
#include "net/Download.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

using namespace QeraTest;
using YEX::ContentItemData;
using YEX::Download;

namespace {

typedef ContentItemData D;
typedef std::pair<unsigned, D::Status> Tagged;

// Stands in for the window's event queue: what the preparation threads
// queued, applied later on the test's thread.
class StatusQueue {
public:
    ActiveItemAction::StatusSink sink() {
        return [this](unsigned serial, D::Status status) {
            std::lock_guard<std::mutex> lock(_mutex);
            _queued.push_back(Tagged(serial, status));
        };
    }
    std::vector<Tagged> queued() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _queued;
    }
    bool has(unsigned serial, D::Status status) const {
        for (const Tagged& t : queued())
            if (t == Tagged(serial, status))
                return true;
        return false;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Tagged> _queued;
};

// The statuses of the serial; a final STATUS_CANCELLED left off, as it
// comes only when the thread raised it before the unsubscription.
std::vector<D::Status> before(const std::vector<Tagged>& queued, unsigned serial) {
    std::vector<D::Status> statuses;
    for (const Tagged& t : queued)
        if (t.first == serial)
            statuses.push_back(t.second);
    if (!statuses.empty() && statuses.back() == D::STATUS_CANCELLED)
        statuses.pop_back();
    return statuses;
}

Entries pagesPackage() {
    return {{"VellPackage.xml", packageXml("1")}, {"CONTENT/index.html", "<html><body>pages</body></html>"}};
}

} // namespace

// A Play action held at "too slow" is replaced by a Download action of the
// same item before the window has applied any of its statuses: they are
// all dropped, the new action's statuses all apply, and the old action's
// thread has returned by the time the new one exists.
TEST(ActiveItemActionTest, AReplacedActionsQueuedStatusesAreNotAppliedToTheNewOne) {
    ActiveManager lib;
    SeededDownload seeded(lib.manager, "replaced.zip", pagesPackage(), 8 * 1024 * 1024, 64 * 1024,
                          quickRateTiming());
    StatusQueue queue;
    ActiveItemAction active(queue.sink());

    ContentItemData& play = active.start(seeded.item.get(), D::ACCESS_PLAY);
    play.addAutoPauseStatus(D::STATUS_TOO_SLOW);
    const unsigned playSerial = active.serial();
    play.prepare();
    ASSERT_TRUE(waitUntil([&] { return queue.has(playSerial, D::STATUS_TOO_SLOW); }));

    ContentItemData& download = active.start(seeded.item.get(), D::ACCESS_DOWNLOAD);
    const unsigned downloadSerial = active.serial();
    EXPECT_NE(downloadSerial, playSerial);
    // The held preparation was cancelled and joined (the hold has no end
    // of its own): nothing of it comes any more.
    const size_t oldCount = queue.queued().size();

    download.prepare();
    ASSERT_TRUE(waitUntil([&] { return queue.has(downloadSerial, D::STATUS_READY); }));

    const std::vector<Tagged> queued = queue.queued();
    std::vector<D::Status> applied;
    for (const Tagged& t : queued)
        if (active.isCurrent(t.first))
            applied.push_back(t.second);
    EXPECT_EQ(applied, std::vector<D::Status>({D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED,
                                                D::STATUS_PREPARING_DATA, D::STATUS_READY}));
    EXPECT_EQ(before(queued, playSerial), std::vector<D::Status>({D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED,
                                                                   D::STATUS_PREPARING_DATA, D::STATUS_TOO_SLOW}));
    EXPECT_EQ(queued.size(), oldCount + applied.size());

    active.end();
    EXPECT_EQ(active.get(), nullptr);
    EXPECT_FALSE(active.isCurrent(downloadSerial));
    EXPECT_EQ(seeded.download->status(), Download::STATUS_DOWNLOADING);
}

// No transfer rate comes (the first measuring window opens only after ten
// minutes), so the Play preparation waits; the action is ended, or its
// holder deleted, in the middle of that wait.
TEST(ActiveItemActionTest, EndingAnActionWhosePreparationWaitsCancelsAndJoinsIt) {
    ActiveManager lib;
    Download::Timing noRate;
    noRate.rateStartDelayMs = 600000;
    SeededDownload seeded(lib.manager, "waiting.zip", pagesPackage(), 4 * 1024 * 1024, 64 * 1024, noRate);
    for (bool deleteHolder : {false, true}) {
        SCOPED_TRACE(deleteHolder ? "holder deleted" : "action ended");
        StatusQueue queue;
        std::unique_ptr<ActiveItemAction> active(new ActiveItemAction(queue.sink()));
        ContentItemData& play = active->start(seeded.item.get(), D::ACCESS_PLAY);
        play.prepare();
        ASSERT_TRUE(waitUntil([&] {
            return play.getStatus() == D::STATUS_PREPARING_DATA && play.getProgress() >= 0;
        }));
        if (deleteHolder)
            active.reset();
        else
            active->end();
        // The wait would last ten minutes: returning shows it was cancelled
        // and joined.
        EXPECT_EQ(before(queue.queued(), 1), std::vector<D::Status>({D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED,
                                                                      D::STATUS_PREPARING_DATA}));
        EXPECT_EQ(seeded.download->status(), Download::STATUS_DOWNLOADING);
    }
}
