// The statuses a checker went through, in order, taken from its trace,
// which runs for every change on whichever thread made it. The events
// cannot give them: they carry the status current when they are handled,
// so a quick worker's changes may arrive as repeats of its last one.
#pragma once

#include "softwareupdate/SUUpdateChecker.h"
#include "support/TestSupport.h"

#include <wx/app.h>

#include <mutex>
#include <vector>

namespace QeraTest {

class StatusTrail {
public:
    explicit StatusTrail(SUUpdateChecker& checker) : _checker(checker) {
        checker.m_statusTrace = [this](SUUpdateChecker::UpdateStatus status, int) {
            std::lock_guard<std::mutex> lock(_lock);
            // Progress steps of the download count once.
            if (_statuses.empty() || _statuses.back() != status) {
                _statuses.push_back(status);
            }
        };
    }

    // After the checker's worker has ended.
    ~StatusTrail() { _checker.m_statusTrace = nullptr; }
    StatusTrail(const StatusTrail&) = delete;
    StatusTrail& operator=(const StatusTrail&) = delete;

    std::vector<int> statuses() {
        std::lock_guard<std::mutex> lock(_lock);
        return _statuses;
    }

private:
    SUUpdateChecker& _checker;
    std::mutex _lock;
    std::vector<int> _statuses;
};

// Handles the checker's deferred calls until it has reached the status and
// its event for it has been sent (a stuck check fails at the hang guard).
inline bool waitForEnd(SUUpdateChecker& checker, SUUpdateChecker::UpdateStatus status) {
    int last = -100;
    auto record = [&last](wxCommandEvent& e) {
        last = e.GetInt();
        e.Skip();
    };
    checker.Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, record);
    const bool reached = waitUntil(
        [&] {
            wxTheApp->ProcessPendingEvents();
            return checker.GetStatus() == status && last == status;
        },
        QeraTest::HANG_GUARD_MS);
    checker.Unbind(wxEVT_SU_UPDATE_STATUS_CHANGED, record);
    return reached;
}

} // namespace QeraTest
