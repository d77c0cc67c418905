// Item accesses prepared on several threads at once, each thread with an
// item of its own (as the main window holds one access at a time), and
// held, resumed, paused, cancelled and deleted at any point of their
// preparation, also during the wait for a download's transfer rate. Every
// sequence announced must be a valid one. Built also under
// ThreadSanitizer.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/PreparationRecorder.h"
#include "support/SeededDownload.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentItemData;

namespace {

typedef ContentItemData D;

// Every run of the preparation in the sequence is a start of the full
// one, cut short by STATUS_CANCELLED or complete.
bool isValid(const Statuses& seen, const Statuses& full) {
    std::size_t next = 0;
    for (D::Status s : seen) {
        if (s == D::STATUS_CANCELLED) {
            next = 0;
        } else if (next < full.size() && s == full[next]) {
            next = s == D::STATUS_READY ? 0 : next + 1;
        } else {
            return false;
        }
    }
    return true;
}

std::string describe(const Statuses& statuses) {
    std::string text;
    for (D::Status s : statuses)
        text += std::string(text.empty() ? "" : ", ") + YEX::statusName(s);
    return text;
}

} // namespace

TEST(ItemPreparationConcurrencyTest, AccessesHeldCancelledAndDeletedOnSeveralThreads) {
    ActiveManager lib;
    const Entries pages = {{"VellPackage.xml", packageXml("1")}, {"CONTENT/index.html", "<html/>"}};
    const int threadCount = 4;
    std::vector<ContentItem*> items;
    for (int t = 0; t < threadCount; ++t) {
        const std::string file = lib.dir.file("pages" + std::to_string(t) + ".zip");
        pythonZip(lib.dir.file("work"), file, pages);
        items.push_back(addLocalItem(lib.manager, file));
    }
    const Statuses complete = {D::STATUS_STARTED, D::STATUS_PREPARING_DATA, D::STATUS_READY};

    std::mutex failuresMutex;
    std::vector<std::string> failures;
    auto check = [&](const Statuses& seen, const Statuses& full, bool mustEnd, const std::string& what) {
        const bool ended = !seen.empty() && PreparationRecorder::isEnd(seen.back());
        if (!isValid(seen, full) || (mustEnd && !ended)) {
            std::lock_guard<std::mutex> lock(failuresMutex);
            failures.push_back(what + ": " + describe(seen));
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 24; ++round) {
                const std::string what = "thread " + std::to_string(t) + " round " + std::to_string(round);
                std::unique_ptr<D> access(new D(items[static_cast<std::size_t>(t)], D::ACCESS_PLAY));
                if (round % 4 == 2)
                    access->addAutoPauseStatus(D::STATUS_PREPARING_DATA);
                PreparationRecorder recorder(*access);
                access->prepare();
                switch (round % 4) {
                case 0: // deleted at once, wherever the preparation is
                    access.reset();
                    recorder.forget();
                    check(recorder.statuses(), complete, false, what);
                    break;
                case 1: // cancelled at once
                    access->cancelPrepare();
                    recorder.waitForEnd();
                    check(recorder.statuses(), complete, true, what);
                    break;
                case 2: { // held; paused and resumed from another thread meanwhile
                    if (!recorder.waitFor(D::STATUS_PREPARING_DATA)) {
                        check(recorder.statuses(), complete, true, what + " (never held)");
                        break;
                    }
                    std::thread other([&] {
                        access->pausePrepare();
                        access->setUsageState(D::USAGE_IN_USE);
                        access->resumePrepare();
                    });
                    // The main window's reads meanwhile, and resumes that
                    // race the other thread's pause (which it resumes itself).
                    while (!PreparationRecorder::isEnd(access->getStatus())) {
                        access->getProgress();
                        access->getPresentationKind();
                        access->resumePrepare();
                    }
                    other.join();
                    recorder.waitForEnd();
                    check(recorder.statuses(), complete, true, what);
                    break;
                }
                default: // run to the end, started again, cancelled, started again
                    recorder.waitForEnd();
                    waitUntil([&] { return !access->isPreparing(); });
                    access->prepare();
                    access->cancelPrepare();
                    recorder.waitFor(D::STATUS_CANCELLED);
                    access->prepare();
                    access.reset();
                    recorder.forget();
                    check(recorder.statuses(), complete, false, what);
                    break;
                }
            }
        });
    }

    // One more thread: a download too slow to give a rate, whose accesses
    // are cancelled or deleted while they wait for it.
    YEX::Download::Timing noRate;
    noRate.rateStartDelayMs = 600000;
    SeededDownload seeded(lib.manager, "slow.zip", pages, 2 * 1024 * 1024, 32 * 1024, noRate);
    const Statuses slow = {D::STATUS_INIT_DOWNLOAD, D::STATUS_STARTED, D::STATUS_PREPARING_DATA, D::STATUS_TOO_SLOW,
                           D::STATUS_READY};
    threads.emplace_back([&] {
        for (int round = 0; round < 6; ++round) {
            const std::string what = "download round " + std::to_string(round);
            std::unique_ptr<D> access(new D(seeded.item.get(), D::ACCESS_PLAY));
            access->addAutoPauseStatus(D::STATUS_TOO_SLOW);
            PreparationRecorder recorder(*access);
            access->prepare();
            waitUntil([&] { return access->getProgress() >= 0 || PreparationRecorder::isEnd(access->getStatus()); });
            if (round % 2 == 0) {
                access->cancelPrepare();
                recorder.waitForEnd();
                check(recorder.statuses(), slow, true, what);
            } else {
                access.reset();
                recorder.forget();
                check(recorder.statuses(), slow, true, what);
            }
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<std::string>());
}
