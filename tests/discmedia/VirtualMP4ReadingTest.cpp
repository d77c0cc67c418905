// The reading of a title's virtual MP4 on a small package built by hand: a
// cell index (support/write-cell-index) and pack data whose blocks put a
// NAL unit's start code across two packs, two audio streams with a gap
// between them and subpicture units spread over blocks; and the same
// package damaged in the ways an index or pack file can be damaged.
#include "support/SubpictureUnits.h"
#include "support/TestSupport.h"

#include "discmedia/CInfoFile.h"
#include "discmedia/CVellToMP4.h"
#include "discmedia/CZIPFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

const uint32_t H = CMP4Parameters::HEADER_SIZE;
const int PACKS = 40;

// The video: two NAL units of 50 bytes with their start codes; its first
// block ends two bytes into the second unit's start code.
std::string videoData() {
    std::string v;
    for (int unit = 0; unit < 2; ++unit) {
        v += std::string("\0\0\0\1", 4);
        for (int i = 0; i < 46; ++i) {
            v += static_cast<char>(0x40 + unit * 0x20 + i);
        }
    }
    return v;
}

std::string pattern(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return s;
}

// Where the streams' bytes lie in the pack data.
struct Layout {
    std::string video = videoData();
    std::string audio3 = pattern(50, 3);
    std::string audio4 = pattern(40, 4);
    std::string units = pattern(55, 9);
    std::string videoBlocks = "[[10,52],[2148,48]]";
    std::string audio3Blocks = "[[6096,30],[6144,20]]";
    std::string audio4Blocks = "[[8692,40]]";
    std::string unitBlocks = "[[10240,20],[10340,10],[11240,25]]";
    std::string unitSizes = "[30,25]";
    uint32_t videoBytes = 100;
    uint32_t audio3Bytes = 50;
    std::string nals = "[[0,50],[50,50]]";
    // Further records of the index (JSON objects, each with a leading comma).
    std::string moreCells;
    std::string videoTables = "\"durations\":[[2,4800]],\"sync\":[1],\"sizes\":[50,50],\"chunks\":[0,50]";
    std::string patch = "[]";
    std::string packData() const {
        std::string p = pattern(PACKS * 2048, 1);
        p.replace(10, 52, video.substr(0, 52));
        p.replace(2148, 48, video.substr(52));
        p.replace(6096, 30, audio3.substr(0, 30));
        p.replace(6144, 20, audio3.substr(30));
        p.replace(8692, 40, audio4);
        p.replace(10240, 20, units.substr(0, 20));
        p.replace(10340, 10, units.substr(20, 10));
        p.replace(11240, 25, units.substr(30));
        return p;
    }
    std::string index() const {
        return "[{\"vob\":1,\"cell\":1,\"video\":{\"width\":720,\"height\":576,\"start\":0,\"rate\":1,\"duration\":9600,"
               "\"bitrate\":1000,\"bytes\":" +
               std::to_string(videoBytes) +
               "," + videoTables +
               ",\"nals\":" + nals + ",\"blocks\":" +
               videoBlocks +
               "},\"audio\":{"
               "\"3\":{\"rate\":48000,\"channels\":2,\"start\":0,\"duration\":5120,\"bitrate\":1,\"bytes\":" +
               std::to_string(audio3Bytes) + ","
               "\"config\":\"1190\",\"durations\":[[2,2560]],\"sizes\":[30,20],\"chunks\":[0,30],\"blocks\":" +
               audio3Blocks +
               "},"
               "\"4\":{\"rate\":48000,\"channels\":2,\"start\":0,\"duration\":2560,\"bitrate\":1,\"bytes\":40,"
               "\"config\":\"1190\",\"durations\":[[1,2560]],\"sizes\":[40],\"chunks\":[0],\"blocks\":" +
               audio4Blocks +
               "}},\"subpicture\":{\"0\":{\"sizes\":" + unitSizes + ",\"offsets\":[999,999],\"times\":[120000,240000],"
               "\"blocks\":" +
               unitBlocks + "}},\"patch\":" + patch + "}" + moreCells + "]";
    }
};

