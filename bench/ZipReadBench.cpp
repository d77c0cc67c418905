// Reading ZIP entries: a large stored entry (over our file stream and over a
// std::ifstream) and the file itself through our file stream, against
// reading the same bytes raw from the file with read(2); a deflated entry
// against Info-ZIP's `unzip -p`. The archives are made by Info-ZIP zip in a
// temporary folder first. All reads are of 64 KiB.

#include "base/FileReadStream.h"
#include "base/ZipArchive.h"

#include <Poco/File.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

const std::size_t STORED_SIZE = 256u << 20;
const std::size_t TEXT_SIZE = 64u << 20;
const std::size_t CHUNK = 65536;

std::string g_dir;
std::size_t g_textSize = 0;

std::string path(const std::string& name) { return g_dir + "/" + name; }

void makeFixtures() {
    char templ[] = "/tmp/qera-zipbench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_dir = templ;
    {
        std::ofstream raw(path("raw.bin"), std::ios::binary);
        std::vector<char> block(1 << 20);
        unsigned state = 987654321u;
        for (std::size_t written = 0; written < STORED_SIZE; written += block.size()) {
            for (auto& c : block) {
                state = state * 1103515245u + 12345u;
                c = static_cast<char>(state >> 24);
            }
            raw.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    {
        static const char* words[] = {"package", "library", "stream", "entry", "archive", "player", "chunk", "the"};
        std::ofstream text(path("text.txt"), std::ios::binary);
        unsigned state = 42u;
        std::string line;
        std::size_t written = 0;
        while (written < TEXT_SIZE) {
            line.clear();
            for (int i = 0; i < 12; ++i) {
                state = state * 1103515245u + 12345u;
                line += words[(state >> 16) % 8];
                line += ' ';
                line += std::to_string((state >> 8) % 1000);
                line += ' ';
            }
            line += '\n';
            text << line;
            written += line.size();
        }
        g_textSize = written;
    }
    std::string cmd = "cd '" + g_dir + "' && zip -q -0 stored.zip raw.bin && zip -q -6 deflated.zip text.txt";
    if (std::system(cmd.c_str()) != 0) {
        std::cerr << "zip failed (is Info-ZIP zip installed?)\n";
        std::exit(1);
    }
}

// Reads the stream to its end in chunks; returns the byte count.
std::size_t readToEnd(std::istream& in, std::vector<char>& buffer) {
    std::size_t n = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        n += static_cast<std::size_t>(in.gcount());
    return n;
}

template <typename ArchiveStream>
void readEntry(benchmark::State& state, const std::string& archive, const std::string& name) {
    std::vector<char> buffer(CHUNK);
    std::size_t total = 0;
    for (auto _ : state) {
        ArchiveStream file(path(archive), std::ios::in | std::ios::binary);
        YEX::ZipArchive zip(file);
        YEX::ZipArchiveFileInputStream in(file, zip, name);
        total += readToEnd(in, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// The stored entry's bytes read straight from the file with read(2).
void BM_RawFileRead(benchmark::State& state) {
    std::vector<char> buffer(CHUNK);
    std::size_t total = 0;
    for (auto _ : state) {
        int fd = ::open(path("raw.bin").c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// The stored entry's bytes read with read(2) from the archive, at the file
// offsets where they lie (not aligned to pages, as raw.bin's are).
void BM_RawStoredBytesRead(benchmark::State& state) {
    std::size_t offset = 0;
    {
        YEX::FileReadStream file(path("stored.zip"));
        YEX::ZipArchive zip(file);
        zip.findFile("raw.bin")->prepareStream(file, false);
        offset = static_cast<std::size_t>(file.tellg());
    }
    std::vector<char> buffer(CHUNK);
    std::size_t total = 0;
    for (auto _ : state) {
        int fd = ::open(path("stored.zip").c_str(), O_RDONLY);
        ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
        std::size_t left = STORED_SIZE;
        ssize_t n;
        while (left > 0 && (n = ::read(fd, buffer.data(), std::min(left, buffer.size()))) > 0) {
            total += static_cast<std::size_t>(n);
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// The same bytes as a file through our file stream.
void BM_FileReadStreamRead(benchmark::State& state) {
    std::vector<char> buffer(CHUNK);
    std::size_t total = 0;
    for (auto _ : state) {
        YEX::FileReadStream in(path("raw.bin"));
        total += readToEnd(in, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// The same bytes as the stored entry of an archive opened on our file stream.
void BM_StoredEntryRead(benchmark::State& state) {
    readEntry<YEX::FileReadStream>(state, "stored.zip", "raw.bin");
}

// The stored entry of the archive opened on a std::ifstream.
void BM_StoredEntryOverIfstreamRead(benchmark::State& state) {
    readEntry<std::ifstream>(state, "stored.zip", "raw.bin");
}

void BM_DeflatedEntryRead(benchmark::State& state) {
    readEntry<YEX::FileReadStream>(state, "deflated.zip", "text.txt");
}

// The same deflated entry inflated by Info-ZIP into /dev/null.
void BM_UnzipPipeDeflated(benchmark::State& state) {
    const std::string cmd = "unzip -p '" + path("deflated.zip") + "' text.txt > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_textSize));
}

BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawStoredBytesRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileReadStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredEntryRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredEntryOverIfstreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflatedEntryRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipPipeDeflated)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    makeFixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Poco::File(g_dir).remove(true);
    return 0;
}
