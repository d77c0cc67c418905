// The navigation of the whole corpus, one script of actions a disc, played
// by the emulator against the reference trace over libdvdnav (which reads
// the disc's packs as a player does), both in process; and as processes:
// our developer tool disc-nav-trace against the reference trace program
// (where starting a process costs more than either navigation). The ratio
// printed at the end is of the two in process. The corpus is authored
// first by tests/support/make-disc-corpus.

#include "discmedia/CDVDEmulator.h"
#include "discmedia/CZIPFile.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The reference trace (tests/discmedia/tools/dvdnav-trace.c) as a function.
extern "C" int dvdnav_trace_run(int argc, char** argv, FILE* out);

namespace {

const std::vector<std::pair<std::string, std::string>> SCRIPTS = {
    {"firstplay-menu", "press:2 play press:3 play press:1 play"},
    {"call-resume", "press:2 play press:1 play press:2 play"},
    {"still-menu", "press:1 play"},
    {"jump-chapter", "play play play"},
    {"registers", "press:1 play press:2 play"},
    {"menu-commands", "press:1 play press:2 play press:3 play play"},
    {"two-titlesets", "menu:3 play title:1 play title:2 play"},
    {"streams", "play"},
    {"menu-languages", "press:1 play"},
    {"chapters-ntsc", "title:2 next next prev play title:3 prev"},
    {"commands", "play play play play play play"},
};

std::string g_corpus;

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The actions of a script as disc-nav-trace takes them.
int Play(CDVDEmulator& e, const std::string& script) {
    int result = e.PlayDVD("AV_TS", -1);
    std::istringstream in(script);
    for (std::string action; in >> action && result >= 0;) {
        int n = 0;
        if (action == "play") {
            result = e.PlayDVD("AV_TS", 0);
        } else if (std::sscanf(action.c_str(), "press:%d", &n) == 1) {
            result = e.PlayDVD("AV_TS", n);
        } else if (std::sscanf(action.c_str(), "menu:%d", &n) == 1) {
            if (e.MenuCall(n)) {
                result = e.PlayDVD("AV_TS", -1);
            }
        } else if (std::sscanf(action.c_str(), "title:%d", &n) == 1) {
            e.Title_Play(n);
            result = e.PlayDVD("AV_TS", 0);
        } else {
            e.SetCurrentPlaybackTime(e.GetPlayBackPositionInTime());
            benchmark::DoNotOptimize(action == "next" ? e.NextPG_Search() : e.PrevPG_Search());
        }
    }
    return result;
}

void BM_NavigationInProcess(benchmark::State& state) {
    // The packages carry no navigation-pack index, so the emulator prints
    // nothing: its menus come from the pack files.
    for (auto _ : state) {
        for (const auto& [disc, script] : SCRIPTS) {
            CZIPFile zip;
            CDVDEmulator emulator;
            if (!zip.OpenFile((g_corpus + "/" + disc + ".velldvd").c_str()) || !emulator.SetDVDFilesFromZip(&zip)) {
                state.SkipWithError("package");
                return;
            }
            emulator.ResetState();
            benchmark::DoNotOptimize(Play(emulator, script));
        }
    }
}
BENCHMARK(BM_NavigationInProcess)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_LibdvdnavInProcess(benchmark::State& state) {
    std::FILE* out = std::fopen("/dev/null", "w");
    const int null = open("/dev/null", O_WRONLY);
    const int saved = dup(1);
    std::vector<std::vector<std::string>> commands;
    for (const auto& [disc, script] : SCRIPTS) {
        std::vector<std::string> words = {"dvdnav-trace", g_corpus + "/" + disc};
        std::istringstream in(script);
        for (std::string action; in >> action;) {
            words.push_back(action);
        }
        commands.push_back(words);
    }
    for (auto _ : state) {
        for (std::vector<std::string>& words : commands) {
            std::vector<char*> argv;
            for (std::string& w : words) {
                argv.push_back(w.data());
            }
            // libdvdread and libdvdnav report on standard output.
            std::fflush(stdout);
            dup2(null, 1);
            const int result = dvdnav_trace_run(static_cast<int>(argv.size()), argv.data(), out);
            std::fflush(stdout);
            dup2(saved, 1);
            if (result != 0) {
                state.SkipWithError("libdvdnav");
                break;
            }
        }
    }
    close(saved);
    close(null);
    std::fclose(out);
}
BENCHMARK(BM_LibdvdnavInProcess)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_DiscNavTraceTool(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [disc, script] : SCRIPTS) {
            run(std::string(QERA_DISC_NAV_TRACE) + " " + g_corpus + "/" + disc + ".velldvd " + script);
        }
    }
}
BENCHMARK(BM_DiscNavTraceTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_Libdvdnav(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [disc, script] : SCRIPTS) {
            run(std::string(QERA_DVDNAV_TRACE) + " " + g_corpus + "/" + disc + " " + script);
        }
    }
}
BENCHMARK(BM_Libdvdnav)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    char templ[] = "/tmp/qera-navbench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_corpus = std::string(templ) + "/corpus";
    run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-disc-corpus " + g_corpus);
    benchmark::Initialize(&argc, argv);
    QeraBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_NavigationInProcess", "BM_LibdvdnavInProcess");
    reporter.printRatio("BM_DiscNavTraceTool", "BM_Libdvdnav");
    run(std::string("rm -rf ") + templ);
    return 0;
}
