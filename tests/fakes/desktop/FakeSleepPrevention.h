// A sleep-prevention service that records what it is asked and answers at
// once (or later, when told to hold its answers), and tells of a service's
// appearance when a test says so.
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

    // acquire answers with this result (at once unless holdAnswers).
    Result result = Result::DONE;
    bool holdAnswers = false;

    // The outcomes are told outside the fake's lock: a caller may ask again
    // from its outcome handler.
    unsigned int acquire(Kind kind, const std::string& who, const std::string& why, Outcome outcome) override {
        unsigned int id;
        bool answerNow;
        Result answer;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            id = _next++;
            _calls.push_back(Call{"acquire", id, kind, who, why});
            answerNow = !holdAnswers;
            answer = result;
            if (!answerNow) {
                _held.push_back(outcome);
            }
        }
        if (answerNow) {
            outcome(answer, reason(answer));
        }
        return id;
    }

    void release(unsigned int id, Outcome outcome) override {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _calls.push_back(Call{"release", id, PREVENT_SYSTEM_SLEEP, "", ""});
        }
        outcome(Result::DONE, "");
    }

    void watchServices(Appeared appeared) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _appeared = std::move(appeared);
    }

    // Answers the held acquisitions.
    void answer(Result answer) {
        std::vector<Outcome> held;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            held.swap(_held);
        }
        for (Outcome& outcome : held) {
            outcome(answer, reason(answer));
        }
    }

    // A service for the kind appears on the desktop.
    void appear(Kind kind) {
        Appeared appeared;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            appeared = _appeared;
        }
        if (appeared) {
            appeared(kind);
        }
    }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls;
    }

private:
    static std::string reason(Result answer) {
        return answer == Result::DONE ? "" : answer == Result::NO_SERVICE ? "no service" : "refused";
    }

    std::mutex _mutex;
    unsigned int _next = 1;
    std::vector<Call> _calls;
    std::vector<Outcome> _held;
    Appeared _appeared;
};

} // namespace QeraTest
