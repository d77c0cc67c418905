// The longest title of the H.264/AAC twins of the disc corpus written as an
// MP4 file in /dev/shm, in one process: read whole through the title
// remuxer (the virtual MP4, 1 MiB reads, written to the file) against
// libavformat remuxing the same title's packs (the sectors of its cells in
// the title set's pack file, as libdvdread reads the cells from the
// information files) with stream copy of the video and audio streams into
// an MP4, both from the same page cache. Each reports the bytes it wrote
// and its streams; libavformat the bytes of the packets it copied
// (media_bytes, with each AAC frame's 7-byte ADTS header) and of the cells
// it read (pack_bytes), ours the bytes past its fixed-size header (which
// hold more than the samples: counted by ffprobe, the samples of both files
// come to the same bytes less the ADTS headers). The ratio printed at the
// end is of the two. Then the latency of
// random 16 KiB reads anywhere in the virtual file (median, 99th
// percentile) and of the first byte after a seek to a random place (a
// 1-byte read there, the stream caches cold for that place).
//
// The twins are made first by tests/support/make-disc-corpus and
// tests/support/make-h264-corpus in a temporary folder.
#include "discmedia/CNavigation.h"
#include "discmedia/CVellToMP4.h"
#include "discmedia/CZIPFile.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <fcntl.h>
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
        state.counters["past_header_bytes"] = length - CMP4Parameters::HEADER_SIZE;
        state.counters["streams"] = 1 + remuxer.GetNumberOfAudioStreams();
    }
}
BENCHMARK(BM_RemuxerWritesTheTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The title's pack file and the byte ranges of its cells there.
struct TitlePacks {
    std::string vob;
    std::vector<std::pair<int64_t, int64_t>> ranges; // start, length
};

TitlePacks titlePacks() {
    TitlePacks packs;
    dvd_reader_t* dvd = DVDOpen((g_corpus + "/" + g_disc).c_str());
    ifo_handle_t* vmg = dvd != nullptr ? ifoOpen(dvd, 0) : nullptr;
    if (vmg == nullptr || vmg->tt_srpt == nullptr || g_title > vmg->tt_srpt->nr_of_srpts) {
        std::fprintf(stderr, "libdvdread cannot read the title\n");
        std::exit(1);
    }
    const title_info_t& title = vmg->tt_srpt->title[g_title - 1];
    ifo_handle_t* vts = ifoOpen(dvd, title.title_set_nr);
    // Every program chain of the title's chapters, in their order.
    const ttu_t& parts = vts->vts_ptt_srpt->title[title.vts_ttn - 1];
    std::vector<int> chains;
    for (int p = 0; p < parts.nr_of_ptts; ++p) {
        if (std::find(chains.begin(), chains.end(), parts.ptt[p].pgcn) == chains.end()) {
            chains.push_back(parts.ptt[p].pgcn);
        }
    }
    for (const int pgcn : chains) {
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c];
            packs.ranges.emplace_back(int64_t{cell.first_sector} * 2048,
                                      (int64_t{cell.last_sector} - cell.first_sector + 1) * 2048);
        }
    }
    std::fprintf(stderr, "libavformat reads %zu cells of %zu program chains of title %d\n", packs.ranges.size(),
                 chains.size(), g_title);
    char vob[32];
    std::snprintf(vob, sizeof(vob), "VTS_%02d_1.VOB", title.title_set_nr);
    packs.vob = g_corpus + "/" + g_disc + "/VIDEO_TS/" + vob;
    ifoClose(vts);
    ifoClose(vmg);
    DVDClose(dvd);
    return packs;
}

// libavformat's input: the cells' sectors one after another.
struct CellReader {
    int fd = -1;
    const TitlePacks* packs = nullptr;
    size_t range = 0;
    int64_t within = 0;
    static int read(void* opaque, uint8_t* buffer, int size) {
        auto* r = static_cast<CellReader*>(opaque);
        while (r->range < r->packs->ranges.size() && r->within >= r->packs->ranges[r->range].second) {
            ++r->range;
            r->within = 0;
        }
        if (r->range == r->packs->ranges.size()) {
            return AVERROR_EOF;
        }
        const auto& [start, length] = r->packs->ranges[r->range];
        const ssize_t n = pread(r->fd, buffer, static_cast<size_t>(std::min<int64_t>(size, length - r->within)),
                                start + r->within);
        if (n <= 0) {
            return AVERROR_EOF;
        }
        r->within += n;
        return static_cast<int>(n);
    }
};

