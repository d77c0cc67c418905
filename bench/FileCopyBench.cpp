// Copies of stored bytes against cp(1) of the same bytes from the same page
// cache: an audio collection of 20 chapters (about 200 MiB) exported as MP3
// files and a playlist, and a 1 GiB package saved with Save As and moved
// with the file importer. The fixtures are written once into a temporary
// folder and read once before the runs, so that every copy reads from the
// page cache; each run removes what it wrote.
//
// Every run starts after a sync(1) of the machine, outside its time, so
// that no run pays for the write-back of an earlier one. Each peer keeps
// the durability of the copy it stands beside: the export and Save As
// leave their files to the page cache, as cp does; a move syncs each copy
// and then its folder before it deletes the source, so its peer is cp
// followed by sync(1) of the copy and of the folder, timed together. A
// summary at the end gives each copy's median time over the peer's median
// time (cp / ours: 1.0 is as fast as cp, higher is faster).

#include "export/ContentExportHelper.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "ui/export/DigitalCopyImporter.h"
#include "ui/export/PackageFileSaver.h"

#include <Poco/ActiveResult.h>
#include <Poco/File.h>

#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::size_t CHAPTERS = 20;
const std::size_t CHAPTER_SIZE = 10u << 20;
const std::size_t PACKAGE_SIZE = 1u << 30;
const int RUNS = 5;

std::string g_dir;
// Seconds of each run, by benchmark name.
std::map<std::string, std::vector<double>> g_times;