// The package of a layout: the index, then the pack data as its last entry
// (under other names, the title domain of title set 1 lacks them).
class HandPackage {
public:
    explicit HandPackage(const Layout& layout, const std::string& indexName = "VTS_01_1.ASI",
                         const std::string& packName = "VTS_01_1.XVO") {
        writeFile(_dir.file("index.json"), layout.index());
        writeFile(_dir.file("packs"), layout.packData());
        const CommandResult r = runShell(
            std::string(SYSTEM_PYTHON) + " " + QERA_SOURCE_DIR + "/tests/support/write-cell-index " +
            shellQuote(_dir.file("index.json")) + " " + shellQuote(path()) + " " + indexName + " && " +
            SYSTEM_PYTHON +
            " -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], \"a\", zipfile.ZIP_STORED).write(sys.argv[2], "
            "\"AV_TS/\" + sys.argv[3])' " +
            shellQuote(path()) + " " + shellQuote(_dir.file("packs")) + " " + packName);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(zip.OpenFile(path().c_str()));
    }
    std::string path() const { return _dir.file("package.zip"); }

    // Opens the index, adds the cell `times` times and finalises.
    bool build(CInfoFile& info, int times = 1) {
        char name[] = "AV_TS\\VTS_01_1.ASI";
        if (!info.OpenFile(&zip, name, 0, 0)) {
            return false;
        }
        EXPECT_STREQ(name, "AV_TS\\VTS_01_1.xvo");
        for (int i = 0; i < times; ++i) {
            if (!info.AddCell(1, 1, i == 0) && info.IsRefused()) {
                return false;
            }
        }
        return info.Finalize(false);
    }

    CZIPFile zip;

private:
    TempDir _dir;
};

std::string readAll(CInfoFile& info, uint32_t position, uint32_t length) {
    std::string out(length, '\x55');
    const int n = info.Read(reinterpret_cast<unsigned char*>(&out[0]), position, length);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// The navigation's answer for cell 1 of VOB 1 of title set 1's title.
class HandSelection : public CSelectVideo {
public:
    int SelectVideoToPlay(int* vts, _CellIdentifier* cells, int* count, bool* wide, bool* streams, int* audio,
                          int* subpicture, int* still) override {
        *vts = 1;
        cells[(*count)++] = _CellIdentifier{1, 1, true};
        *wide = false;
        *streams = true;
        *audio = 0;
        *subpicture = 0;
        *still = 0;
        return 0;
    }
    bool GetAudioInformation(int, int*, int*) override { return false; }
    bool IsPAL() override { return true; }
    void GetPalette(unsigned char* out) override { std::memset(out, 0, 64); }
};

std::string lengthPrefixed(std::string video) {
    video.replace(0, 4, std::string("\0\0\0\x2E", 4));
    video.replace(50, 4, std::string("\0\0\0\x2E", 4));
    return video;
}

} // namespace

