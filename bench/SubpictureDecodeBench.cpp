// Decoding subpicture units: every unit of the disc corpus and of a
// 2,000-unit subtitle stream made by spumux, by our decoder and by
// libavcodec's dvdsub decoder, in one run. Our decoder hands out the
// overlay's picture (a 720 x 576 RGBA frame); libavcodec hands out the
// picture's rectangle as palette indices, so it is measured both alone and
// with that rectangle drawn into a frame of the same kind, which is what
// the overlay would need from it: one frame for every unit, as our
// decoder keeps its frame, cleared and drawn for each.
//
// The corpus is authored first by tests/support/make-disc-corpus; the
// stream by ffmpeg (a 205 s black clip) and spumux (a subtitle every
// 0.1 s, cycling through the corpus's subtitle pictures).

#include "discmedia/CSubpictureDecoder.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"
#include "support/SubpictureUnits.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using QeraTest::SubpictureUnit;

namespace {

std::vector<SubpictureUnit> g_units;

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void addPackageUnits(const std::string& package) {
    CZIPFile zip;
    if (!zip.OpenFile(package.c_str())) {
        return;
    }
    for (int i = 0; i < zip.GetEntryCount(); ++i) {
        const std::string name = zip.GetEntry(i)->name;
        // Each set of title pack parts once, through its first part.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".XVO" ||
            (name.size() > 6 && name[name.size() - 6] == '_' && name[name.size() - 5] != '0' &&
             name[name.size() - 5] != '1')) {
            continue;
        }
        CVirtualFileSystem view(&zip);
        if (!view.OpenFile(name.c_str())) {
            continue;
        }
        std::string packs(static_cast<size_t>(view.FileLength()), '\0');
        view.Seek(0);
        view.ReadBytes(&packs[0], static_cast<int>(packs.size()));
        for (const SubpictureUnit& u : QeraTest::subpictureUnits(packs)) {
            g_units.push_back(u);
        }
    }
}

const unsigned char GREYS[64] = {16, 128, 128, 0, 30, 128, 128, 0, 44, 128, 128, 0, 58, 128, 128, 0,
                                 72, 128, 128, 0, 86, 128, 128, 0, 100, 128, 128, 0, 114, 128, 128, 0,
                                 128, 128, 128, 0, 142, 128, 128, 0, 156, 128, 128, 0, 170, 128, 128, 0,
                                 184, 128, 128, 0, 198, 128, 128, 0, 212, 128, 128, 0, 226, 128, 128, 0};

void BM_OurDecoder(benchmark::State& state) {
    for (auto _ : state) {
        for (const SubpictureUnit& u : g_units) {
            auto d = std::make_unique<CSubpictureDecoder>(reinterpret_cast<const unsigned char*>(u.bytes.data()),
                                                          static_cast<int>(u.bytes.size()), true, u.pts * 1000 / 9);
            d->SetPalette(GREYS);
            while (d->DecodeSubtitle() == 0) {
            }
            benchmark::DoNotOptimize(d->GetFrame()[(500 * 720 + 300) * 4 + 3]);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_units.size()));
}
BENCHMARK(BM_OurDecoder)->Unit(benchmark::kMillisecond)->Repetitions(5);

struct Libavcodec {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    Libavcodec() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
        context = avcodec_alloc_context3(codec);
        av_opt_set(context->priv_data, "palette",
                   "101010,1e1e1e,2c2c2c,3a3a3a,484848,565656,646464,727272,808080,8e8e8e,9c9c9c,aaaaaa,b8b8b8,"
                   "c6c6c6,d4d4d4,e2e2e2",
                   0);
        avcodec_open2(context, codec, nullptr);
        packet = av_packet_alloc();
    }
    ~Libavcodec() {
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    // Decodes the unit; draws its rectangle into frame when one is given.
    void decode(const SubpictureUnit& u, uint32_t* frame) {
        av_new_packet(packet, static_cast<int>(u.bytes.size()));
        std::memcpy(packet->data, u.bytes.data(), u.bytes.size());
        packet->pts = u.pts;
        AVSubtitle sub;
        int got = 0;
        if (avcodec_decode_subtitle2(context, &sub, &got, packet) >= 0 && got) {
            if (frame != nullptr) {
                std::fill_n(frame, 720 * 576, 0x00808080u);
                for (unsigned i = 0; i < sub.num_rects; ++i) {
                    const AVSubtitleRect* r = sub.rects[i];
                    const auto* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
                    uint32_t rgba[256];
                    for (int c = 0; c < r->nb_colors && c < 256; ++c) {
                        const uint32_t argb = palette[c];
                        rgba[c] = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | (argb & 0xFF000000u);
                    }
                    for (int y = 0; y < r->h && r->y + y < 576; ++y) {
                        const uint8_t* src = r->data[0] + y * r->linesize[0];
                        uint32_t* dst = frame + (r->y + y) * 720 + r->x;
                        for (int x = 0; x < r->w && r->x + x < 720; ++x) {
                            dst[x] = rgba[src[x]];
                        }
                    }
                }
            }
            avsubtitle_free(&sub);
        }
        av_packet_unref(packet);
    }
};

