// A navigation helper delegate that records what the helper reports, from
// whatever thread, and lets a test wait for a state or a count.
#pragma once

#include "support/TestSupport.h"

#include "playback/NavHelperDelegate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace QeraTest {

// Keeps what a navigation helper reports in lists that a test can read from another thread. The
// callbacks append or update under m_guard; state reports also wake waitForState(), which counts
// matches in the stored list. The list getters return copies, and clear() empties the record so
// that a test can count afresh.
class NavDelegateRecorder : public YEX::NavHelperDelegate {
public:
    // Atomic because a test may set it while the helper reads it through getCurrentPosition(),
    // which does not take m_guard.
    std::atomic<int> position{0};

    int getCurrentPosition() override { return position.load(); }
    void needUpdates(YEX::RemuxNavHelper*, bool on) override {
        std::lock_guard<std::mutex> lock(m_guard);
        m_needUpdates = on;
    }
    void subpictureChanged(YEX::RemuxNavHelper*) override {
        std::lock_guard<std::mutex> lock(m_guard);
        ++m_subpictureChanges;
        m_changed.notify_all();
    }
    void navigationStateChanged(YEX::RemuxNavHelper::NavigationState state) override {
        std::lock_guard<std::mutex> lock(m_guard);
        // Repeated states are kept as separate entries, since waitForState() counts reports rather
        // than changes.
        m_states.push_back(state);
        m_changed.notify_all();
    }
    void chapterChanged(int chapter) override {
        std::lock_guard<std::mutex> lock(m_guard);
        m_chapters.push_back(chapter);
    }
    void buttonHintModeChanged(bool on) override {
        std::lock_guard<std::mutex> lock(m_guard);
        m_hints.push_back(on);
    }
    void changePlaybackPosition(int p) override {
        std::lock_guard<std::mutex> lock(m_guard);
        m_jumps.push_back(p);
    }

    // Waits until the count-th report of state (1 = the first) since the
    // start; false when it has not come within the hang guard.
    bool waitForState(YEX::RemuxNavHelper::NavigationState state, int count = 1) {
        std::unique_lock<std::mutex> lock(m_guard);
        // The whole list is counted at each wake-up, so reports from before the call count too:
        // after X, Y, X a wait for X with count 2 returns at once.
        return m_changed.wait_for(lock, std::chrono::milliseconds(QeraTest::HANG_GUARD_MS), [&] {
            int seen = 0;
            for (auto s : m_states) {
                seen += s == state ? 1 : 0;
            }
            return seen >= count;
        });
    }
    // A copy made under the lock stays valid while callbacks go on appending.
    std::vector<YEX::RemuxNavHelper::NavigationState> states() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_states;
    }
    std::vector<int> chapters() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_chapters;
    }
    std::vector<bool> hints() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_hints;
    }
    int subpictureChanges() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_subpictureChanges;
    }
    // Earlier reports no longer satisfy waitForState() after this, so clear before the action
    // whose report is awaited; clearing later could drop that report.
    void clear() {
        std::lock_guard<std::mutex> lock(m_guard);
        m_states.clear();
        m_chapters.clear();
        m_hints.clear();
        m_jumps.clear();
        m_subpictureChanges = 0;
    }

private:
    mutable std::mutex m_guard;
    std::condition_variable m_changed;
    std::vector<YEX::RemuxNavHelper::NavigationState> m_states;
    std::vector<int> m_chapters;
    std::vector<bool> m_hints;
    std::vector<int> m_jumps;
    int m_subpictureChanges = 0;
    bool m_needUpdates = false;
};

} // namespace QeraTest
