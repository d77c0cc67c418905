// The console's report of a benchmark program, keeping each benchmark's
// median over its repetitions (or its only time with none) so that the
// program can print its ratio to the peer it is measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace QeraBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                std::string name = run.benchmark_name();
                for (const char* suffix : {"_median", "/repeats:", "/real_time", "/manual_time"}) {
                    const std::size_t at = name.rfind(suffix);
                    if (at != std::string::npos) {
                        name.erase(at);
                    }
                }
                times[name] = run.GetAdjustedRealTime();
                unit[name] = benchmark::GetTimeUnitString(run.time_unit);
            }
        }
    }

    // Prints ours / peer of the two medians (the names without the
    // suffixes of repetitions, real time and aggregates); says so when one
    // did not run.
    void printRatio(const std::string& ours, const std::string& peer) const {
        const auto a = times.find(ours);
        const auto b = times.find(peer);
        if (a == times.end() || b == times.end() || b->second <= 0) {
            std::printf("%s / %s: not measured\n", ours.c_str(), peer.c_str());
            return;
        }
        std::printf("%s / %s (medians %.3f %s / %.3f %s): %.2f\n", ours.c_str(), peer.c_str(), a->second,
                    unit.at(ours).c_str(), b->second, unit.at(peer).c_str(), a->second / b->second);
    }

    std::map<std::string, double> times;
    std::map<std::string, std::string> unit;
};

} // namespace QeraBench
