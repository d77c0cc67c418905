// Loading every information table of the largest corpus disc and choosing
// its main title, against lsdvd doing the same on the disc's VIDEO_TS
// folder. lsdvd is a process: our developer tool (disc-titles, which loads
// the same tables through the title chooser and prints the titles as lsdvd
// does) runs as one too, and the in-process work is measured on its own.
// The corpus is authored first by tests/support/make-disc-corpus.

#include "discmedia/CNavigation.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"
#include "discmedia/ByteOrder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const DISC = "two-titlesets";
std::string g_corpus;

std::string package() { return g_corpus + "/" + DISC + ".velldvd"; }

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void BM_LoadTablesAndChooseMainTitle(benchmark::State& state) {
    for (auto _ : state) {
        CZIPFile zip;
        if (!zip.OpenFile(package().c_str())) {
            state.SkipWithError("package");
            return;
        }
        CNavigation navigation(&zip);
        const int sets = ReadBE16(navigation.GetVideoManager().mat + 0x3E);
        for (int k = 1; k <= sets; ++k) {
            CVTSI vts;
            benchmark::DoNotOptimize(CNavigation::LoadTitleSet(&zip, k, &vts));
        }
        benchmark::DoNotOptimize(navigation.ChooseMainTitle());
    }
}
BENCHMARK(BM_LoadTablesAndChooseMainTitle)->Unit(benchmark::kMicrosecond);

void BM_DiscTitlesTool(benchmark::State& state) {
    for (auto _ : state) {
        run(std::string(QERA_DISC_TITLES) + " " + package());
    }
}
BENCHMARK(BM_DiscTitlesTool)->Unit(benchmark::kMillisecond);

void BM_Lsdvd(benchmark::State& state) {
    for (auto _ : state) {
        run("lsdvd -x " + g_corpus + "/" + DISC);
    }
}
BENCHMARK(BM_Lsdvd)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    char templ[] = "/tmp/qera-discbench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_corpus = std::string(templ) + "/corpus";
    run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-disc-corpus " + g_corpus);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run(std::string("rm -rf ") + templ);
    return 0;
}