// Remuxes the title's packs into path; names the step of libavformat
// that failed, or returns an empty string.
std::string libavformatRemux(const TitlePacks& packs, const std::string& path, int64_t* media, int* streams) {
    CellReader reader;
    reader.fd = open(packs.vob.c_str(), O_RDONLY);
    reader.packs = &packs;
    const int ioSize = 1 << 16;
    AVIOContext* input = avio_alloc_context(static_cast<unsigned char*>(av_malloc(ioSize)), ioSize, 0, &reader,
                                            &CellReader::read, nullptr, nullptr);
    AVFormatContext* in = avformat_alloc_context();
    in->pb = input;
    AVFormatContext* out = nullptr;
    std::string failed;
    const auto step = [&failed](const char* what, int result) {
        if (result < 0 && failed.empty()) {
            char text[AV_ERROR_MAX_STRING_SIZE];
            av_strerror(result, text, sizeof(text));
            failed = std::string(what) + ": " + text;
        }
        return failed.empty();
    };
    if (reader.fd < 0) {
        failed = "cannot open " + packs.vob;
    }
    if (failed.empty() && !step("open", avformat_open_input(&in, nullptr, av_find_input_format("mpeg"), nullptr))) {
        in = nullptr; // freed by the failed open
    }
    if (failed.empty()) {
        step("stream info", avformat_find_stream_info(in, nullptr));
    }
    if (failed.empty()) {
        step("output", avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()));
    }
    std::vector<int> map(in != nullptr ? in->nb_streams : 0, -1);
    for (unsigned i = 0; failed.empty() && i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* s = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(s->codecpar, par);
        s->codecpar->codec_tag = 0;
        map[i] = s->index;
    }
    *streams = out != nullptr ? static_cast<int>(out->nb_streams) : 0;
    if (failed.empty() && step("open output", avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE))) {
        step("header", avformat_write_header(out, nullptr));
    }
    AVPacket* packet = av_packet_alloc();
    *media = 0;
    // The muxer takes only rising decoding times: packets without one take
    // their presentation time, and times that do not rise are moved past
    // the last, as the ffmpeg program does when it copies streams.
    std::vector<int64_t> last(out != nullptr ? out->nb_streams : 0, AV_NOPTS_VALUE);
    while (failed.empty() && av_read_frame(in, packet) >= 0) {
        const int to = map[static_cast<size_t>(packet->stream_index)];
        if (to >= 0) {
            av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base, out->streams[to]->time_base);
            int64_t& previous = last[static_cast<size_t>(to)];
            if (packet->dts == AV_NOPTS_VALUE) {
                packet->dts = packet->pts;
            }
            if (packet->dts == AV_NOPTS_VALUE) {
                packet->dts = previous == AV_NOPTS_VALUE ? 0 : previous + 1;
            }
            if (previous != AV_NOPTS_VALUE && packet->dts <= previous) {
                packet->dts = previous + 1;
            }
            if (packet->pts == AV_NOPTS_VALUE || packet->pts < packet->dts) {
                packet->pts = packet->dts;
            }
            previous = packet->dts;
            packet->stream_index = to;
            packet->pos = -1;
            *media += packet->size;
            step("write", av_interleaved_write_frame(out, packet));
        }
        av_packet_unref(packet);
    }
    if (failed.empty()) {
        step("trailer", av_write_trailer(out));
    }
    av_packet_free(&packet);
    if (out != nullptr) {
        avio_closep(&out->pb);
        avformat_free_context(out);
    }
    if (in != nullptr) {
        avformat_close_input(&in);
    }
    av_freep(&input->buffer);
    avio_context_free(&input);
    if (reader.fd >= 0) {
        close(reader.fd);
    }
    return failed;
}

void BM_LibavformatRemuxesThePacks(benchmark::State& state) {
    const TitlePacks packs = titlePacks();
    const std::string path = g_out + "/libavformat.mp4";
    int64_t media = 0;
    int streams = 0;
    for (auto _ : state) {
        const std::string failed = libavformatRemux(packs, path, &media, &streams);
        if (!failed.empty()) {
            state.SkipWithError(("libavformat: " + failed).c_str());
            return;
        }
    }
    int64_t read = 0;
    for (const auto& range : packs.ranges) {
        read += range.second;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    state.counters["bytes"] = static_cast<double>(std::ftell(f));
    std::fclose(f);
    state.counters["media_bytes"] = static_cast<double>(media);
    state.counters["pack_bytes"] = static_cast<double>(read);
    state.counters["streams"] = streams;
}
BENCHMARK(BM_LibavformatRemuxesThePacks)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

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
    char shm[] = "/dev/shm/qera-remux-bench-XXXXXX";
    if (mkdtemp(shm) == nullptr) {
        return 1;
    }
    g_out = shm;
    av_log_set_level(AV_LOG_ERROR);
    chooseLongestTitle();
    std::fprintf(stderr, "title %d of %s\n", g_title, g_disc.c_str());
    benchmark::Initialize(&argc, argv);
    QeraBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_RemuxerWritesTheTitle", "BM_LibavformatRemuxesThePacks");
    run("rm -rf " + base + " " + g_out);
    return 0;
}
