// The longest title of the H.264/AAC twins of the disc corpus written as an
// MP4 file: read whole through the title remuxer (the virtual MP4, 1 MiB
// reads, written to a file) against ffmpeg copying the same streams of the
// title's pack file into an MP4 (`ffmpeg -f mpeg -i VTS_01_1.VOB -c copy -f
// mp4`), both from the same page cache in one run. Then the latency of
// random 16 KiB reads anywhere in the virtual file (median, 99th
// percentile) and of the first byte after a seek to a random place (a
// 1-byte read there, the stream caches cold for that place).
//
// The twins are made first by tests/support/make-disc-corpus and
// tests/support/make-h264-corpus in a temporary folder.
#include "discmedia/CNavigation.h"
#include "discmedia/CVellToMP4.h"
#include "discmedia/CZIPFile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::string g_corpus;
std::string g_disc;
int g_title = 0;
std::string g_out;

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string package() { return g_corpus + "/" + g_disc + ".velldvd"; }

bool openTitle(CVellToMP4& remuxer) {
    return remuxer.OpenVellFile(package().c_str()) && remuxer.ConvertTitle(g_title, 0) &&
           remuxer.SetParameter(0, 0, 0);
}

// The title whose virtual MP4 is the longest.
void chooseLongestTitle() {
    int64_t best = -1;
    for (const char* disc : {"chapters-ntsc", "streams", "two-titlesets", "jump-chapter", "subtitles", "commands"}) {
        CZIPFile zip;
        if (!zip.OpenFile((g_corpus + "/" + disc + ".velldvd").c_str())) {
            continue;
        }
        CNavigation navigation(&zip);
        for (int t = 1; t <= navigation.GetTitleCount(); ++t) {
            CVellToMP4 r;
            r.OpenVellFile(&zip);
            if (r.ConvertTitle(t, 0) && r.SetParameter(0, 0, 0) && int64_t{r.GetFileLen()} > best) {
                best = r.GetFileLen();
                g_disc = disc;
                g_title = t;
            }
        }
    }
}

void BM_RemuxerWritesTheTitle(benchmark::State& state) {
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        CVellToMP4 remuxer;
        if (!openTitle(remuxer)) {
            state.SkipWithError("cannot open the title");
            return;
        }
        std::FILE* out = std::fopen((g_out + "/ours.mp4").c_str(), "wb");
        const unsigned length = static_cast<unsigned>(remuxer.GetFileLen());
        for (unsigned at = 0; at < length;) {
            const int n = remuxer.Read(buffer.data(), at, static_cast<int>(buffer.size()));
            if (n <= 0) {
                state.SkipWithError("short read");
                break;
            }
            std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out);
            at += static_cast<unsigned>(n);
        }
        std::fclose(out);
        state.counters["bytes"] = length;
    }
}
BENCHMARK(BM_RemuxerWritesTheTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegCopiesThePacks(benchmark::State& state) {
    char vob[32];
    CZIPFile zip;
    zip.OpenFile(package().c_str());
    CNavigation navigation(&zip);
    int vts = 1;
    _CellIdentifier cells[CNavigation::MAX_CELLS];
    int count = 0;
    bool wide = false;
    navigation.OpenTitle(g_title, 0, &vts, cells, &count, &wide);
    std::snprintf(vob, sizeof(vob), "VTS_%02d_1.VOB", vts);
    const std::string command = "ffmpeg -nostdin -v error -y -f mpeg -i " + g_corpus + "/" + g_disc + "/VIDEO_TS/" +
                                vob + " -map 0:v -map 0:a -c copy -f mp4 " + g_out + "/ffmpeg.mp4";
    for (auto _ : state) {
        run(command);
    }
}
BENCHMARK(BM_FfmpegCopiesThePacks)->Unit(benchmark::kMillisecond)->UseRealTime();

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Random 16 KiB reads and first bytes after random seeks, timed one by
// one: anywhere in the file (argument 0; most of it is the header), or in
// the media after the header only (argument 1).
void BM_RandomReads(benchmark::State& state) {
    CVellToMP4 remuxer;
    if (!openTitle(remuxer)) {
        state.SkipWithError("cannot open the title");
        return;
    }
    std::mt19937 random(16384);
    const unsigned length = static_cast<unsigned>(remuxer.GetFileLen());
    std::uniform_int_distribution<unsigned> place(state.range(0) == 0 ? 0 : CMP4Parameters::HEADER_SIZE, length - 1);
    std::vector<unsigned char> buffer(16384);
    std::vector<double> reads, firstBytes;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(remuxer.Read(buffer.data(), place(random), 16384));
            auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(remuxer.Read(buffer.data(), place(random), 1));
            auto t2 = std::chrono::steady_clock::now();
            reads.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            firstBytes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
    }
    state.counters["read16k_median_ms"] = percentile(reads, 0.5);
    state.counters["read16k_p99_ms"] = percentile(reads, 0.99);
    state.counters["first_byte_median_ms"] = percentile(firstBytes, 0.5);
    state.counters["first_byte_p99_ms"] = percentile(firstBytes, 0.99);
    state.counters["first_byte_max_ms"] = *std::max_element(firstBytes.begin(), firstBytes.end());
}
BENCHMARK(BM_RandomReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    char templ[] = "/tmp/qera-remux-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        return 1;
    }
    const std::string base = templ;
    const std::string source = getenv("QERA_H264_CORPUS") != nullptr ? getenv("QERA_H264_CORPUS") : "";
    if (!source.empty()) {
        g_corpus = source;
    } else {
        g_corpus = base + "/h264";
        run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-disc-corpus " + base + "/corpus");
        run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-h264-corpus " + base +
            "/corpus " + g_corpus);
    }
    g_out = base + "/out";
    run("mkdir -p " + g_out);
    chooseLongestTitle();
    std::fprintf(stderr, "title %d of %s\n", g_title, g_disc.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run("rm -rf " + base);
    return 0;
}
