// The verification of finished data against the package's ZIP directory,
// over packages made by python's zipfile held in memory.
#include "support/DownloadTestHelpers.h"

#include "net/DownloadVerifier.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <sstream>

using QeraTest::TempDir;

namespace {

// Serves a package from a string and counts the rangeChecksum calls, and cancelled() is worked out
// from that count. The bytes stay public so that a test can damage them after construction.
class MemoryData : public YEX::DownloadVerifier::Data {
public:
    explicit MemoryData(std::string bytes) : bytes(std::move(bytes)) {}

    Poco::UInt64 size() override { return bytes.size(); }
    int read(Poco::UInt64 offset, char* buffer, int length) override {
        // An offset at the very end counts as past it. The check also keeps the unsigned
        // subtraction below from wrapping round to a huge count.
        if (offset >= bytes.size())
            return -1;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, n);
        return static_cast<int>(n);
    }
    // Unlike read, this checks no bounds: offset + length must lie within the bytes.
    Poco::UInt32 rangeChecksum(Poco::UInt64 offset, Poco::UInt64 length) override {
        ++checksums;
        return static_cast<Poco::UInt32>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + offset), static_cast<uInt>(length)));
    }
    // Negative never cancels. With 0, the first checksum makes the count 1, and 1 > 0 reports the
    // cancellation from then on.
    bool cancelled() override { return cancelAfterChecksums >= 0 && checksums > cancelAfterChecksums; }

    std::string bytes;
    int checksums = 0;
    int cancelAfterChecksums = -1;
};

// A package of a stored and a deflated entry, and where python finds the
// data of each.
struct Package {
    std::string bytes;
    Poco::UInt64 storedAt = 0;
    Poco::UInt64 deflatedAt = 0;
};

Package makePackage(const TempDir& dir) {
    const std::string path = dir.file("pkg.zip");
    DownloadTest::makePackage(dir.path(), path, {{"stored.bin", 70000, false}, {"text.txt", 50000, true}});
    // An entry's data follows its local header: 30 fixed bytes, then the name and the extra field,
    // whose lengths stand at bytes 26 and 28. A header at 0 with the name stored.bin and no extra
    // field puts the data at 30 + 10 = 40.
    const std::string code =
        "import zipfile, sys\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "f = open(sys.argv[1], 'rb')\n"
        "for name in ('stored.bin', 'text.txt'):\n"
        "    i = z.getinfo(name); f.seek(i.header_offset); h = f.read(30)\n"
        "    print(i.header_offset + 30 + int.from_bytes(h[26:28], 'little') + int.from_bytes(h[28:30], 'little'))\n";
    std::istringstream out(QeraTest::runPython(dir.path(), code, {path}).output);
    Package p;
    // Relies on the script printing the stored entry's offset first.
    out >> p.storedAt >> p.deflatedAt;
    p.bytes = QeraTest::readFile(path);
    return p;
}

} // namespace

TEST(DownloadVerifier, ChecksStoredAndDeflatedEntries) {
    TempDir dir;
    const Package package = makePackage(dir);
    struct Case {
        const char* what;
        Poco::Int64 flip; // offset of a byte to invert, -1 none
        const char* error; // null: verified
    };
    const Case cases[] = {
        {"intact", -1, nullptr},
        {"stored entry", static_cast<Poco::Int64>(package.storedAt + 1234), "CRC Error in stored.bin"},
        {"deflated entry", static_cast<Poco::Int64>(package.deflatedAt + 100), "CRC Error in text.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryData data(package.bytes);
        // The XOR always changes the byte, for example 0x00 to 0x55. Only this case's copy is
        // damaged, so the next case starts from the intact package.
        if (c.flip >= 0)
            data.bytes[static_cast<std::size_t>(c.flip)] ^= 0x55;
        YEX::DownloadVerifier verifier(data);
        if (!c.error) {
            EXPECT_TRUE(verifier.verify());
            EXPECT_EQ(data.checksums, 1); // the stored entry's range, once
            continue;
        }
        try {
            verifier.verify();
            // Reached when verify returns at all, whether true or false: damage has to come out as
            // an exception.
            ADD_FAILURE() << "verified";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

TEST(DownloadVerifier, CancelledCheckReportsNothing) {
    TempDir dir;
    const Package package = makePackage(dir);
    // Cancelled once the stored entry is checked: its flipped byte and the
    // deflated entry are not reported.
    MemoryData data(package.bytes);
    data.bytes[static_cast<std::size_t>(package.storedAt)] ^= 0x55;
    data.cancelAfterChecksums = 0;
    // False tells a cancelled check from a verified one. A CRC exception from the flipped byte
    // would escape here and fail the test.
    EXPECT_FALSE(YEX::DownloadVerifier(data).verify());
}

TEST(DownloadVerifier, DataThatIsNoZipArchiveFailsWithTheReadersError) {
    MemoryData data(std::string(5000, 'x'));
    try {
        YEX::DownloadVerifier(data).verify();
        ADD_FAILURE() << "verified";
    } catch (const Poco::Exception& e) {
        EXPECT_FALSE(e.message().empty());
        // The wording belongs to the ZIP reader, so the test only requires a message that is not a
        // checksum error.
        EXPECT_EQ(e.message().find("CRC Error"), std::string::npos) << e.message();
    }
}