TEST(VirtualMP4Reading, RegionsHoldTheStreamsWithLengthsForStartCodesAndZerosBetween) {
    Layout layout;
    HandPackage package(layout);
    CInfoFile info;
    ASSERT_TRUE(package.build(info)) << info.GetError();
    const CMP4Parameters& m = info.GetMovie();
    ASSERT_EQ(m.videoStart, H);
    ASSERT_EQ(info.FileLen(), m.chapterStart + m.chapterBytes);
    const std::string whole = readAll(info, 0, m.fileLength + 100);
    ASSERT_EQ(whole.size(), m.fileLength);

    EXPECT_EQ(whole.substr(H, 100), lengthPrefixed(layout.video));
    EXPECT_EQ(whole.substr(H + 100, m.audioStart[0] - H - 100), std::string(m.audioStart[0] - H - 100, '\0'));
    EXPECT_EQ(m.audioStart[3], H + 100 + 4 * 65536);
    EXPECT_EQ(whole.substr(m.audioStart[3], 50), layout.audio3);
    EXPECT_EQ(whole.substr(m.audioStart[3] + 50, 65536), std::string(65536, '\0'));
    EXPECT_EQ(m.audioStart[4], m.audioStart[3] + 50 + 65536);
    EXPECT_EQ(whole.substr(m.audioStart[4], 40), layout.audio4);
    EXPECT_EQ(whole.substr(m.chapterStart), std::string(reinterpret_cast<const char*>(m.chapterText), m.chapterBytes));
    EXPECT_GT(m.chapterBytes, 0u);

    // Windows that cut the header's end, the start code split across the
    // video's blocks, the end of audio 3, its gap and the start of audio 4,
    // and the end of the file: each equals its slice of the whole file.
    const uint32_t places[] = {H, H + 50, H + 52, H + 100, m.audioStart[3] + 50, m.audioStart[4], m.chapterStart,
                               m.fileLength};
    for (uint32_t place : places) {
        for (uint32_t back = 0; back <= 6; ++back) {
            for (uint32_t length : {1u, 2u, 3u, 5u, 9u, 60u, 70000u}) {
                const uint32_t position = place - back;
                const std::string window = readAll(info, position, length);
                const size_t expected = position >= whole.size() ? 0 : std::min<size_t>(length, whole.size() - position);
                ASSERT_EQ(window.size(), expected) << position << "+" << length;
                ASSERT_EQ(window, whole.substr(std::min<size_t>(position, whole.size()), expected))
                    << position << "+" << length;
            }
        }
    }
    EXPECT_EQ(readAll(info, m.fileLength, 10), "");
}

TEST(VirtualMP4Reading, SubpictureUnitsBeginAtBlockBoundariesAndAreFoundByTime) {
    HandPackage package{Layout()};
    CInfoFile info;
    ASSERT_TRUE(package.build(info)) << info.GetError();
    // The index's offsets are replaced: unit 0 takes the first two blocks.
    EXPECT_EQ(info.GetMovie().chunkOffsets[TrackSubpicture][0], (std::vector<uint32_t>{0, 30}));
    // Units at 1 s and 2 s: a time up to a unit's own finds it.
    for (const unsigned ms : {0u, 1000u, 1001u, 2000u}) {
        std::unique_ptr<CSubpictureDecoder> unit(info.GetSubpictureAfterTime(0, ms));
        EXPECT_NE(unit, nullptr) << ms;
    }
    EXPECT_EQ(info.GetSubpictureAfterTime(0, 2001), nullptr);
    EXPECT_EQ(info.GetSubpictureAfterTime(1, 0), nullptr);
    EXPECT_EQ(info.GetSubpictureAfterTime(-1, 0), nullptr);
    EXPECT_EQ(info.GetSubpictureAfterTime(0, 0xFFFFFFFFu), nullptr);
}

// A unit claiming more than the unit buffer holds, over blocks that hold
// more too, is read no further than the buffer.
TEST(VirtualMP4Reading, AUnitLargerThanItsBufferIsReadUpToIt) {
    Layout layout;
    layout.unitSizes = "[70000,25]";
    layout.unitBlocks = "[";
    for (int pack = 5; pack < 5 + 34; ++pack) {
        layout.unitBlocks += (pack > 5 ? "," : "") + std::string("[") + std::to_string(pack * 2048) + ",2048]";
    }
    layout.unitBlocks += "]";
    HandPackage package(layout);
    CInfoFile info;
    ASSERT_TRUE(package.build(info)) << info.GetError();
    std::unique_ptr<CSubpictureDecoder> unit(info.GetSubpictureAfterTime(0, 0));
    EXPECT_NE(unit, nullptr);
}

TEST(VirtualMP4Reading, AnEndlessStillLastsTwoHours) {
    HandPackage package{Layout()};
    for (const int still : {255, 300, 7, 0}) {
        CInfoFile info;
        char name[] = "AV_TS\\VTS_01_1.ASI";
        ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0));
        info.SetStillTime(still);
        ASSERT_TRUE(info.AddCell(1, 1, true));
        ASSERT_TRUE(info.Finalize(true));
        const uint32_t seconds = still >= 255 ? 7200 : static_cast<uint32_t>(still);
        EXPECT_EQ(info.GetMovie().stillDuration, seconds * 120000) << still;
        EXPECT_EQ(info.GetMovie().aspectX, 16u);
    }
}

