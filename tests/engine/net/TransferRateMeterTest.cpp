// The rate meter of downloads on a clock the test moves: the start delay,
// the first window that only records, the rate over the time a window
// really lasted, and the time to the next rate.
#include "net/TransferRateMeter.h"

#include <gtest/gtest.h>

using YEX::TransferRateMeter;

namespace {

struct FakeClock {
    Poco::Int64 micros = 1000000000;
    void advanceMs(Poco::Int64 ms) { micros += ms * 1000; }
    TransferRateMeter::Clock clock() {
        return [this] { return micros; };
    }
};

} // namespace

TEST(TransferRateMeter, FirstRateComesAfterTheDelayAndOneRecordingWindow) {
    FakeClock t;
    TransferRateMeter meter(t.clock());
    EXPECT_EQ(meter.startDelayMs(), 6000);
    EXPECT_EQ(meter.windowMs(), 3000);
    meter.reset();
    // 6 s delay, the recording window, then the window that gives a rate.
    EXPECT_EQ(meter.timeToNextUpdate(), 12000);
    EXPECT_EQ(meter.rate(), 0);
    EXPECT_EQ(meter.remainingTime(), -1);

    // 1 MiB/s of a 100 MiB file: nothing happens before the first window
    // has closed, 9 s after the start.
    const Poco::UInt64 total = 100 * 1024 * 1024;
    Poco::UInt64 done = 0;
    for (int ms = 500; ms < 9000; ms += 500) {
        t.advanceMs(500);
        done += 512 * 1024;
        meter.update(done, total);
        ASSERT_EQ(meter.rate(), 0) << ms;
        ASSERT_EQ(meter.timeToNextUpdate(), 12000 - ms) << ms;
    }
    t.advanceMs(500);
    done += 512 * 1024; // 9 s: the first window records only
    meter.update(done, total);
    EXPECT_EQ(meter.rate(), 0);
    EXPECT_EQ(meter.remainingTime(), -1);
    EXPECT_EQ(meter.timeToNextUpdate(), 3000);

    for (int i = 0; i < 6; ++i) {
        t.advanceMs(500);
        done += 512 * 1024;
        meter.update(done, total);
    }
    EXPECT_EQ(meter.rate(), 1024);
    EXPECT_EQ(meter.remainingTime(), static_cast<int>((total - done) / 1024 / 1024));
    EXPECT_EQ(meter.timeToNextUpdate(), 3000);

    // A window without a byte: no rate, no remaining time.
    t.advanceMs(3000);
    meter.update(done, total);
    EXPECT_EQ(meter.rate(), 0);
    EXPECT_EQ(meter.remainingTime(), -1);
    // Measured before: the next window gives a rate again, no extra wait.
    EXPECT_EQ(meter.timeToNextUpdate(), 3000);

    // A reset starts over.
    meter.reset();
    EXPECT_EQ(meter.rate(), 0);
    EXPECT_EQ(meter.timeToNextUpdate(), 12000);
}

TEST(TransferRateMeter, SlowLinkGivesTheRateOfTheTimeAWindowReallyLasted) {
    // 16 KiB/s in 32 KiB blocks: each block takes 2 s, longer than the
    // 600 ms window, so each window lasts 2 s.
    FakeClock t;
    TransferRateMeter meter(t.clock());
    meter.setTiming(600, 600);
    meter.reset();
    EXPECT_EQ(meter.timeToNextUpdate(), 1800);
    const Poco::UInt64 total = 4 * 524288;
    Poco::UInt64 done = 0;
    for (int block = 1; block <= 3; ++block) {
        t.advanceMs(2000);
        done += 32 * 1024;
        meter.update(done, total);
        if (block == 1) {
            EXPECT_EQ(meter.rate(), 0); // the recording window
        } else {
            EXPECT_EQ(meter.rate(), 16) << block;
            EXPECT_EQ(meter.remainingTime(), static_cast<int>((total - done) / 1024 / 16)) << block;
        }
    }
    // Past its close, the window's time to the next rate is below zero.
    t.advanceMs(700);
    EXPECT_EQ(meter.timeToNextUpdate(), -100);
}
