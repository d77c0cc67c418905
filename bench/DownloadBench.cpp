// Throughput, CPU time and memory of a download against curl fetching the
// same package from the same nginx on loopback. The package (stored ZIP of
// pseudo-random bytes) and nginx's configuration live in a temporary
// folder; nginx runs in the foreground as a child of the benchmark.
//
// Two curl peers: plain curl, which leaves its file in the page cache, and
// durable curl, whose run ends only once its file has reached the device
// (curl, then fdatasync of the file in a child process, timed together),
// as the engine's download does before it is complete.
//
// Counters: MiB/s (wall clock), cpu_s (user + system time of every thread
// of the download, or of the curl and sync processes), rss_growth_MiB
// (growth of the largest resident set). A summary of the ratios, from the
// medians of the runs, is printed at the end.
#include "net/Download.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char* const PACKAGE_MIB = "256";

struct Result {
    double seconds = 0;
    double cpu = 0;
    double rssGrowthMiB = 0;
    int runs = 0;
    // Each run's wall-clock and CPU seconds, for the medians of the summary.
    std::vector<double> runSeconds;
    std::vector<double> runCpu;
};

// One slow run on a shared machine moves a mean far; the summary gives
// medians.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string g_dir;
std::string g_url;
Poco::UInt64 g_size = 0;
pid_t g_nginx = -1;
Result g_engine;
Result g_curl;
Result g_durableCurl;

double cpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool portOpen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