// Pictures shown after they are decoded hold the sound back by the first
// one's delay and the decoder's margin.
TEST(VirtualMP4Reading, CompositionOffsetsDelayEveryAudioStream) {
    for (const bool reordered : {false, true}) {
        Layout layout;
        if (reordered) {
            layout.videoTables += ",\"composition\":[[1,9600],[1,4800]]";
        }
        HandPackage package(layout);
        CInfoFile info;
        ASSERT_TRUE(package.build(info)) << info.GetError();
        for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
            EXPECT_EQ(info.GetMovie().audioDelay[j], reordered ? 9600u + 5000u : 0u) << j;
        }
    }
}

TEST(VirtualMP4Reading, ACellTheIndexDoesNotHoldIsSkipped) {
    HandPackage package{Layout()};
    CInfoFile info;
    char name[] = "AV_TS\\VTS_01_1.ASI";
    ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0));
    EXPECT_FALSE(info.AddCell(1, 2, true));
    EXPECT_FALSE(info.IsRefused());
    EXPECT_TRUE(info.AddCell(1, 1, true));
    EXPECT_TRUE(info.Finalize(false));
    EXPECT_EQ(info.GetMovie().videoBytes, 100u);
}

// An index or pack data that do not hold what they claim refuse the movie
// with a reason; reads then fail instead of serving wrong bytes.
TEST(VirtualMP4Reading, DamagedIndexesRefuseTheMovieWithAReason) {
    struct Case {
        const char* name;
        void (*damage)(Layout&);
        const char* reason;
    } cases[] = {
        {"record length 0", [](Layout& l) { l.patch = "[[\"length\",0]]"; }, "record 1 at byte 0"},
        {"record longer than the index", [](Layout& l) { l.patch = "[[\"length\",100000]]"; }, "record 1"},
        {"block past its pack", [](Layout& l) { l.videoBlocks = "[[2040,52],[2148,48]]"; }, "leaves its pack"},
        {"negative block", [](Layout& l) { l.audio3Blocks = "[[6096,-30],[6144,20]]"; }, "leaves its pack"},
        {"block beyond the pack data", [](Layout& l) { l.audio4Blocks = "[[90000,40]]"; }, "beyond the 81920 bytes"},
        {"blocks short of the bytes", [](Layout& l) { l.videoBytes = 120; }, "hold 100 of its 120 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        c.damage(layout);
        HandPackage package(layout);
        CInfoFile info;
        EXPECT_FALSE(package.build(info));
        EXPECT_TRUE(info.IsRefused());
        EXPECT_NE(std::strstr(info.GetError(), c.reason), nullptr) << info.GetError();
        unsigned char buffer[64];
        EXPECT_EQ(info.Read(buffer, H, sizeof(buffer)), -1);
        EXPECT_EQ(info.Read(buffer, 0, sizeof(buffer)), -1);
    }
}

// A cell of that many bytes of video, all from whole packs (the first pack
// over and over: the block lists must hold the cell's bytes).
void giveVideoBytes(Layout& layout, uint32_t bytes) {
    layout.videoBytes = bytes;
    layout.videoBlocks = "[[0,2048]";
    for (uint32_t held = 2048; held < bytes; held += 2048) {
        layout.videoBlocks += ",[0,2048]";
    }
    layout.videoBlocks += "]";
}

TEST(VirtualMP4Reading, ACellThatWouldTakeTheFileTo4GiBRefusesTheMovie) {
    Layout layout;
    giveVideoBytes(layout, 0xC0000000u);
    HandPackage package(layout);
    CInfoFile info;
    char name[] = "AV_TS\\VTS_01_1.ASI";
    ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0));
    EXPECT_TRUE(info.AddCell(1, 1, true));
    EXPECT_FALSE(info.AddCell(1, 1, false));
    EXPECT_TRUE(info.IsRefused());
    EXPECT_NE(std::strstr(info.GetError(), "4 GiB"), nullptr) << info.GetError();
    EXPECT_FALSE(info.Finalize(false));
}