void BM_Libavcodec(benchmark::State& state) {
    Libavcodec peer;
    for (auto _ : state) {
        for (const SubpictureUnit& u : g_units) {
            peer.decode(u, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_units.size()));
}
BENCHMARK(BM_Libavcodec)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_LibavcodecIntoFrame(benchmark::State& state) {
    Libavcodec peer;
    // One frame for every unit (not value-initialised: the drawing clears
    // it for each unit).
    std::unique_ptr<uint32_t[]> frame(new uint32_t[720 * 576]);
    for (auto _ : state) {
        for (const SubpictureUnit& u : g_units) {
            peer.decode(u, frame.get());
            benchmark::DoNotOptimize(frame[500 * 720 + 300]);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_units.size()));
}
BENCHMARK(BM_LibavcodecIntoFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The subtitle stream of spumux: 2,000 subtitles over a black clip.
void makeStream(const std::string& dir) {
    run("ffmpeg -v error -y -f lavfi -i color=c=black:size=720x576:rate=25:duration=205 -target pal-dvd -b:v 300k -an " +
        dir + "/long.mpg");
    const std::string script =
        "import importlib.machinery, importlib.util, sys\n"
        "loader = importlib.machinery.SourceFileLoader('corpus', sys.argv[1])\n"
        "spec = importlib.util.spec_from_loader('corpus', loader)\n"
        "m = importlib.util.module_from_spec(spec); loader.exec_module(m)\n"
        "images = m.subtitle_images(sys.argv[2])\n"
        "t = lambda s: '00:%02d:%05.2f' % (s // 60, s % 60)\n"
        "spus = ''.join('<spu start=\"%s\" end=\"%s\" image=\"%s\"/>' % (t(0.1 * i), t(0.1 * i + 0.06), images[i % 3])\n"
        "               for i in range(2000))\n"
        "open(sys.argv[2] + '/long.xml', 'w').write('<subpictures><stream>%s</stream></subpictures>' % spus)\n";
    {
        std::ofstream(dir + "/long.py") << script;
    }
    run("/usr/bin/python3 " + dir + "/long.py " + QERA_SOURCE_DIR + "/tests/support/make-disc-corpus " + dir);
    run("(cd " + dir + " && VIDEO_FORMAT=PAL spumux -m dvd long.xml < long.mpg > long_sp.mpg)");
}

} // namespace

int main(int argc, char** argv) {
    char templ[] = "/tmp/qera-spubench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string corpus = std::string(templ) + "/corpus";
    run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-disc-corpus " + corpus);
    {
        std::ifstream discs(corpus + "/discs");
        for (std::string disc; std::getline(discs, disc);) {
            if (!disc.empty()) {
                addPackageUnits(corpus + "/" + disc + ".velldvd");
            }
        }
    }
    const size_t corpusUnits = g_units.size();
    makeStream(templ);
    const std::vector<SubpictureUnit> stream = QeraTest::subpictureUnits(readFile(std::string(templ) + "/long_sp.mpg"));
    g_units.insert(g_units.end(), stream.begin(), stream.end());
    std::printf("units: %zu of the corpus, %zu of the spumux stream\n", corpusUnits, stream.size());
    benchmark::Initialize(&argc, argv);
    QeraBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_OurDecoder", "BM_Libavcodec");
    reporter.printRatio("BM_OurDecoder", "BM_LibavcodecIntoFrame");
    run(std::string("rm -rf ") + templ);
    return 0;
}
