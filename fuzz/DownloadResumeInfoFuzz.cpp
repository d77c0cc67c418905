// Loads arbitrary bytes as the resume information of a download, in the
// single-file form ("dlcache", the bytes followed by nothing else) and in
// the two-file form ("dlinfo" beside an empty "dldata"): only the loader's
// own refusals may come out, and a complete download must read back
// inside its files.
#include "base/FileReadStream.h"
#include "net/Download.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <string>
#include <unistd.h>

namespace {

std::string folder() {
    static const std::string dir = [] {
        std::string d = Poco::Path::temp() + "qera-resume-fuzz-" + std::to_string(getpid());
        Poco::File(d).createDirectories();
        return d;
    }();
    return dir;
}

void tryLoad(const std::string& base, bool twoFile) {
    try {
        YEX::Download d(YEX::URI(), base, "", false);
        // A complete download reads at once: read a few chunks back through
        // the part files. (An incomplete one waits for init(), which needs
        // the network.)
        if (d.status() != YEX::Download::STATUS_COMPLETED)
            return;
        YEX::Download::ReadStreams streams;
        for (const std::string& name : d.dataFileNames()) {
            if (!Poco::File(name).exists())
                return;
            streams.push_back(new YEX::FileReadStream(name));
        }
        char buffer[64];
        const std::size_t count = d.chunkCount();
        for (std::size_t i = 0; i < count && i < 8; ++i) {
            const YEX::Download::Chunk c = d.chunk(i);
            if (c.isFilled())
                d.readData(streams, c.offset, static_cast<int>(std::min<Poco::UInt64>(c.length, sizeof buffer)), buffer);
        }
        (void)twoFile;
    } catch (const Poco::Exception&) {
    } catch (const std::ios_base::failure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string base = folder() + "/pkg.zip";
    for (const char* ext : {"dlcache", "dlinfo", "dldata"}) {
        Poco::File f(base + "." + ext);
        if (f.exists())
            f.remove();
    }
    {
        std::ofstream out(base + ".dlcache", std::ios::binary);
        out << bytes;
    }
    tryLoad(base, false);
    Poco::File(base + ".dlcache").remove();
    {
        std::ofstream out(base + ".dlinfo", std::ios::binary);
        out << bytes;
        std::ofstream dataFile(base + ".dldata", std::ios::binary);
        dataFile << std::string(4096, 'd');
    }
    tryLoad(base, true);
    return 0;
}