TEST(VirtualMP4Reading, AMovieOfMoreThan2GiBGivesItsWholeLength) {
    // Titles of two to four GiB are common on discs: the length must not
    // turn negative past 2 GiB.
    Layout layout;
    giveVideoBytes(layout, 0x90000000u);
    HandPackage package(layout);
    CInfoFile info;
    char name[] = "AV_TS\\VTS_01_1.ASI";
    ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0));
    ASSERT_TRUE(info.AddCell(1, 1, true)) << info.GetError();
    const int64_t length = info.FileLen();
    EXPECT_GT(length, int64_t{0x90000000});
}

TEST(VirtualMP4Reading, AMovieWhoseBoxesOutgrowTheHeaderIsRefused) {
    // A cell of 300,000 empty pictures: eight such cells give sample sizes
    // and chunk offsets of more than the 16 MiB header.
    const int pictures = 300000;
    Layout layout;
    std::string sizes = "0";
    std::string chunks = "0";
    for (int i = 1; i < pictures; ++i) {
        sizes += ",0";
        chunks += ",100";
    }
    layout.videoTables = "\"durations\":[[" + std::to_string(pictures) + ",4800]],\"sync\":[1],\"sizes\":[" + sizes +
                         "],\"chunks\":[" + chunks + "]";
    HandPackage package(layout);
    CInfoFile fits;
    ASSERT_TRUE(package.build(fits, 2)) << fits.GetError();
    CInfoFile info;
    EXPECT_FALSE(package.build(info, 8));
    EXPECT_TRUE(info.IsRefused());
    EXPECT_NE(std::strstr(info.GetError(), "more than the 16777216 bytes of its header"), nullptr) << info.GetError();
    unsigned char buffer[16];
    EXPECT_EQ(info.Read(buffer, 0, sizeof(buffer)), -1);
}

// Block positions are 32-bit: pack parts that join to 4 GiB or more (a
// sparse ZIP64 package) are refused before any record is read.
TEST(VirtualMP4Reading, PackDataOf4GiBAreRefused) {
    TempDir dir;
    const std::string script = R"(import struct, sys
entries = [("AV_TS/VTS_01_1.ASI", 16), ("AV_TS/VTS_01_1.XVO", 0xFFFF0000), ("AV_TS/VTS_01_2.XVO", 0x20000)]
with open(sys.argv[1], "wb") as f:
    offsets = []
    for name, size in entries:
        offsets.append(f.tell())
        n = name.encode()
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034b50, 10, 0, 0, 0, 0, 0, size, size, len(n), 0) + n)
        f.seek(size, 1)
    central = f.tell()
    for (name, size), off in zip(entries, offsets):
        n = name.encode()
        f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 10, 0, 0, 0, 0, 0, size, size, len(n), 0, 0, 0, 0,
                            0, off) + n)
    end = f.tell()
    f.write(struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, 3, 3, end - central, central))
    f.write(struct.pack("<IIQI", 0x07064b50, 0, end, 1))
    f.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))
)";
    writeFile(dir.file("make.py"), script);
    const std::string package = dir.file("big.velldvd");
    const CommandResult made =
        runShell(std::string(SYSTEM_PYTHON) + " " + shellQuote(dir.file("make.py")) + " " + shellQuote(package));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(package.c_str()));
    CInfoFile info;
    char name[] = "AV_TS\\VTS_01_1.ASI";
    EXPECT_FALSE(info.OpenFile(&zip, name, 0, 0));
    EXPECT_TRUE(info.IsRefused());
    EXPECT_NE(std::strstr(info.GetError(), "hold 4295032832 bytes: 4 GiB or more"), nullptr) << info.GetError();
    EXPECT_FALSE(info.AddCell(1, 1, true));
    EXPECT_FALSE(info.Finalize(false));
}

