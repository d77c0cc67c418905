// Uploading 1 GiB to a device: the companion app's chunked upload to the
// fake companion app over loopback, against curl -T of the same file to the
// same fake (one PUT), and both again through the fake usbmuxd's splice
// (curl through libusbmuxd's iproxy). Compare bytes_per_second: the ratios to curl's are the
// figures to watch.
#include "fakes/FakeCompanionApp.h"
#include "fakes/FakeUsbmuxd.h"

#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "devicetransfer/DeviceFileTransfer.h"
#include "devicetransfer/DeviceItunes.h"
#include "devicetransfer/DeviceVMTP.h"
#include "devicetransfer/VMTPOutputStream.h"

#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const std::size_t FILE_SIZE = std::size_t(1) << 30;
const std::size_t BLOCK = 2 << 20; // as the device exporter reads

struct Setup {
    Setup() : folder(Poco::TemporaryFile::tempName()) {
        Poco::File(folder).createDirectories();
        source = folder + "/source.bin";
        std::vector<char> block(1 << 20);
        std::mt19937 random(7);
        for (auto& c : block)
            c = static_cast<char>(random());
        std::ofstream out(source, std::ios::binary);
        for (std::size_t i = 0; i < FILE_SIZE / block.size(); ++i) {
            block[i % block.size()] ^= 0x5a; // no two blocks alike
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        app = std::make_unique<QeraTest::FakeCompanionApp>(folder + "/app");
        app->setLogChunks(false);
        usbmuxd = std::make_unique<QeraTest::FakeUsbmuxd>(folder);
        QeraTest::FakeUsbmuxd::Device phone;
        phone.id = 1;
        phone.ports[8080] = app->port();
        usbmuxd->addDevice(phone);
        VellTransfer::DeviceEnumeratorItunes::setSocketPath(usbmuxd->socketPath());
    }
    ~Setup() {
        usbmuxd.reset();
        app.reset();
        Poco::File(folder).remove(true);
    }
    void clean() {
        for (const char* name : {"upload.bin", "upload.bin.vlli", "put.bin"}) {
            Poco::File file(app->filesFolder() + "/" + name);
            if (file.exists())
                file.remove();
        }
    }

    std::string folder;
    std::string source;
    std::unique_ptr<QeraTest::FakeCompanionApp> app;
    std::unique_ptr<QeraTest::FakeUsbmuxd> usbmuxd;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void upload(VellTransfer::Device& device, benchmark::State& state) {
    std::ifstream in(setup().source, std::ios::binary);
    std::vector<char> block(BLOCK);
    std::unique_ptr<VellTransfer::DeviceFileTransfer> transfer = device.startFileTransfer("upload.bin", FILE_SIZE);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        transfer->stream().write(block.data(), in.gcount());
    transfer->commit();
    transfer->finish();
    if (Poco::File(setup().app->filesFolder() + "/upload.bin").getSize() != FILE_SIZE)
        state.SkipWithError("the upload arrived short");
}

void BM_ChunkedUpload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        setup().clean();
        state.ResumeTiming();
        VellTransfer::DeviceVMTP device("127.0.0.1", setup().app->port());
        upload(device, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}

void BM_CurlPut(benchmark::State& state) {
    const std::string command = "curl -sS -f -T " + setup().source + " -o /dev/null http://127.0.0.1:" +
                                std::to_string(setup().app->port()) + "/put.bin";
    for (auto _ : state) {
        state.PauseTiming();
        setup().clean();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}

void BM_ChunkedUploadThroughUsbmuxd(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        setup().clean();
        state.ResumeTiming();
        VellTransfer::DeviceItunes device(1);
        upload(device, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}

// curl through libusbmuxd's own iproxy, which forwards a loopback port
// through the same fake usbmuxd and its splice.
void BM_CurlPutThroughUsbmuxd(benchmark::State& state) {
    const int port = 20000 + static_cast<int>(::getpid() % 20000);
    const std::string proxy = "USBMUXD_SOCKET_ADDRESS=UNIX:" + setup().usbmuxd->socketPath() + " iproxy " +
                              std::to_string(port) + ":8080 >/dev/null 2>&1 & echo $!";
    FILE* started = popen(proxy.c_str(), "r");
    int pid = 0;
    if (started == nullptr || std::fscanf(started, "%d", &pid) != 1) {
        state.SkipWithError("iproxy cannot be started");
        return;
    }
    pclose(started);
    const std::string wait = "for i in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:" + std::to_string(port) +
                             "/\\$hello && exit 0; sleep 0.1; done; exit 1";
    if (std::system(wait.c_str()) != 0)
        state.SkipWithError("iproxy does not answer");
    const std::string command = "curl -sS -f -T " + setup().source + " -o /dev/null http://127.0.0.1:" +
                                std::to_string(port) + "/put.bin";
    for (auto _ : state) {
        state.PauseTiming();
        setup().clean();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    ::kill(pid, SIGTERM);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}

// What the chunked upload through usbmuxd pays and curl's single PUT pays
// once: a connection through usbmuxd for each 1 MiB chunk (1,024 for the
// file), each with its Connect exchange and the splice's connection to the
// app. Its time against the difference between the two uploads through
// usbmuxd tells the share of the protocol's connection per chunk.
void BM_UsbmuxdConnectionsOfTheUpload(benchmark::State& state) {
    // A fake usbmuxd of its own, leading to the same app: the fake keeps
    // what its connections leave until it ends.
    const std::string folder = setup().folder + "/connections";
    Poco::File(folder).createDirectories();
    QeraTest::FakeUsbmuxd usbmuxd(folder);
    QeraTest::FakeUsbmuxd::Device phone;
    phone.id = 1;
    phone.ports[8080] = setup().app->port();
    usbmuxd.addDevice(phone);
    VellTransfer::DeviceEnumeratorItunes::setSocketPath(usbmuxd.socketPath());
    const std::size_t chunks = FILE_SIZE / VellTransfer::VMTPOutputStreamBuf::CHUNK_SIZE;
    VellTransfer::DeviceItunes device(1);
    for (auto _ : state) {
        for (std::size_t i = 0; i < chunks; ++i) {
            if (!device.createClientSession()) {
                state.SkipWithError("usbmuxd gave no connection");
                break;
            }
        }
    }
    VellTransfer::DeviceEnumeratorItunes::setSocketPath(setup().usbmuxd->socketPath());
}

} // namespace

BENCHMARK(BM_UsbmuxdConnectionsOfTheUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlPutThroughUsbmuxd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChunkedUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChunkedUploadThroughUsbmuxd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
