// A sleep-prevention service that records what it is asked and answers at
// once (or later, when told to hold its answers).
#pragma once

#include "platform/desktop/SleepPrevention.h"

#include <mutex>
#include <string>
#include <vector>

namespace QeraTest {

class FakeSleepPrevention : public QeraPlatform::SleepPrevention {
public:
    struct Call {
        std::string what; // "acquire" or "release"
        unsigned int id;
        Kind kind;
        std::string who;
        std::string why;
    };

    // acquire answers with this outcome (at once unless holdAnswers).
    bool succeed = true;
    bool holdAnswers = false;

    // The outcomes are told outside the fake's lock: a caller may ask again
    // from its outcome handler.
    unsigned int acquire(Kind kind, const std::string& who, const std::string& why, Outcome outcome) override {
        unsigned int id;
        bool answerNow;
        bool succeeded;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            id = _next++;
            _calls.push_back(Call{"acquire", id, kind, who, why});
            answerNow = !holdAnswers;
            succeeded = succeed;
            if (!answerNow) {
                _held.push_back(outcome);
            }
        }
        if (answerNow) {
            outcome(succeeded, succeeded ? "" : "refused");
        }
        return id;
    }

    void release(unsigned int id, Outcome outcome) override {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _calls.push_back(Call{"release", id, PREVENT_SYSTEM_SLEEP, "", ""});
        }
        outcome(true, "");
    }

    // Answers the held acquisitions.
    void answer(bool succeeded) {
        std::vector<Outcome> held;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            held.swap(_held);
        }
        for (Outcome& outcome : held) {
            outcome(succeeded, succeeded ? "" : "refused");
        }
    }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls;
    }

private:
    std::mutex _mutex;
    unsigned int _next = 1;
    std::vector<Call> _calls;
    std::vector<Outcome> _held;
};

} // namespace QeraTest
