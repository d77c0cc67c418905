// Resume information of downloads, written and read back by python's
// struct as the independent side: loading, validation, versions, names of
// the data files and the data-position mapping.
#include "support/DownloadTestHelpers.h"

#include "base/FileReadStream.h"
#include "net/Download.h"
#include "net/DownloadResumeInfo.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <utility>
#include <vector>

using DownloadTest::runFormatScript;
using QeraTest::TempDir;

using DownloadTest::C;

namespace {

// Writes base.dlcache (or base.dlinfo) with python's write_info(kwargs).
void writeInfo(const TempDir& dir, const std::string& path, const std::string& kwargs) {
    runFormatScript(dir.path(), "fmt.write_info(sys.argv[1], " + kwargs + ")\n", {path});
}

} // namespace

TEST(DownloadResumeInfo, RefusesDamagedOrImpossibleInformation) {
    struct Case {
        const char* what;
        const char* kwargs;     // python keyword arguments of write_info
        const char* extension;  // "dlcache" or "dlinfo"
        const char* message;    // expected Poco::Exception text; null: stream failure
    };
    const Case cases[] = {
        {"wrong magic", "total=10, magic=b'DNFX'", "dlcache", "Invalid resume information"},
        {"version 5", "total=10, version=5", "dlcache", "Invalid resume info version"},
        {"chunk size 0", "total=10, chunk_size=0, count=1", "dlcache", "Invalid resume information"},
        {"negative chunk size", "total=10, chunk_size=-4, count=1", "dlcache", "Invalid resume information"},
        {"huge chunk size", "total=10, chunk_size=0x7fffffff", "dlcache", "Invalid resume information"},
        {"chunk count not that of the size", "total=1048577, count=2", "dlcache", "Invalid resume information"},
        {"count beyond 32 bits", "total=1 << 62, chunk_size=1, count=0", "dlcache", "Invalid resume information"},
        {"parts not of whole chunks", "total=10, max_part=1000", "dlcache", "Invalid resume information"},
        {"slot beyond the data", "total=1048576, slots={0: 5}, data=b'x' * 524288", "dlcache",
         "Invalid resume information"},
        {"slot used twice", "total=1048576, slots={0: 0, 1: 0}, data=b'x' * 1048576", "dlcache",
         "Invalid resume information"},
        {"two-file slot not the chunk's own", "total=1048576, slots={0: 1}", "dlinfo", "Invalid resume information"},
        {"table cut short", "total=10 * 524288, truncate_table=20", "dlcache", nullptr},
        // 2^30 chunks would need an 8 GiB table: refused before anything is
        // allocated for it.
        {"table far longer than the file", "total=1 << 40, chunk_size=1024, truncate_table=0", "dlcache", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string base = dir.file("pkg.zip");
        writeInfo(dir, base + "." + c.extension, c.kwargs);
        if (std::string(c.extension) == "dlinfo")
            QeraTest::writeFile(base + ".dldata", std::string(1048576, 'x'));
        if (c.message) {
            try {
                YEX::Download d(YEX::URI(), base, "", false);
                ADD_FAILURE() << "loaded";
            } catch (const Poco::Exception& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        } else {
            EXPECT_THROW(YEX::Download(YEX::URI(), base, "", false), std::ios_base::failure);
        }
    }
    // A file shorter than the header.
    TempDir dir;
    QeraTest::writeFile(dir.file("short.zip.dlcache"), "DNFO\x04\0\0\0\0\0");
    EXPECT_THROW(YEX::Download(YEX::URI(), dir.file("short.zip"), "", false), std::ios_base::failure);
}

TEST(DownloadResumeInfo, ReadsVersionsZeroToFourWithTheirTableWidths) {
    // 1,048,577 bytes: chunks of 524,288, 524,288 and 1; the first and the
    // last are filled (slots 0 and 1 of the data area).
    for (int version = 0; version <= 4; ++version) {
        SCOPED_TRACE(version);
        TempDir dir;
        const std::string base = dir.file("pkg.zip");
        const std::string kwargs = "total=1048577, version=" + std::to_string(version) +
                                   ", url='http://example.test/pkg.zip', ident='1234-00', slots={0: 0, 2: 1}, "
                                   "crcs={0: 11, 2: 22}, data=b'a' * 524288 + b'b'";
        writeInfo(dir, base + ".dlcache", kwargs);

        YEX::Download d(YEX::URI(), base, "", false);
        EXPECT_EQ(d.status(), YEX::Download::STATUS_SUSPENDED);
        EXPECT_FALSE(d.isTwoFileForm());
        EXPECT_EQ(d.keepsChecksums(), version == 4);
        const Poco::UInt32 entry = version == 4 ? 8 : 4;
        EXPECT_EQ(d.getResumeHeaderSize(), 128 + 3 * entry + 27 + 7);
        ASSERT_EQ(d.chunkCount(), 3u);
        EXPECT_EQ(d.chunk(0).length, C);
        EXPECT_EQ(d.chunk(1).length, C);
        EXPECT_EQ(d.chunk(2).length, 1u);
        EXPECT_TRUE(d.chunk(0).isFilled());
        EXPECT_FALSE(d.chunk(1).isFilled());
        EXPECT_TRUE(d.chunk(2).isFilled());
        EXPECT_EQ(d.chunk(2).slot, 1);
        EXPECT_EQ(d.chunk(2).crc, version == 4 ? 22u : 0u);
        EXPECT_EQ(d.bytesDone(), C + 1);
        EXPECT_EQ(d.knownDataSize(), 1048577u);
        EXPECT_EQ(d.url().toString(), "http://example.test/pkg.zip");
        EXPECT_EQ(d.id(), "1234-00");
        EXPECT_EQ(d.dataFileName(), base + ".dlcache");
    }
}

TEST(DownloadResumeInfo, CompleteInformationNeedsNoWorker) {
    struct Case {
        const char* what;
        const char* kwargs;
    };
    const Case cases[] = {
        {"empty file", "total=0"},
        {"version 3, every chunk present", "total=600000, version=3, slots={0: 1, 1: 0}, data=b'z' * 1048576"},
        {"version 4, every chunk present", "total=10, slots={0: 0}, crcs={0: 5}, data=b'0123456789'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string base = dir.file("done.zip");
        writeInfo(dir, base + ".dlcache", c.kwargs);
        YEX::Download d(YEX::URI("http://example.test/done.zip"), base, "", false);
        EXPECT_EQ(d.status(), YEX::Download::STATUS_COMPLETED);
        EXPECT_EQ(d.bytesDone(), d.knownDataSize());
        EXPECT_EQ(d.progress(), 0);
        // Nothing to wait for: the size is there at once.
        EXPECT_EQ(d.dataSize(), d.knownDataSize());
    }
}

TEST(DownloadResumeInfo, RangeChecksumsOfFinishedDataMatchWithAndWithoutStoredCRCs) {
    // Four chunks in shuffled slots. Version 4 stores the chunks' CRCs and
    // whole chunks are combined from them; version 3 stores none, so the
    // checksum must come from the bytes.
    const std::vector<std::pair<Poco::UInt64, Poco::UInt64>> ranges = {
        {0, 3 * C + 100}, {10, 3 * C}, {C - 1, 2 * C + 2}, {C + 5, 7}};
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        TempDir dir;
        const std::string base = dir.file("pkg.zip");
        std::string code =
            "import os, zlib\n"
            "C = 524288\n"
            "content = os.urandom(3 * C + 100)\n"
            "chunks = [content[i * C:(i + 1) * C] for i in range(4)]\n"
            "slots = {0: 2, 1: 0, 2: 3, 3: 1}\n"
            "area = [b''] * 4\n"
            "for i, k in slots.items(): area[k] = chunks[i].ljust(C, b'\\0')\n"
            "crcs = {i: zlib.crc32(chunks[i]) for i in range(4)}\n"
            "fmt.write_info(sys.argv[1], len(content), version=" +
            std::to_string(version) + ", slots=slots, crcs=crcs, data=b''.join(area))\n";
        for (const auto& r : ranges)
            code += "print(zlib.crc32(content[" + std::to_string(r.first) + ":" + std::to_string(r.first + r.second) +
                    "]))\n";
        std::istringstream expected(runFormatScript(dir.path(), code, {base + ".dlcache"}));

        YEX::Download d(YEX::URI(), base, "", false);
        ASSERT_EQ(d.status(), YEX::Download::STATUS_COMPLETED);
        EXPECT_EQ(d.keepsChecksums(), version == 4);
        YEX::Download::ReadStreams streams;
        for (const std::string& name : d.dataFileNames())
            streams.push_back(new YEX::FileReadStream(name));
        for (const auto& r : ranges) {
            Poco::UInt32 crc = 0;
            expected >> crc;
            EXPECT_EQ(d.getRangeChecksum(streams, r.first, r.second), crc) << r.first << "+" << r.second;
        }
    }
}

TEST(DownloadResumeInfo, StoredURLServesOnlyDownloadsCreatedWithoutOne) {
    TempDir dir;
    const std::string base = dir.file("pkg.zip");
    writeInfo(dir, base + ".dlcache", "total=5 * 524288, url='http://stored.test/a.zip', ident='77\\0junk'");
    {
        YEX::Download d(YEX::URI(), base, "given", false);
        EXPECT_EQ(d.url().toString(), "http://stored.test/a.zip");
        EXPECT_EQ(d.id(), "77"); // up to the first zero byte, replacing the given id
    }
    {
        YEX::Download d(YEX::URI("http://fresh.test/b.zip"), base, "", false);
        EXPECT_EQ(d.url().toString(), "http://fresh.test/b.zip");
    }
}

TEST(DownloadResumeInfo, CacheFileWinsOverInfoFile) {
    TempDir dir;
    const std::string base = dir.file("pkg.zip");
    writeInfo(dir, base + ".dlcache", "total=1000, url='http://cache.test/x'");
    writeInfo(dir, base + ".dlinfo", "total=2000, url='http://info.test/x'");
    YEX::Download d(YEX::URI(), base, "", false);
    EXPECT_FALSE(d.isTwoFileForm());
    EXPECT_EQ(d.knownDataSize(), 1000u);
    EXPECT_EQ(d.url().getHost(), "cache.test");

    TempDir other;
    const std::string base2 = other.file("pkg.zip");
    writeInfo(other, base2 + ".dlinfo", "total=2000, url='http://info.test/x'");
    YEX::Download two(YEX::URI(), base2, "", false);
    EXPECT_TRUE(two.isTwoFileForm());
    EXPECT_EQ(two.dataFileName(), base2 + ".dldata");
    EXPECT_EQ(two.resumeInfoFileName(), base2 + ".dlinfo");
    EXPECT_EQ(two.getResumeHeaderSize(), 0u);
}

TEST(DownloadResumeInfo, DataPositionsMapToPartFiles) {
    TempDir dir;
    // No part limit: one file, data behind the resume information.
    const std::string base = dir.file("one.zip");
    writeInfo(dir, base + ".dlcache", "total=3 * 524288");
    YEX::Download one(YEX::URI(), base, "", false);
    Poco::UInt64 offset = 0;
    EXPECT_EQ(one.getDataFileIndex(12345, offset), 0);
    EXPECT_EQ(offset, 12345u + one.getResumeHeaderSize());
    EXPECT_EQ(one.dataFileNames().size(), 1u);

    // A 4 GiB volume limit less four chunks; 5 GiB of data in two files.
    const std::string big = dir.file("big.zip");
    writeInfo(dir, big + ".dlcache", "total=5 << 30, max_part=0xFFE00000");
    YEX::Download split(YEX::URI(), big, "", false);
    EXPECT_EQ(split.maxPartSize(), 0xFFE00000u);
    const std::vector<std::string> names = split.dataFileNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], big + ".dlcache");
    EXPECT_EQ(names[1], big + ".dlcache.2");
    EXPECT_EQ(split.getDataFileIndex(0xFFE00000, offset), 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(split.getDataFileIndex(0xFFE00000 + 77, offset), 1);
    EXPECT_EQ(offset, 77u);
    EXPECT_EQ(split.getDataFileIndex(0xFFDFFFFF, offset), 0);
    EXPECT_EQ(offset, 0xFFDFFFFFu + split.getResumeHeaderSize());
}

TEST(DownloadResumeInfo, RefusesURLAndIdLongerThanTheFormatHolds) {
    TempDir dir;
    const std::string longPath(65536, 'p');
    EXPECT_THROW(YEX::Download(YEX::URI("http://h.test/" + longPath), dir.file("a"), "", false),
                 Poco::InvalidArgumentException);
    EXPECT_THROW(YEX::Download(YEX::URI("http://h.test/a"), dir.file("a"), std::string(65536, 'i'), false),
                 Poco::InvalidArgumentException);
    YEX::Download ok(YEX::URI("http://h.test/a"), dir.file("a"), std::string(65535, 'i'), false);
    EXPECT_THROW(ok.setURL(YEX::URI("http://h.test/" + longPath)), Poco::InvalidArgumentException);
    EXPECT_FALSE(Poco::File(dir.file("a.dlcache")).exists()); // nothing written before init
}

TEST(DownloadResumeInfo, CodecAgreesWithPythonsReaderAndWriter) {
    // What python writes decodes to its fields, and what the codec encodes
    // python reads back the same, for both table widths.
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        TempDir dir;
        const std::string written = dir.file("python.dlcache");
        writeInfo(dir, written,
                  "total=3 * 524288 + 5, version=" + std::to_string(version) +
                      ", url='http://h.test/p.zip', ident='12-00', max_part=8 * 524288, slots={0: 2, 3: 0}, "
                      "crcs={0: 0xDEADBEEF, 3: 7}, data=b'trailing data area'");
        const std::string bytes = QeraTest::readFile(written);
        const YEX::DownloadResumeInfo info = YEX::DownloadResumeInfo::decode(bytes.data(), bytes.size(), false);
        EXPECT_EQ(info.version, static_cast<Poco::UInt32>(version));
        EXPECT_EQ(info.keepsChecksums(), version == 4);
        EXPECT_EQ(info.chunkSize, 524288);
        EXPECT_EQ(info.totalSize, 3 * C + 5);
        EXPECT_EQ(info.maxPartSize, 8 * C);
        EXPECT_EQ(info.url, "http://h.test/p.zip");
        EXPECT_EQ(info.id, "12-00");
        ASSERT_EQ(info.table.size(), 4u);
        EXPECT_EQ(info.table[0].slot, 2);
        EXPECT_EQ(info.table[0].crc, version == 4 ? 0xDEADBEEFu : 0u);
        EXPECT_FALSE(info.table[1].isFilled());
        EXPECT_FALSE(info.table[2].isFilled());
        EXPECT_EQ(info.table[3].slot, 0);
        EXPECT_EQ(info.size(), bytes.size() - std::string("trailing data area").size());
        EXPECT_EQ(YEX::DownloadResumeInfo::decodeLength(bytes.data(), 128), info.size());
        // Decoding and encoding again gives python's bytes.
        EXPECT_EQ(info.encode(), bytes.substr(0, static_cast<std::size_t>(info.size())));

        const std::string encoded = dir.file("codec.dlcache");
        YEX::DownloadResumeInfo mine = info;
        mine.table[1].slot = 5;
        mine.table[1].crc = 99;
        mine.table[2].crc = 12345; // not filled: stored as 0
        QeraTest::writeFile(encoded, mine.encode());
        auto read = DownloadTest::readInfo(dir.path(), encoded);
        EXPECT_EQ(read->getValue<std::string>("magic"), "DNFO");
        EXPECT_EQ(read->getValue<int>("version"), version);
        EXPECT_EQ(read->getValue<Poco::UInt64>("total"), 3 * C + 5);
        EXPECT_EQ(read->getValue<Poco::UInt64>("max_part"), 8 * C);
        EXPECT_EQ(read->getValue<std::string>("url"), "http://h.test/p.zip");
        EXPECT_EQ(read->getValue<std::string>("id"), "12-00");
        EXPECT_TRUE(read->getValue<bool>("zero_tail"));
        EXPECT_EQ(read->getValue<Poco::UInt64>("header_size"), mine.size());
        const std::vector<int> slots = {2, 5, -1, 0};
        const std::vector<Poco::UInt32> crcs = {version == 4 ? 0xDEADBEEFu : 0u, version == 4 ? 99u : 0u, 0u,
                                                version == 4 ? 7u : 0u};
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(read->getArray("slots")->getElement<int>(i), slots[i]) << i;
            EXPECT_EQ(read->getArray("crcs")->getElement<Poco::UInt32>(i), crcs[i]) << i;
        }
    }
    // The table alone lies at offset 128 of the whole information.
    YEX::DownloadResumeInfo info;
    info.totalSize = 2 * C;
    info.table.resize(2);
    info.table[1].slot = 0;
    info.table[1].crc = 3;
    info.url = "http://h.test/x";
    EXPECT_EQ(info.encode().substr(128, 16), info.encodeTable());
    info.url = std::string(65536, 'u');
    EXPECT_THROW(info.encode(), Poco::InvalidArgumentException);
}