std::string path(const std::string& name) { return g_dir + "/" + name; }

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void writeRandom(const std::string& file, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    unsigned state = 12345u + static_cast<unsigned>(size);
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (auto& c : block) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

void makeFixtures() {
    char templ[] = "/tmp/qera-copybench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_dir = templ;
    Poco::File(path("stage")).createDirectories();
    std::string xml = "<VellAudio version=\"1\"><Chapters>";
    for (std::size_t i = 1; i <= CHAPTERS; ++i) {
        const std::string name = "c" + std::to_string(i) + ".mp3";
        writeRandom(path("stage/" + name), CHAPTER_SIZE);
        xml += "<Chapter><Source>" + name + "</Source><Title>Track " + std::to_string(i) +
               "</Title><PlayLength>600</PlayLength></Chapter>";
    }
    xml += "</Chapters></VellAudio>";
    std::ofstream(path("stage/VellAudio.xml")) << xml;
    // Stored (-0), as chapters are.
    run("cd " + path("stage") + " && zip -q -0 ../album.vellaudio VellAudio.xml c*.mp3");
    Poco::File(path("stage")).remove(true);
    writeRandom(path("package.vellmobile"), PACKAGE_SIZE);
    Poco::File(path("content")).createDirectories();
    run("cat " + path("album.vellaudio") + " " + path("package.vellmobile") + " > /dev/null");
}

// Nothing written by an earlier run is left for this one to write back.
void settle() { run("sync"); }

void record(benchmark::State& state, const char* name, double seconds) {
    state.SetIterationTime(seconds);
    g_times[name].push_back(seconds);
}

template <class F>
void timed(benchmark::State& state, const char* name, std::size_t bytes, F copy, const std::string& written) {
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        copy();
        const auto end = std::chrono::steady_clock::now();
        record(state, name, std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        Poco::File(written).remove(true);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

std::size_t fileSize(const std::string& file) { return static_cast<std::size_t>(Poco::File(file).getSize()); }

void BM_AudioExport_cp(benchmark::State& state) {
    timed(state, "BM_AudioExport_cp", fileSize(path("album.vellaudio")),
          [] { run("cp " + path("album.vellaudio") + " " + path("album-copy.vellaudio")); },
          path("album-copy.vellaudio"));
}

void BM_AudioExport(benchmark::State& state) {
    YEX::ContentManager manager;
    YEX::ContentItem item(&manager, YEX::URI("file://" + path("album.vellaudio")),
                          YEX::ContentItem::CT_AUDIO_COLLECTION, false);
    item.setTitle("Album");
    std::unique_ptr<YEX::ContentExportHelper> helper(YEX::ContentExportHelper::prepareExport(item));
    timed(state, "BM_AudioExport", fileSize(path("album.vellaudio")),
          [&] {
              Poco::ActiveResult<void> result = helper->exportContent(path("exported/"));
              result.wait();
              if (result.failed()) {
                  std::fprintf(stderr, "%s\n", result.exception()->displayText().c_str());
                  std::exit(1);
              }
          },
          path("exported"));
}

void BM_Package_cp(benchmark::State& state) {
    timed(state, "BM_Package_cp", PACKAGE_SIZE, [] { run("cp " + path("package.vellmobile") + " " + path("cp.vellmobile")); },
          path("cp.vellmobile"));
}

// As the importer's move leaves its copy: on the device, data and name.
void BM_Package_cp_sync(benchmark::State& state) {
    timed(state, "BM_Package_cp_sync", PACKAGE_SIZE,
          [] {
              run("cp " + path("package.vellmobile") + " " + path("content/cp.vellmobile") + " && sync " +
                  path("content/cp.vellmobile") + " " + path("content"));
          },
          path("content/cp.vellmobile"));
}

void BM_SaveAs(benchmark::State& state) {
    YEX::ContentManager manager;
    YEX::ContentItem item(&manager, YEX::URI("file://" + path("package.vellmobile")), YEX::ContentItem::CT_MOVIE,
                          false);
    timed(state, "BM_SaveAs", PACKAGE_SIZE, [&] { PackageFileSaver::Save(item, path("saved.vellmobile")); },
          path("saved.vellmobile"));
}

// The importer's work, run on the calling thread.
class DirectImporter : public DigitalCopyImporter {
public:
    using DigitalCopyImporter::DigitalCopyImporter;
    void work() { DoAction(); }
};

void BM_Importer(benchmark::State& state) {
    YEX::ContentManager manager;
    // A move deletes its source: a hard link to the package (the same
    // bytes in the page cache) is moved instead.
    wxArrayString files;
    files.Add(wxString::FromUTF8(path("link.vellmobile")));
    for (auto _ : state) {
        state.PauseTiming();
        run("ln " + path("package.vellmobile") + " " + path("link.vellmobile"));
        settle();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        DirectImporter importer(nullptr, files, DigitalCopyImporter::COPY_MOVE, manager);
        importer.SetTargetPath(wxString::FromUTF8(path("content")));
        importer.work();
        const auto end = std::chrono::steady_clock::now();
        record(state, "BM_Importer", std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        if (!importer.GetErrorMessage().empty()) {
            std::fprintf(stderr, "%s\n", importer.GetErrorMessage().utf8_string().c_str());
            std::exit(1);
        }
        Poco::File(path("content/link.vellmobile")).remove();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PACKAGE_SIZE));
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printSummary() {
    struct Pair {
        const char* ours;
        const char* peer;
        const char* what;
    };
    const Pair pairs[] = {
        {"BM_AudioExport", "BM_AudioExport_cp", "audio export / cp"},
        {"BM_SaveAs", "BM_Package_cp", "Save As / cp"},
        {"BM_Importer", "BM_Package_cp_sync", "importer's move / cp + sync"},
    };
    std::printf("\nmedians of %d runs, each after a sync (cp / ours: 1.0 is as fast as cp)\n", RUNS);
    for (const Pair& p : pairs) {
        auto ours = g_times.find(p.ours);
        auto peer = g_times.find(p.peer);
        if (ours == g_times.end() || peer == g_times.end()) {
            continue; // filtered out
        }
        const double o = median(ours->second);
        const double c = median(peer->second);
        std::printf("%-28s ours %8.1f ms  cp %8.1f ms  first run %8.1f ms  ratio %.2f\n", p.what, o * 1e3, c * 1e3,
                    ours->second.front() * 1e3, o > 0 ? c / o : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    wxInitializer toolkit;
    makeFixtures();
    BENCHMARK(BM_AudioExport_cp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(RUNS);
    BENCHMARK(BM_AudioExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(RUNS);
    BENCHMARK(BM_Package_cp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(RUNS);
    BENCHMARK(BM_SaveAs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(RUNS);
    BENCHMARK(BM_Package_cp_sync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(RUNS);
    BENCHMARK(BM_Importer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(RUNS);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    Poco::File(g_dir).remove(true);
    return 0;
}
