// Loading every information table of the largest corpus disc and choosing
// its main title, in one process: our tables from the disc's package
// against libdvdread's (ifoOpen of the video manager and of every title
// set, which reads all their tables) from the disc's VIDEO_TS folder,
// choosing the longest title as lsdvd does. The ratio printed at the end
// is of these two. As processes too: our developer tool (disc-titles,
// which loads the same tables through the title chooser and prints the
// titles as lsdvd does) against lsdvd, where starting a process costs more
// than the reading. The corpus is authored first by
// tests/support/make-disc-corpus.

#include "discmedia/CNavigation.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"
#include "discmedia/ByteOrder.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
BENCHMARK(BM_LoadTablesAndChooseMainTitle)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int seconds(const dvd_time_t& t) {
    const auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); };
    return bcd(t.hour) * 3600 + bcd(t.minute) * 60 + bcd(t.second);
}

// libdvdread's reading of the same tables, and lsdvd's choice of the
// longest title from them: with the folder opened each time as our package
// is (argument 0), and opened once (argument 1: DVDOpen looks the folder
// up among the mounted devices, which is most of its time).
void BM_LibdvdreadTablesAndLongestTitle(benchmark::State& state) {
    const std::string folder = g_corpus + "/" + DISC;
    // libdvdread reports each opening of a folder on standard output and
    // error.
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    const int savedOut = dup(1);
    const int saved = dup(2);
    dup2(null, 1);
    dup2(null, 2);
    dvd_reader_t* const once = state.range(0) == 1 ? DVDOpen(folder.c_str()) : nullptr;
    for (auto _ : state) {
        dvd_reader_t* dvd = once != nullptr ? once : DVDOpen(folder.c_str());
        ifo_handle_t* vmg = dvd != nullptr ? ifoOpen(dvd, 0) : nullptr;
        if (vmg == nullptr || vmg->tt_srpt == nullptr) {
            state.SkipWithError("libdvdread");
            if (dvd != nullptr && dvd != once) {
                DVDClose(dvd);
            }
            break;
        }
        const int sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
        std::vector<ifo_handle_t*> vts(static_cast<size_t>(sets) + 1, nullptr);
        for (int k = 1; k <= sets; ++k) {
            vts[static_cast<size_t>(k)] = ifoOpen(dvd, k);
        }
        int longest = 0;
        int best = -1;
        for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; ++t) {
            const title_info_t& title = vmg->tt_srpt->title[t];
            const ifo_handle_t* set = title.title_set_nr <= sets ? vts[title.title_set_nr] : nullptr;
            if (set == nullptr || set->vts_ptt_srpt == nullptr || set->vts_pgcit == nullptr ||
                title.vts_ttn < 1 || title.vts_ttn > set->vts_ptt_srpt->nr_of_srpts ||
                set->vts_ptt_srpt->title[title.vts_ttn - 1].nr_of_ptts == 0) {
                continue;
            }
            const int pgcn = set->vts_ptt_srpt->title[title.vts_ttn - 1].ptt[0].pgcn;
            if (pgcn < 1 || pgcn > set->vts_pgcit->nr_of_pgci_srp) {
                continue;
            }
            const int length = seconds(set->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time);
            if (length > best) {
                best = length;
                longest = t + 1;
            }
        }
        benchmark::DoNotOptimize(longest);
        for (ifo_handle_t* h : vts) {
            if (h != nullptr) {
                ifoClose(h);
            }
        }
        ifoClose(vmg);
        if (dvd != once) {
            DVDClose(dvd);
        }
    }
    if (once != nullptr) {
        DVDClose(once);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(saved, 2);
    close(savedOut);
    close(saved);
    close(null);
}
BENCHMARK(BM_LibdvdreadTablesAndLongestTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_DiscTitlesTool(benchmark::State& state) {
    for (auto _ : state) {
        run(std::string(QERA_DISC_TITLES) + " " + package());
    }
}
BENCHMARK(BM_DiscTitlesTool)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Lsdvd(benchmark::State& state) {
    for (auto _ : state) {
        run("lsdvd -x " + g_corpus + "/" + DISC);
    }
}
BENCHMARK(BM_Lsdvd)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
    QeraBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_LoadTablesAndChooseMainTitle", "BM_LibdvdreadTablesAndLongestTitle/0");
    reporter.printRatio("BM_LoadTablesAndChooseMainTitle", "BM_LibdvdreadTablesAndLongestTitle/1");
    reporter.printRatio("BM_DiscTitlesTool", "BM_Lsdvd");
    run(std::string("rm -rf ") + templ);
    return 0;
}
