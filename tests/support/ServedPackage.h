// A package made by python's zipfile, served over loopback by the
// fault-injecting range server, and an empty download folder beside it:
// the ground of the download tests.
#pragma once

#include "support/DownloadTestHelpers.h"

#include "fakes/FaultyRangeServer.h"
#include "net/Download.h"

#include <Poco/File.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace DownloadTest {

class ServedPackage {
public:
    // A stored entry of three and a bit chunks, a deflated one and a
    // stored one of two chunks.
    static std::vector<PackageEntry> defaultEntries() {
        return {{"stored.bin", 3 * C + 1234, false}, {"text.txt", 300000, true}, {"tail.bin", 2 * C, false}};
    }
    // One stored entry of the given size.
    static std::vector<PackageEntry> storedEntry(Poco::UInt64 size, const std::string& name = "data.bin") {
        return {{name, static_cast<std::size_t>(size), false}};
    }

    // Served at the given rate in bytes per second (0: unthrottled).
    explicit ServedPackage(const std::vector<PackageEntry>& entries = defaultEntries(), Poco::UInt64 rate = 0) {
        Poco::File(folder()).createDirectories();
        source = dir.file("pkg.zip");
        makePackage(dir.path(), source, entries);
        server.reset(new QeraTest::FaultyRangeServer(source));
        server->setRate(rate);
    }

    std::string folder() const { return dir.file("dl"); }
    // The base name of the download files in the folder.
    std::string base() const { return dir.file("dl/pkg.zip"); }
    Poco::UInt64 size() const { return Poco::File(source).getSize(); }

    // A download of the package (or of another URL), not started.
    std::unique_ptr<YEX::Download> create(const std::string& url = "", const std::string& id = "42-00") const {
        return std::unique_ptr<YEX::Download>(
            new YEX::Download(YEX::URI(url.empty() ? server->url() : url), base(), id, false));
    }
    // Created, set up (init) and resumed.
    std::unique_ptr<YEX::Download> start(const std::string& url = "",
                                         const YEX::Download::Timing& timing = YEX::Download::Timing()) const {
        std::unique_ptr<YEX::Download> d = create(url);
        d->setTiming(timing);
        d->init();
        d->resume();
        return d;
    }

    // Offset and size of an entry's data in the package, as python reads them.
    std::pair<Poco::UInt64, Poco::UInt64> entryData(const std::string& name) const {
        const std::string code =
            "import zipfile, sys\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "i = z.getinfo(sys.argv[2])\n"
            "f = open(sys.argv[1], 'rb'); f.seek(i.header_offset); h = f.read(30)\n"
            "print(i.header_offset + 30 + int.from_bytes(h[26:28], 'little') + int.from_bytes(h[28:30], 'little'),"
            " i.compress_size)\n";
        QeraTest::CommandResult r = QeraTest::runPython(dir.path(), code, {source, name});
        std::istringstream in(r.output);
        Poco::UInt64 offset = 0, length = 0;
        in >> offset >> length;
        return {offset, length};
    }

    QeraTest::TempDir dir;
    std::string source;
    std::unique_ptr<QeraTest::FaultyRangeServer> server;
};

} // namespace DownloadTest
