#include "ui/common/PowerHelper.h"

#include "platform/desktop/SleepPrevention.h"
#include "ui/common/JournalOnlyLog.h"
#include "ui/common/StringHelpers.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using Result = QeraPlatform::SleepPrevention::Result;

const char* const CREATE_FAILED = "Could not create power manager assertion.";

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

// What is known of the desktop's service for one kind of assertion.
struct Service {
    // It answered NO_SERVICE: it is not asked again until it appears.
    bool missing = false;
    // How often it was seen to appear: one that appears while it is being
    // asked may have come too late for the call.
    unsigned long appearances = 0;
};

QeraPlatform::SleepPrevention* sleepService = nullptr;
PowerHelper::PowerState requested[PowerHelper::REQUESTER_COUNT] = {};
// The kind last asked of the service, taken or refused: a refused kind is
// not asked for again while it is the one needed.
PowerHelper::PowerState asked = PowerHelper::POWER_ALLOW_SLEEP;
std::vector<Assertion> assertions; // oldest first
unsigned long attempts = 0;
// The attempts up to this one were made of an earlier service: what they
// tell is no news of this one.
unsigned long firstAttempt = 1;
// By kind: [POWER_PREVENT_SYSTEM_SLEEP - 1], [POWER_PREVENT_DISPLAY_SLEEP - 1].
Service services[2];
// Each of these is told once for each service set (the application sets
// one for its run): a desktop that lacks the service, or refuses, does so
// for every request alike. A refusal is shown to the user (an error box);
// a missing service is a property of the desktop and goes to the log only.
bool refusalShown = false;
bool missingLogged = false;

Service& serviceFor(PowerHelper::PowerState kind) {
    return services[kind == PowerHelper::POWER_PREVENT_DISPLAY_SLEEP ? 1 : 0];
}

void releaseAssertion(const Assertion& assertion) {
    sleepService->release(assertion.id, [](Result result, const std::string& error) {
        if (result != Result::DONE) {
            wxLogError("Could not release power manager assertion.");
            wxLogDebug("Power assertion: %s", wxStrFromStd(error));
        }
    });
}

void reconcile(bool askAgain);

void acquired(unsigned long attempt, unsigned long appearancesBefore, PowerHelper::PowerState kind, Result result,
              const std::string& error) {
    enum { NOTHING, SHOW_REFUSAL, LOG_MISSING } tell = NOTHING;
    {
        std::lock_guard<std::recursive_mutex> lock(powerLock());
        auto it = std::find_if(assertions.begin(), assertions.end(),
                               [attempt](const Assertion& a) { return a.attempt == attempt; });
        if (result == Result::DONE) {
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
        if (attempt < firstAttempt) {
            return;
        }
        if (result == Result::NO_SERVICE) {
            Service& service = serviceFor(kind);
            if (service.appearances != appearancesBefore) {
                // It came while we asked, too late for the call: asked
                // again now if still needed, and nothing to tell.
                if (asked == kind) {
                    reconcile(true);
                }
            } else {
                service.missing = true;
                tell = missingLogged ? NOTHING : LOG_MISSING;
                missingLogged = true;
            }
        } else {
            tell = refusalShown ? NOTHING : SHOW_REFUSAL;
            refusalShown = true;
        }
    }
    if (tell == SHOW_REFUSAL) {
        wxLogError(CREATE_FAILED);
    } else if (tell == LOG_MISSING) {
        JournalOnlyLog::Warning(CREATE_FAILED);
    }
    wxLogDebug("Power assertion: %s", wxStrFromStd(error));
}

// askAgain: the kind needed is asked for even though it was asked last.
void reconcile(bool askAgain) {
    const PowerHelper::PowerState wanted = *std::max_element(std::begin(requested), std::end(requested));
    if (wanted == asked && !askAgain) {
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
    const Service& service = serviceFor(wanted);
    if (service.missing) {
        // Asked for once it appears; what is held meanwhile stays.
        return;
    }
    const wxString who = wxTheApp != nullptr ? wxTheApp->GetAppDisplayName() : wxString();
    const wxString why = wxString::Format(_("%s: Active Download"), who);
    const auto kind = wanted == PowerHelper::POWER_PREVENT_SYSTEM_SLEEP
                          ? QeraPlatform::SleepPrevention::PREVENT_SYSTEM_SLEEP
                          : QeraPlatform::SleepPrevention::PREVENT_DISPLAY_SLEEP;
    const unsigned long attempt = ++attempts;
    const unsigned long appearancesBefore = service.appearances;
    // On record before the service is asked: its outcome may come first.
    assertions.push_back(Assertion{attempt, 0, wanted});
    const unsigned int id = sleepService->acquire(
        kind, StdFromWxStr(who), StdFromWxStr(why),
        [attempt, appearancesBefore, wanted](Result result, const std::string& error) {
            acquired(attempt, appearancesBefore, wanted, result, error);
        });
    for (Assertion& assertion : assertions) {
        if (assertion.attempt == attempt) {
            assertion.id = id;
        }
    }
}

// A desktop service for the kind is there (from the service's thread).
void serviceAppeared(QeraPlatform::SleepPrevention* from, QeraPlatform::SleepPrevention::Kind kind) {
    std::lock_guard<std::recursive_mutex> lock(powerLock());
    if (from != sleepService || sleepService == nullptr) {
        return;
    }
    const PowerHelper::PowerState state = kind == QeraPlatform::SleepPrevention::PREVENT_SYSTEM_SLEEP
                                              ? PowerHelper::POWER_PREVENT_SYSTEM_SLEEP
                                              : PowerHelper::POWER_PREVENT_DISPLAY_SLEEP;
    Service& service = serviceFor(state);
    ++service.appearances;
    if (!service.missing) {
        return;
    }
    service.missing = false;
    // Needed now (a movie plays, a download runs): taken at once rather than
    // at the next request, which may be the end of the movie.
    if (asked == state) {
        reconcile(true);
    }
}

} // namespace

void PowerHelper::SetSleepPrevention(QeraPlatform::SleepPrevention* service) {
    QeraPlatform::SleepPrevention* previous;
    {
        std::lock_guard<std::recursive_mutex> lock(powerLock());
        previous = sleepService;
        sleepService = service;
        std::fill(std::begin(requested), std::end(requested), POWER_ALLOW_SLEEP);
        asked = POWER_ALLOW_SLEEP;
        assertions.clear();
        firstAttempt = attempts + 1;
        for (Service& each : services) {
            each = Service();
        }
        refusalShown = false;
        missingLogged = false;
    }
    // Outside the lock: a service may tell of an appearance while its
    // handler is being set, on a thread of its own, and that call takes ours.
    if (previous != nullptr && previous != service) {
        previous->watchServices(nullptr);
    }
    if (service != nullptr) {
        service->watchServices(
            [service](QeraPlatform::SleepPrevention::Kind kind) { serviceAppeared(service, kind); });
    }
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
    reconcile(false);
}
