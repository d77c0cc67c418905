#include "ui/common/PowerHelper.h"

#include "platform/desktop/SleepPrevention.h"
#include "ui/common/StringHelpers.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Guards everything below: a release and a creation never interleave.
// Recursive, since a service may tell the outcome before acquire returns.
std::recursive_mutex& powerLock() {
    static std::recursive_mutex lock;
    return lock;
}

// One assertion held or being taken. While a stronger (or weaker) kind is
// being taken the one it replaces stays held, and is dropped only once the
// new one is there: a refused change keeps what was held.
struct Assertion {
    unsigned long attempt;
    unsigned int id;
    PowerHelper::PowerState kind;
};

QeraPlatform::SleepPrevention* sleepService = nullptr;
PowerHelper::PowerState requested[PowerHelper::REQUESTER_COUNT] = {};
// The kind last asked of the service, taken or refused: a refused kind is
// not asked for again while it is the one needed.
PowerHelper::PowerState asked = PowerHelper::POWER_ALLOW_SLEEP;
std::vector<Assertion> assertions; // oldest first
unsigned long attempts = 0;
// A refusal is shown to the user once for each service set (the
// application sets one for its run): a desktop that lacks the service
// refuses every request alike, and each would be a box.
bool refusalShown = false;

void releaseAssertion(const Assertion& assertion) {
    sleepService->release(assertion.id, [](bool succeeded, const std::string& error) {
        if (!succeeded) {
            wxLogError("Could not release power manager assertion.");
            wxLogDebug("Power assertion: %s", wxStrFromStd(error));
        }
    });
}

void acquired(unsigned long attempt, bool succeeded, const std::string& error) {
    bool show = false;
    {
        std::lock_guard<std::recursive_mutex> lock(powerLock());
        auto it = std::find_if(assertions.begin(), assertions.end(),
                               [attempt](const Assertion& a) { return a.attempt == attempt; });
        if (succeeded) {
            if (it != assertions.end()) {
                // The kinds asked for before this one are replaced by it.
                std::vector<Assertion> older(assertions.begin(), it);
                assertions.erase(assertions.begin(), it);
                for (const Assertion& replaced : older) {
                    releaseAssertion(replaced);
                }
            }
            return;
        }
        if (it != assertions.end()) {
            assertions.erase(it);
        }
        show = !refusalShown;
        refusalShown = true;
    }
    if (show) {
        wxLogError("Could not create power manager assertion.");
    }
    wxLogDebug("Power assertion: %s", wxStrFromStd(error));
}

void reconcile() {
    const PowerHelper::PowerState wanted = *std::max_element(std::begin(requested), std::end(requested));
    if (wanted == asked) {
        return;
    }
    asked = wanted;
    if (wanted == PowerHelper::POWER_ALLOW_SLEEP) {
        std::vector<Assertion> dropped;
        dropped.swap(assertions);
        for (const Assertion& assertion : dropped) {
            releaseAssertion(assertion);
        }
        return;
    }
    // Going back to a kind still held keeps that assertion as it is.
    auto same = std::find_if(assertions.begin(), assertions.end(),
                             [wanted](const Assertion& a) { return a.kind == wanted; });
    if (same != assertions.end()) {
        const Assertion kept = *same;
        std::vector<Assertion> dropped;
        for (const Assertion& assertion : assertions) {
            if (assertion.attempt != kept.attempt) {
                dropped.push_back(assertion);
            }
        }
        assertions.assign(1, kept);
        for (const Assertion& assertion : dropped) {
            releaseAssertion(assertion);
        }
        return;
    }
    const wxString who = wxTheApp != nullptr ? wxTheApp->GetAppDisplayName() : wxString();
    const wxString why = wxString::Format(_("%s: Active Download"), who);
    const auto kind = wanted == PowerHelper::POWER_PREVENT_SYSTEM_SLEEP
                          ? QeraPlatform::SleepPrevention::PREVENT_SYSTEM_SLEEP
                          : QeraPlatform::SleepPrevention::PREVENT_DISPLAY_SLEEP;
    const unsigned long attempt = ++attempts;
    // On record before the service is asked: its outcome may come first.
    assertions.push_back(Assertion{attempt, 0, wanted});
    const unsigned int id =
        sleepService->acquire(kind, StdFromWxStr(who), StdFromWxStr(why),
                              [attempt](bool succeeded, const std::string& error) {
                                  acquired(attempt, succeeded, error);
                              });
    for (Assertion& assertion : assertions) {
        if (assertion.attempt == attempt) {
            assertion.id = id;
        }
    }
}

} // namespace

void PowerHelper::SetSleepPrevention(QeraPlatform::SleepPrevention* service) {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    sleepService = service;
    std::fill(std::begin(requested), std::end(requested), POWER_ALLOW_SLEEP);
    asked = POWER_ALLOW_SLEEP;
    assertions.clear();
    refusalShown = false;
}

bool PowerHelper::IsAssertionActive() {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    return !assertions.empty();
}

PowerHelper::PowerState PowerHelper::ActiveState() {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    return assertions.empty() ? POWER_ALLOW_SLEEP : assertions.back().kind;
}

void PowerHelper::Update(PowerState state, Requester requester) {
    if (state < POWER_ALLOW_SLEEP || state > POWER_PREVENT_DISPLAY_SLEEP || requester < 0 ||
        requester >= REQUESTER_COUNT) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    if (sleepService == nullptr) {
        return;
    }
    requested[requester] = state;
    reconcile();
}