// The pack data cut short after the movie was built (the file shrank while
// it played): the read fails instead of serving zeros.
TEST(VirtualMP4Reading, ShortReadsOfThePackDataFailTheRead) {
    Layout layout;
    HandPackage package(layout);
    CInfoFile info;
    ASSERT_TRUE(package.build(info)) << info.GetError();
    const CMP4Parameters& m = info.GetMovie();
    unsigned char buffer[128];
    ASSERT_EQ(info.Read(buffer, H, 100), 100);
    // Cut the package inside the pack data, after the second video pack.
    const std::string bytes = readFile(package.path());
    const size_t packs = bytes.find(layout.packData().substr(0, 4096));
    ASSERT_NE(packs, std::string::npos);
    ASSERT_EQ(truncate(package.path().c_str(), static_cast<off_t>(packs + 4096)), 0);
    EXPECT_EQ(info.Read(buffer, H, 100), 100) << "the video's blocks are cached or still there";
    EXPECT_EQ(info.Read(buffer, m.audioStart[3], 50), -1);
    EXPECT_NE(std::strstr(info.GetError(), "pack data end"), nullptr) << info.GetError();
    EXPECT_EQ(info.Read(buffer, m.audioStart[4], 40), -1);
}

TEST(TitleRemuxer, RefusesWhatItCannotOpenAndAnswersBeforeAnySelection) {
    CVellToMP4 remuxer;
    EXPECT_FALSE(remuxer.OpenVellFile(static_cast<CZIPFile*>(nullptr)));
    EXPECT_FALSE(remuxer.OpenVellFile(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(remuxer.OpenVellFile("/nonexistent/package.velldvd"));
    EXPECT_EQ(remuxer.GetTitleCount(), 0);
    EXPECT_EQ(remuxer.GetCurrentTitle(), 0);
    unsigned char buffer[16];
    EXPECT_EQ(remuxer.Read(buffer, 0, sizeof(buffer)), 0);
    EXPECT_EQ(remuxer.Read(buffer, 0, -1), 0);
    int language = 0;
    int extension = 0;
    EXPECT_FALSE(remuxer.GetAudioInformation(0, &language, &extension));
    EXPECT_FALSE(remuxer.GetAudioInformation(-1, &language, &extension));
    EXPECT_FALSE(remuxer.ConvertTitle(1, 0));
    EXPECT_FALSE(remuxer.PlayThisItem(nullptr, true));
    EXPECT_FALSE(remuxer.SetParameter(0, 0, 0));
    EXPECT_STREQ(remuxer.GetError(), "no package is open");
}

// Each cell's tables must describe that cell's own bytes. Blocks that hold
// more or less than their cell's count, with the title's total still right,
// would serve every later sample shifted; NAL units shorter than their start
// code, out of order, overlapping or outside the cell's video would leave
// start codes in place or write a wrapped length over the picture.
TEST(VirtualMP4Reading, CellsWhoseTablesContradictTheirOwnBytesRefuseTheMovie) {
    // A second cell of one 52-byte picture in the fourth pack; and one of a
    // 20-byte audio 3 frame without blocks.
    const std::string videoCell =
        ",{\"vob\":1,\"cell\":2,\"video\":{\"bytes\":52,\"durations\":[[1,4800]],\"sync\":[1],\"sizes\":[52],"
        "\"chunks\":[0],\"nals\":[[0,52]],\"blocks\":[[6200,50]]}}";
    const std::string audioCell =
        ",{\"vob\":1,\"cell\":2,\"video\":{},\"audio\":{\"3\":{\"rate\":48000,\"channels\":2,\"duration\":2560,"
        "\"bytes\":20,\"durations\":[[1,2560]],\"sizes\":[20],\"chunks\":[0],\"blocks\":[]}}}";
    struct Case {
        const char* name;
        void (*damage)(Layout&);
        const char* reason;
    } cases[] = {
        {"video blocks two bytes over the first cell's, two short of the second's",
         [](Layout& l) { l.videoBytes = 98; }, "its video blocks hold 100 of its 98 bytes"},
        {"audio blocks of the first cell holding the second's frame too", [](Layout& l) { l.audio3Bytes = 30; },
         "its audio 3 blocks hold 50 of its 30 bytes"},
        {"a unit shorter than its start code", [](Layout& l) { l.nals = "[[0,50],[50,3]]"; },
         "NAL unit 2 of its video (3 bytes at 50) is shorter than its start code"},
        {"units out of order", [](Layout& l) { l.nals = "[[50,50],[0,50]]"; },
         "NAL unit 2 of its video (50 bytes at 0) starts before the end of the unit before it"},
        {"overlapping units", [](Layout& l) { l.nals = "[[0,60],[50,50]]"; },
         "NAL unit 2 of its video (50 bytes at 50) starts before the end of the unit before it"},
        {"a unit past the cell's video", [](Layout& l) { l.nals = "[[0,50],[50,51]]"; },
         "NAL unit 2 of its video (51 bytes at 50) lies outside its 100 bytes of video"},
        {"a unit whose end wraps", [](Layout& l) { l.nals = "[[0,50],[4294967290,10]]"; },
         "lies outside its 100 bytes of video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        c.damage(layout);
        const bool twoCells = layout.videoBytes != 100 || layout.audio3Bytes != 50;
        layout.moreCells = layout.videoBytes != 100 ? videoCell : layout.audio3Bytes != 50 ? audioCell : "";
        HandPackage package(layout);
        CInfoFile info;
        char name[] = "AV_TS\\VTS_01_1.ASI";
        ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0)) << info.GetError();
        EXPECT_FALSE(info.AddCell(1, 1, true));
        if (twoCells) {
            EXPECT_FALSE(info.AddCell(1, 2, false));
        }
        EXPECT_FALSE(info.Finalize(false));
        EXPECT_TRUE(info.IsRefused());
        EXPECT_NE(std::strstr(info.GetError(), "cell 1 of VOB 1 of the cell index is damaged"), nullptr)
            << info.GetError();
        EXPECT_NE(std::strstr(info.GetError(), c.reason), nullptr) << info.GetError();
        unsigned char buffer[64];
        EXPECT_EQ(info.Read(buffer, H, sizeof(buffer)), -1);
    }
    // The same second cells after a first cell that matches its bytes.
    for (const std::string& more : {videoCell, audioCell}) {
        Layout layout;
        layout.moreCells = more == videoCell ? ",{\"vob\":1,\"cell\":2,\"video\":{\"bytes\":50,\"durations\":[[1,4800]],"
                                               "\"sync\":[1],\"sizes\":[50],\"chunks\":[0],\"nals\":[[0,50]],"
                                               "\"blocks\":[[6200,50]]}}"
                                             : more;
        if (more == audioCell) {
            layout.moreCells.replace(layout.moreCells.find("\"blocks\":[]"), 11, "\"blocks\":[[12000,20]]");
        }
        HandPackage package(layout);
        CInfoFile info;
        char name[] = "AV_TS\\VTS_01_1.ASI";
        ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0)) << info.GetError();
        EXPECT_TRUE(info.AddCell(1, 1, true)) << info.GetError();
        EXPECT_TRUE(info.AddCell(1, 2, false)) << info.GetError();
        EXPECT_TRUE(info.Finalize(false)) << info.GetError();
        EXPECT_STREQ(info.GetError(), "");
    }
}

