#include "ui/common/PowerHelper.h"

#include "platform/desktop/SleepPrevention.h"
#include "ui/common/StringHelpers.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <mutex>

unsigned int PowerHelper::_pmAssertionID = 0;
bool PowerHelper::_pmAssertionActive = false;

namespace {

// Guards the members, the service and the attempt count: a release and a
// creation never interleave. Recursive, since a service may tell the
// outcome before acquire returns.
std::recursive_mutex& powerLock() {
    static std::recursive_mutex lock;
    return lock;
}

QeraPlatform::SleepPrevention* sleepService = nullptr;
// Counts the creations, so that a failure told late clears only the
// assertion it belongs to.
unsigned long attempts = 0;

} // namespace

void PowerHelper::SetSleepPrevention(QeraPlatform::SleepPrevention* service) {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    sleepService = service;
}

bool PowerHelper::IsAssertionActive() {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    return _pmAssertionActive;
}

void PowerHelper::Update(PowerState state) {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    if (sleepService == nullptr) {
        return;
    }
    if ((state == POWER_PREVENT_SYSTEM_SLEEP || state == POWER_PREVENT_DISPLAY_SLEEP) && !_pmAssertionActive) {
        const wxString who = wxTheApp != nullptr ? wxTheApp->GetAppDisplayName() : wxString();
        const wxString why = wxString::Format(_("%s: Active Download"), who);
        const auto kind = state == POWER_PREVENT_SYSTEM_SLEEP ? QeraPlatform::SleepPrevention::PREVENT_SYSTEM_SLEEP
                                                              : QeraPlatform::SleepPrevention::PREVENT_DISPLAY_SLEEP;
        _pmAssertionActive = true;
        const unsigned long attempt = ++attempts;
        const unsigned int id = sleepService->acquire(
            kind, StdFromWxStr(who), StdFromWxStr(why), [attempt](bool succeeded, const std::string& error) {
                if (succeeded) {
                    return;
                }
                {
                    std::lock_guard<std::recursive_mutex> failed(powerLock());
                    // Only the assertion that failed: a later one may be held.
                    if (attempt == attempts) {
                        _pmAssertionActive = false;
                    }
                }
                wxLogError("Could not create power manager assertion.");
                wxLogDebug("Power assertion: %s", wxStrFromStd(error));
            });
        _pmAssertionID = id;
    } else if (state == POWER_ALLOW_SLEEP && _pmAssertionActive) {
        _pmAssertionActive = false;
        sleepService->release(_pmAssertionID, [](bool succeeded, const std::string& error) {
            if (!succeeded) {
                wxLogError("Could not release power manager assertion.");
                wxLogDebug("Power assertion: %s", wxStrFromStd(error));
            }
        });
    }
}