bool setUp() {
    g_dir = Poco::Path::temp() + "qera-download-bench-" + std::to_string(getpid());
    Poco::File(g_dir + "/www").createDirectories();
    Poco::File(g_dir + "/dl").createDirectories();
    Poco::File(g_dir + "/tmp").createDirectories();
    const std::string make = "cd '" + g_dir + "/www' && head -c " + PACKAGE_MIB +
                             "M /dev/urandom > payload.bin && zip -0 -q pkg.zip payload.bin && rm payload.bin";
    if (std::system(make.c_str()) != 0)
        return false;
    g_size = Poco::File(g_dir + "/www/pkg.zip").getSize();
    const int port = freePort();
    std::ofstream conf(g_dir + "/nginx.conf");
    conf << "daemon off;\nworker_processes 1;\npid " << g_dir << "/nginx.pid;\nerror_log " << g_dir
         << "/error.log;\n" << (geteuid() == 0 ? "user root;\n" : "") << "events { worker_connections 64; }\n"
         << "http {\n access_log off;\n sendfile on;\n client_body_temp_path " << g_dir << "/tmp/b;\n proxy_temp_path "
         << g_dir << "/tmp/p;\n fastcgi_temp_path " << g_dir << "/tmp/f;\n uwsgi_temp_path " << g_dir
         << "/tmp/u;\n scgi_temp_path " << g_dir << "/tmp/s;\n server { listen 127.0.0.1:" << port << ";\n root "
         << g_dir << "/www;\n }\n}\n";
    conf.close();
    g_nginx = fork();
    if (g_nginx == 0) {
        execlp("nginx", "nginx", "-p", g_dir.c_str(), "-c", (g_dir + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 200 && !portOpen(port); ++i)
        Poco::Thread::sleep(25);
    g_url = "http://127.0.0.1:" + std::to_string(port) + "/pkg.zip";
    return portOpen(port);
}

void tearDown() {
    if (g_nginx > 0) {
        kill(g_nginx, SIGTERM);
        waitpid(g_nginx, nullptr, 0);
    }
    try {
        Poco::File(g_dir).remove(true);
    } catch (...) {
    }
}

// Every run writes a new file, as the first download of a package does.
void removeIfThere(const std::string& path) {
    Poco::File f(path);
    if (f.exists())
        f.remove();
}

// Before each run, untimed: what earlier runs left unwritten (plain curl
// leaves its whole file) goes to the device now, not during the next run.
void settleDisk() { ::sync(); }

void BM_DownloadEngine(benchmark::State& state) {
    const std::string base = g_dir + "/dl/pkg.zip";
    for (auto _ : state) {
        for (const char* ext : {"", ".dlcache", ".dldata", ".dlinfo"})
            removeIfThere(base + ext);
        settleDisk();
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        Poco::Timestamp started;
        {
            YEX::Download d(YEX::URI(g_url), base, "", false);
            d.init();
            d.resume();
            while (d.status() != YEX::Download::STATUS_COMPLETED && d.status() != YEX::Download::STATUS_FAILED)
                Poco::Thread::sleep(2);
            if (d.status() != YEX::Download::STATUS_COMPLETED) {
                state.SkipWithError(d.errorText().c_str());
                return;
            }
        }
        const double seconds = static_cast<double>(started.elapsed()) / 1e6;
        getrusage(RUSAGE_SELF, &after);
        state.SetIterationTime(seconds);
        g_engine.seconds += seconds;
        g_engine.cpu += cpuSeconds(after) - cpuSeconds(before);
        g_engine.runSeconds.push_back(seconds);
        g_engine.runCpu.push_back(cpuSeconds(after) - cpuSeconds(before));
        static const long baseline = before.ru_maxrss; // before the first download
        g_engine.rssGrowthMiB = static_cast<double>(after.ru_maxrss - baseline) / 1024.0;
        ++g_engine.runs;
    }
    state.counters["MiB/s"] = static_cast<double>(g_size) / 1048576.0 / (g_engine.seconds / g_engine.runs);
    state.counters["cpu_s"] = g_engine.cpu / g_engine.runs;
    state.counters["rss_growth_MiB"] = g_engine.rssGrowthMiB;
}

// One curl run into out; with durable, the file is then synchronised by a
// child process. False when a step failed.
bool runCurl(const std::string& out, bool durable, double& seconds, double& cpu, double& rssMiB) {
    removeIfThere(out);
    settleDisk();
    Poco::Timestamp started;
    pid_t pid = fork();
    if (pid == 0) {
        execlp("curl", "curl", "-s", "-o", out.c_str(), g_url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    cpu = cpuSeconds(usage);
    rssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (durable) {
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls after a fork of a threaded process.
            const int fd = open(out.c_str(), O_RDONLY);
            _exit(fd >= 0 && fdatasync(fd) == 0 ? 0 : 1);
        }
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
        cpu += cpuSeconds(usage);
    }
    seconds = static_cast<double>(started.elapsed()) / 1e6;
    return true;
}

void curlBenchmark(benchmark::State& state, bool durable, Result& result) {
    const std::string out = g_dir + "/dl/curl.zip";
    for (auto _ : state) {
        double seconds = 0, cpu = 0;
        if (!runCurl(out, durable, seconds, cpu, result.rssGrowthMiB)) {
            state.SkipWithError(durable ? "curl or fdatasync failed" : "curl failed");
            return;
        }
        state.SetIterationTime(seconds);
        result.seconds += seconds;
        result.cpu += cpu;
        result.runSeconds.push_back(seconds);
        result.runCpu.push_back(cpu);
        ++result.runs;
    }
    state.counters["MiB/s"] = static_cast<double>(g_size) / 1048576.0 / (result.seconds / result.runs);
    state.counters["cpu_s"] = result.cpu / result.runs;
    state.counters["rss_MiB"] = result.rssGrowthMiB;
}

void BM_Curl(benchmark::State& state) { curlBenchmark(state, false, g_curl); }
void BM_DurableCurl(benchmark::State& state) { curlBenchmark(state, true, g_durableCurl); }

BENCHMARK(BM_DownloadEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Curl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DurableCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "cannot set up the package and nginx (needs zip and nginx)\n");
        tearDown();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (g_engine.runs) {
        const double engineSeconds = median(g_engine.runSeconds);
        const double engineCpu = median(g_engine.runCpu);
        std::printf("\n%s MiB package; engine resident set grew %.1f MiB (curl's largest resident set %.1f MiB)\n",
                    PACKAGE_MIB, g_engine.rssGrowthMiB, g_curl.rssGrowthMiB);
        std::printf("medians of %d runs (throughput: the peer's time over the engine's; CPU time: the engine's over "
                    "the peer's)\n",
                    g_engine.runs);
        for (const auto& peer : {std::make_pair("curl", &g_curl), std::make_pair("durable curl", &g_durableCurl)}) {
            const Result& r = *peer.second;
            if (r.runs && engineSeconds > 0 && median(r.runCpu) > 0)
                std::printf("engine/%s: throughput %.2f, CPU time %.2f\n", peer.first,
                            median(r.runSeconds) / engineSeconds, engineCpu / median(r.runCpu));
        }
    }
    tearDown();
    return 0;
}