// A domain of a package without its index, without its pack data or
// without either gives the same empty movie: a selection of it plays
// nothing and is not an error, whichever of the two is missing.
TEST(VirtualMP4Reading, ADomainWithoutItsIndexOrItsPackDataGivesAnEmptyMovie) {
    struct Case {
        const char* name;
        const char* index;
        const char* packs;
    } cases[] = {
        {"no index", "VTS_02_1.ASI", "VTS_01_1.XVO"},
        {"no pack data", "VTS_01_1.ASI", "VTS_02_1.XVO"},
        {"neither", "VTS_02_1.ASI", "VTS_02_1.XVO"},
    };
    std::string empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandPackage package(Layout(), c.index, c.packs);
        CInfoFile info;
        char name[] = "AV_TS\\VTS_01_1.ASI";
        ASSERT_TRUE(info.OpenFile(&package.zip, name, 0, 0)) << info.GetError();
        EXPECT_FALSE(info.AddCell(1, 1, true));
        EXPECT_FALSE(info.IsRefused()) << info.GetError();
        ASSERT_TRUE(info.Finalize(false)) << info.GetError();
        EXPECT_EQ(info.FileLen(), H + 8 * 65536 + 4096);
        const std::string movie = readAll(info, 0, info.FileLen());
        ASSERT_EQ(movie.size(), info.FileLen());
        EXPECT_EQ(movie.substr(4, 4), "ftyp");
        if (empty.empty()) {
            empty = movie;
        }
        EXPECT_TRUE(movie == empty) << "every case gives the same movie";

        // And through the remuxer, as the navigation opens a piece.
        CVellToMP4 remuxer;
        ASSERT_TRUE(remuxer.OpenVellFile(package.path().c_str()));
        HandSelection selection;
        EXPECT_TRUE(remuxer.PlayThisItem(&selection, true)) << remuxer.GetError();
        EXPECT_STREQ(remuxer.GetError(), "");
        EXPECT_EQ(remuxer.GetFileLen(), info.FileLen());
    }
}

