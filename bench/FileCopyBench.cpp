// Copies of stored bytes against cp(1) of the same bytes from the same page
// cache: an audio collection of 20 chapters (about 200 MiB) exported as MP3
// files and a playlist, and a 1 GiB package saved with Save As and imported
// with the file importer. The fixtures are written once into a temporary
// folder and read once before the runs, so that every copy reads from the
// page cache; each run removes what it wrote. Compare bytes_per_second of
// each copy with that of its cp line.

#include "export/ContentExportHelper.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "ui/export/DigitalCopyImporter.h"
#include "ui/export/PackageFileSaver.h"

#include <Poco/ActiveResult.h>
#include <Poco/File.h>

#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::size_t CHAPTERS = 20;
const std::size_t CHAPTER_SIZE = 10u << 20;
const std::size_t PACKAGE_SIZE = 1u << 30;

std::string g_dir;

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

template <class F>
void timed(benchmark::State& state, std::size_t bytes, F copy, const std::string& written) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        copy();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        Poco::File(written).remove(true);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

std::size_t fileSize(const std::string& file) { return static_cast<std::size_t>(Poco::File(file).getSize()); }

void BM_AudioExport_cp(benchmark::State& state) {
    timed(state, fileSize(path("album.vellaudio")),
          [] { run("cp " + path("album.vellaudio") + " " + path("album-copy.vellaudio")); },
          path("album-copy.vellaudio"));
}

void BM_AudioExport(benchmark::State& state) {
    YEX::ContentManager manager;
    YEX::ContentItem item(&manager, YEX::URI("file://" + path("album.vellaudio")),
                          YEX::ContentItem::CT_AUDIO_COLLECTION, false);
    item.setTitle("Album");
    std::unique_ptr<YEX::ContentExportHelper> helper(YEX::ContentExportHelper::prepareExport(item));
    timed(state, fileSize(path("album.vellaudio")),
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
    timed(state, PACKAGE_SIZE, [] { run("cp " + path("package.vellmobile") + " " + path("cp.vellmobile")); },
          path("cp.vellmobile"));
}

void BM_SaveAs(benchmark::State& state) {
    YEX::ContentManager manager;
    YEX::ContentItem item(&manager, YEX::URI("file://" + path("package.vellmobile")), YEX::ContentItem::CT_MOVIE,
                          false);
    timed(state, PACKAGE_SIZE, [&] { PackageFileSaver::Save(item, path("saved.vellmobile")); },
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
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        DirectImporter importer(nullptr, files, DigitalCopyImporter::COPY_MOVE, manager);
        importer.SetTargetPath(wxString::FromUTF8(path("content")));
        importer.work();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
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

} // namespace

int main(int argc, char** argv) {
    wxInitializer toolkit;
    makeFixtures();
    BENCHMARK(BM_AudioExport_cp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    BENCHMARK(BM_AudioExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    BENCHMARK(BM_Package_cp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    BENCHMARK(BM_SaveAs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    BENCHMARK(BM_Importer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Poco::File(g_dir).remove(true);
    return 0;
}