// Every call that can fail says why it failed, and only until the next
// call: a success after a failure reports no error. A refused movie keeps
// its reason, since all its reads keep failing.
TEST(TitleRemuxer, AnErrorLastsUntilTheNextCall) {
    Layout layout;
    HandPackage package(layout);
    CVellToMP4 remuxer;
    HandSelection selection;
    EXPECT_FALSE(remuxer.PlayThisItem(&selection, true));
    EXPECT_STREQ(remuxer.GetError(), "no package is open");
    EXPECT_FALSE(remuxer.OpenVellFile("/nonexistent/package.velldvd"));
    EXPECT_NE(std::strstr(remuxer.GetError(), "cannot be opened"), nullptr) << remuxer.GetError();

    ASSERT_TRUE(remuxer.OpenVellFile(package.path().c_str()));
    EXPECT_STREQ(remuxer.GetError(), "");
    EXPECT_FALSE(remuxer.ConvertTitle(1, 0)) << "the package has no information files";
    EXPECT_NE(std::strstr(remuxer.GetError(), "no title 1"), nullptr) << remuxer.GetError();
    ASSERT_TRUE(remuxer.PlayThisItem(&selection, true)) << remuxer.GetError();
    EXPECT_STREQ(remuxer.GetError(), "");

    // A read that fails, then one that succeeds.
    const CMP4Parameters& m = remuxer.GetInfoFile().GetMovie();
    unsigned char buffer[128];
    ASSERT_EQ(remuxer.Read(buffer, H, 100), 100);
    const std::string bytes = readFile(package.path());
    const size_t packs = bytes.find(layout.packData().substr(0, 4096));
    ASSERT_NE(packs, std::string::npos);
    ASSERT_EQ(truncate(package.path().c_str(), static_cast<off_t>(packs + 4096)), 0);
    // Audio 4 lies two packs past the cut, beyond what the file's buffer
    // may still hold.
    EXPECT_EQ(remuxer.Read(buffer, m.audioStart[4], 40), -1);
    EXPECT_NE(std::strstr(remuxer.GetError(), "pack data end"), nullptr) << remuxer.GetError();
    EXPECT_EQ(remuxer.Read(buffer, H, 100), 100);
    EXPECT_STREQ(remuxer.GetError(), "");
    EXPECT_EQ(remuxer.Read(buffer, 0, 16), 16);
    EXPECT_STREQ(remuxer.GetError(), "");

    // A refused movie, then a sound one from another package.
    Layout damaged;
    damaged.videoBytes = 120;
    HandPackage bad(damaged);
    ASSERT_TRUE(remuxer.OpenVellFile(bad.path().c_str()));
    EXPECT_FALSE(remuxer.PlayThisItem(&selection, true));
    const std::string reason = remuxer.GetError();
    EXPECT_NE(reason.find("hold 100 of its 120 bytes"), std::string::npos) << reason;
    EXPECT_EQ(remuxer.Read(buffer, 0, 16), -1);
    EXPECT_EQ(remuxer.GetError(), reason);
    HandPackage good{Layout()};
    ASSERT_TRUE(remuxer.OpenVellFile(good.path().c_str()));
    ASSERT_TRUE(remuxer.PlayThisItem(&selection, true)) << remuxer.GetError();
    EXPECT_STREQ(remuxer.GetError(), "");
    EXPECT_EQ(remuxer.Read(buffer, H, 100), 100);
}
