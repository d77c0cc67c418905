// The DVD-Video information tables of the corpus discs, as the model reads
// them from the packages, against libdvdread's reading of the VIDEO_TS
// folders; the tables written back by Get, read by libdvdread again; and
// tables whose counts or offsets lie beyond the model or the file.
#include "support/TableDump.h"
#include "support/DiscCorpus.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"
#include "discmedia/CVideoDVDBaseClass.h"
#include "discmedia/TableExtents.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// dvdread-dump's text of a folder holding VIDEO_TS, from its first table
// line on (libdvdread's own notices before it are left out).
std::string dvdreadDump(const std::string& folder) {
    const CommandResult r = runShell(std::string(QERA_DVDREAD_DUMP) + " " + shellQuote(folder) + " 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Without a "titles " line the whole output is returned, so the comparison fails and shows
    // what the tool printed instead.
    const size_t start = r.output.find("titles ");
    return start == std::string::npos ? r.output : r.output.substr(start);
}

unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(&s[0]); }

std::string ifoName(int set) {
    char name[32];
    std::snprintf(name, sizeof(name), "VTS_%02d_0.IFO", set);
    return name;
}

// The title set file with each of its tables written back by the model
// in its place (each must fit the room the original had).
std::string rewrittenVts(const std::string& original) {
    // Set parses the original bytes and the loop writes over them table by table. A replacement is
    // as long as the bytes it covers, so the file keeps its size and the sector pointers of the
    // later tables stay right.
    std::string bytes = original;
    CVTSI vts;
    EXPECT_TRUE(vts.Set(bytesOf(bytes), static_cast<int>(bytes.size())));
    uint32_t pointers[CVTSI::TABLE_COUNT];
    int64_t extents[CVTSI::TABLE_COUNT];
    for (int i = 0; i < CVTSI::TABLE_COUNT; ++i) {
        pointers[i] = ReadBE32(vts.mat + CVTSI::VTS_PTT_SRPT_SECTOR + 4 * i);
    }
    EXPECT_TRUE(ComputeTableExtents(pointers, CVTSI::TABLE_COUNT, static_cast<int64_t>(bytes.size()), extents));
    for (int i = 0; i < CVTSI::TABLE_COUNT; ++i) {
        CBinaryIfoObject* table = vts.GetTable(i);
        if (table == nullptr) {
            continue;
        }
        int size = 0;
        EXPECT_TRUE(table->GetSize(&size));
        EXPECT_LE(size, extents[i] * 2048) << "table " << i;
        // Filled with 0x55, so a byte that Get leaves unwritten shows up as garbage in the result
        // and does not pass as a zero. The size goes in as the room and comes back as the length
        // written.
        std::string written(static_cast<size_t>(size), '\x55');
        EXPECT_TRUE(table->Get(bytesOf(written), &size));
        EXPECT_EQ(size % 2048, 0) << "table " << i;
        bytes.replace(static_cast<size_t>(pointers[i]) * 2048, written.size(), written);
    }
    return bytes;
}

} // namespace

TEST(InformationTables, ModelAgreesWithLibdvdreadOnEveryCorpusDisc) {
    for (const std::string& disc : corpusDiscs()) {
        SCOPED_TRACE(disc);
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(corpusPackage(disc).c_str()));
        const std::string ours = TableDump::OfPackage(zip);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours, dvdreadDump(corpusFolder(disc)));
    }
}

TEST(InformationTables, TablesWrittenBackReadTheSameInLibdvdread) {
    for (const std::string& disc : corpusDiscs()) {
        SCOPED_TRACE(disc);
        TempDir dir;
        const std::string folder = dir.file("VIDEO_TS");
        Poco::File(folder).createDirectories();
        std::string vmgBytes = readFile(corpusVideoTs(disc) + "/VIDEO_TS.IFO");
        CVTSM vmg;
        ASSERT_TRUE(vmg.Set(bytesOf(vmgBytes), static_cast<int>(vmgBytes.size())));
        int size = 0;
        ASSERT_TRUE(vmg.GetSize(&size));
        std::string written(static_cast<size_t>(size), '\x55');
        ASSERT_TRUE(vmg.Get(bytesOf(written), &size));
        written.resize(static_cast<size_t>(size));
        writeFile(folder + "/VIDEO_TS.IFO", written);
        const int sets = ReadBE16(vmg.mat + 0x3E);
        ASSERT_GE(sets, 1);
        for (int k = 1; k <= sets; ++k) {
            writeFile(folder + "/" + ifoName(k), rewrittenVts(readFile(corpusVideoTs(disc) + "/" + ifoName(k))));
        }
        EXPECT_EQ(dvdreadDump(dir.path()), dvdreadDump(corpusFolder(disc)));

        // The model reads its own layout as it read the original.
        CVTSM again;
        ASSERT_TRUE(again.Set(bytesOf(written), static_cast<int>(written.size())));
        EXPECT_EQ(again.ttSrpt->GetTitleCount(), vmg.ttSrpt->GetTitleCount());
    }
}

TEST(InformationTables, PlaybackTimeConversions) {
    // Times are decimal digits written in hex (0x24 is 24 frames), with the rate in the top two
    // bits of the last byte: 0x40 is 25, 0xC0 is 30 frames per second. At 25 a frame lasts 40 ms.
    // At 30 it lasts 1001/30 ms: 10 seconds and 29 frames are 329 frames, and 329 * 1001 / 30
    // gives 10,977 ms, the fraction cut off.
    const struct {
        _PGC_PB_TM time;
        int frames;
        int64_t ms;
    } cases[] = {
        {{0x00, 0x01, 0x00, 0x40}, 1500, 60000},
        {{0x00, 0x01, 0x00, 0xC0}, 1800, 60060},
        {{0x01, 0x02, 0x03, 0x40 | 0x24}, 25 * 3723 + 24, (25 * 3723 + 24) * 40},
        {{0x00, 0x00, 0x10, 0xC0 | 0x29}, 329, 329 * 1001 / 30},
        // Rate bits 00 and 10 count seconds as one frame each.
        {{0x00, 0x00, 0x05, 0x00}, 5, 5 * 1001 / 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CVideoDVDBaseClass::PGC_PB_TM2FrameCount(&c.time), c.frames);
        EXPECT_EQ(CVideoDVDBaseClass::PGC_PB_TM2Milliseconds(&c.time), c.ms);
        if ((c.time.frame_u & 0xC0) == 0x40 || (c.time.frame_u & 0xC0) == 0xC0) {
            _PGC_PB_TM back = {0, 0, 0, 0};
            CVideoDVDBaseClass::FrameCount2PGC_PB_TM(c.frames, (c.time.frame_u & 0xC0) == 0x40 ? 25 : 30, &back);
            EXPECT_EQ(std::memcmp(&back, &c.time, 4), 0) << c.frames;
            // A rate of 0 makes the function take the rate from the bits already in the target, so
            // they are set beforehand; with 25 or 30 given, as above, it writes these bits itself
            // into a zeroed target.
            _PGC_PB_TM rated = {0, 0, 0, static_cast<unsigned char>(c.time.frame_u & 0xC0)};
            CVideoDVDBaseClass::FrameCount2PGC_PB_TM(c.frames, 0, &rated);
            EXPECT_EQ(std::memcmp(&rated, &c.time, 4), 0) << c.frames;
        }
    }
}

TEST(InformationTables, ByteOrderHelpers) {
    EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(ByteSwap16(0x1122), 0x2211);
    const unsigned sizes[][2] = {{0, 0}, {1, 1}, {2048, 1}, {2049, 2}, {4096, 2}};
    for (const auto& s : sizes) {
        EXPECT_EQ(Bytes2Sectors(s[0]), s[1]) << s[0];
    }
    EXPECT_EQ(GetSecondsFromJan1904(), 3335439312u);
}

namespace {

// A title set file of the corpus, as bytes to damage.
struct VtsBytes {
    std::string bytes = readFile(corpusVideoTs("chapters-ntsc") + "/VTS_01_0.IFO");
    unsigned char* at(size_t offset) { return bytesOf(bytes) + offset; }
    // The index follows the order of the sector pointers in the MAT: the cases below use 0 for the
    // PTT table, 1 for the PGCs, 3 for the time maps, 6 for the cell addresses and 7 for the VOBU
    // map. A pointer counts sectors, so it is multiplied by 2048.
    size_t table(int index) { return static_cast<size_t>(ReadBE32(at(CVTSI::VTS_PTT_SRPT_SECTOR + 4 * index))) * 2048; }
    // The first entry of the PGC table starts at 8, after the header, and its offset field at 12.
    // The offset counts from the start of the table, not of the file.
    size_t firstPgc() { return table(1) + ReadBE32(at(table(1) + 12)); }
};

} // namespace

TEST(InformationTables, CountsAndOffsetsBeyondTheModelAreRefused) {
    // A case damages one spot of an otherwise good file. 1000 PGCs break the limit on the count
    // itself, while 999 are a legal count (two menu units below have that many) and fail here
    // because the file is too short for them.
    const struct {
        const char* what;
        void (*damage)(VtsBytes&);
    } cases[] = {
        {"1000 PGCs", [](VtsBytes& v) { WriteBE16(v.at(v.table(1)), 1000); }},
        {"PGCs beyond the file", [](VtsBytes& v) { WriteBE16(v.at(v.table(1)), 999); }},
        {"a PGC offset beyond the file", [](VtsBytes& v) { WriteBE32(v.at(v.table(1) + 12), 0x7FFFFFF0); }},
        {"100 programs", [](VtsBytes& v) { *v.at(v.firstPgc() + 2) = 100; }},
        {"129 pre-commands",
         [](VtsBytes& v) { WriteBE16(v.at(v.firstPgc() + ReadBE16(v.at(v.firstPgc() + 0xE4))), 129); }},
        {"a command table beyond the file", [](VtsBytes& v) { WriteBE16(v.at(v.firstPgc() + 0xE4), 0xFFF8); }},
        {"cells beyond the file", [](VtsBytes& v) { WriteBE16(v.at(v.firstPgc() + 0xE8), 0xFFF0); }},
        {"100 PTT titles", [](VtsBytes& v) { WriteBE16(v.at(v.table(0)), 100); }},
        {"a PTT end beyond the file", [](VtsBytes& v) { WriteBE32(v.at(v.table(0) + 4), 0x7FFFFFFF); }},
        {"a C_ADT beyond its extent", [](VtsBytes& v) { WriteBE32(v.at(v.table(6) + 4), 0x00FFFFFF); }},
        {"a VOBU map beyond the file", [](VtsBytes& v) { WriteBE32(v.at(v.table(7)), 0x7FFFFFFF); }},
        {"4097 time-map entries",
         [](VtsBytes& v) { WriteBE16(v.at(v.table(3) + ReadBE32(v.at(v.table(3) + 8)) + 2), 4097); }},
        {"65535 time maps", [](VtsBytes& v) { WriteBE16(v.at(v.table(3)), 0xFFFF); }},
        {"400 time maps sharing one map's bytes",
         [](VtsBytes& v) {
             // The 400 offsets end at 8 + 4 * 400 = 1608, before the map at 1700, so writing the
             // map does not disturb them. The map itself is small, with 2 entries; what is refused
             // is 400 offsets claiming the same bytes.
             const size_t t = v.table(3);
             WriteBE16(v.at(t), 400);
             for (int i = 0; i < 400; ++i) {
                 WriteBE32(v.at(t + 8 + 4 * i), 1700);
             }
             *v.at(t + 1700) = 1;
             WriteBE16(v.at(t + 1702), 2);
         }},
        {"a sector pointer beyond the file", [](VtsBytes& v) { WriteBE32(v.at(CVTSI::VTS_PTT_SRPT_SECTOR + 12), 5000); }},
    };
    {
        // The undamaged file must be accepted, with the time maps and cell addresses that some
        // cases damage; otherwise the refusals below could have another cause.
        VtsBytes intact;
        CVTSI vts;
        ASSERT_TRUE(vts.Set(intact.at(0), static_cast<int>(intact.bytes.size())));
        ASSERT_NE(vts.vtsTmapti, nullptr);
        ASSERT_NE(vts.vtsCAdt, nullptr);
    }
    for (const auto& c : cases) {
        VtsBytes damaged;
        c.damage(damaged);
        CVTSI vts;
        EXPECT_FALSE(vts.Set(damaged.at(0), static_cast<int>(damaged.bytes.size()))) << c.what;
        // A refused file leaves no table at all, not even those that were read before the damaged
        // one.
        for (int i = 0; i < CVTSI::TABLE_COUNT; ++i) {
            EXPECT_EQ(vts.GetTable(i), nullptr) << c.what;
        }
    }
}

TEST(InformationTables, MenuUnitsSharingOnePgcitAreBounded) {
    // 99 language units that all point at one PGCIT of 999 PGCs (all one
    // PGC): 98,901 PGCs from a few kilobytes, refused before they are made.
    std::string table(8 + 99 * 8 + 8 + 999 * 8 + CPGCI::HEADER_SIZE, '\0');
    unsigned char* t = bytesOf(table);
    WriteBE16(t, 99);
    // The header and units take 8 + 99 * 8 = 800 bytes, so the shared PGCIT starts at 800. In a
    // unit's entry of 8 bytes the offset stands at 4 and counts from the start of the whole table.
    const uint32_t pgcit = 8 + 99 * 8;
    for (int i = 0; i < 99; ++i) {
        WriteBE32(t + 8 + 8 * i + 4, pgcit);
    }
    WriteBE16(t + pgcit, 999);
    for (int i = 0; i < 999; ++i) {
        WriteBE32(t + pgcit + 8 + 8 * i + 4, 8 + 999 * 8);
    }
    CVTSM_PGCI_UTI units;
    EXPECT_FALSE(units.Set(t, static_cast<int>(table.size())));
    // Two units sharing it stay within the bound.
    WriteBE16(t, 2);
    // Now it is 2 * 999 = 1998 PGCs. The other 97 unit entries are still in the bytes but lie
    // beyond the count.
    EXPECT_TRUE(units.Set(t, static_cast<int>(table.size())));
    EXPECT_EQ(units.unitCount, 2);
}

TEST(InformationTables, VideoManagerRefusals) {
    const std::string original = readFile(corpusVideoTs("firstplay-menu") + "/VIDEO_TS.IFO");
    {
        std::string bytes = original;
        const size_t tt = static_cast<size_t>(ReadBE32(bytesOf(bytes) + CVTSM::TT_SRPT_SECTOR)) * 2048;
        WriteBE16(bytesOf(bytes) + tt, 100);
        CVTSM vmg;
        EXPECT_FALSE(vmg.Set(bytesOf(bytes), static_cast<int>(bytes.size())));
        EXPECT_EQ(vmg.ttSrpt, nullptr);
    }
    {
        // A file that ends inside its MAT.
        std::string bytes = original.substr(0, 2000);
        CVTSM vmg;
        EXPECT_FALSE(vmg.Set(bytesOf(bytes), static_cast<int>(bytes.size())));
    }
    {
        // No first-play address: no first-play PGC.
        std::string bytes = original;
        WriteBE32(bytesOf(bytes) + CVTSM::VMGI_FIRST_PLAY_PGC, 0);
        CVTSM vmg;
        ASSERT_TRUE(vmg.Set(bytesOf(bytes), static_cast<int>(bytes.size())));
        EXPECT_EQ(vmg.firstPlayPgc, nullptr);
        EXPECT_NE(vmg.ttSrpt, nullptr);
    }
    CVTSM vmg;
    EXPECT_FALSE(vmg.LoadFromFile(nullptr));
}

TEST(InformationTables, SmallTables) {
    // A PGC without a command table, program map or cells.
    unsigned char pgc[CPGCI::HEADER_SIZE] = {};
    // Byte 2 is the number of programs. It is reported as it stands even without a program map,
    // but then cell 1 does not count as a program's start.
    pgc[2] = 2;
    CPGCI chain;
    ASSERT_TRUE(chain.Set(pgc, sizeof(pgc)));
    EXPECT_EQ(chain.preCommandCount + chain.postCommandCount + chain.cellCommandCount, 0);
    EXPECT_FALSE(chain.HasProgramMap());
    EXPECT_EQ(chain.GetNumberOfPrograms(), 2);
    EXPECT_FALSE(chain.IsProgramStart(1));

    // VTS_PTT_SRPT of two titles: the second title's count from the end address.
    unsigned char ptt[8 + 8 + 3 * 4 + 2 * 4] = {};
    WriteBE16(ptt, 2);
    // The end address is that of the last byte: 36 bytes end at 35. Title 1 runs from 16 to 28,
    // which makes (28 - 16) / 4 = 3 parts; title 2 has no follower, so its count is (35 + 1 - 28)
    // / 4 = 2.
    WriteBE32(ptt + 4, sizeof(ptt) - 1);
    WriteBE32(ptt + 8, 16);
    WriteBE32(ptt + 12, 28);
    for (int i = 0; i < 5; ++i) {
        WriteBE16(ptt + 16 + 4 * i, static_cast<uint32_t>(i < 3 ? 1 : 2));
        ptt[16 + 4 * i + 3] = static_cast<unsigned char>(i + 1);
    }
    CVTS_PTT_SRPT parts;
    ASSERT_TRUE(parts.Set(ptt, sizeof(ptt)));
    EXPECT_EQ(parts.pttCount[0], 3);
    EXPECT_EQ(parts.pttCount[1], 2);
    EXPECT_EQ(parts.GetLastPgcOfTitle(2), 2);
    EXPECT_EQ(parts.GetLastPgcOfTitle(3), -1);

    // Header-only address tables hold no entries.
    unsigned char cadt[2048] = {};
    // End address 7 covers just the 8 bytes of header, as 3 does for the 4-byte header of the VOBU
    // map below. The rest of the sector is not read as entries.
    WriteBE32(cadt + 4, 7);
    CCADT cells;
    ASSERT_TRUE(cells.Set(cadt, sizeof(cadt)));
    EXPECT_EQ(cells.GetEntryCount(), 0);
    unsigned char admap[2048] = {};
    WriteBE32(admap, 3);
    CVOBU_AD_MAP vobus;
    ASSERT_TRUE(vobus.Set(admap, sizeof(admap)));
    EXPECT_EQ(vobus.entryCount, 0);
    EXPECT_EQ(vobus.GetLastVOBUStartPriorTo(100), -1);

    // A VOBU map of 511 entries fills its sector exactly: no padding sector.
    WriteBE32(admap, 2047);
    for (int i = 0; i < 511; ++i) {
        WriteBE32(admap + 4 + 4 * i, static_cast<uint32_t>(10 * i));
    }
    ASSERT_TRUE(vobus.Set(admap, sizeof(admap)));
    // The search is strict: a VOBU that starts at the sector asked for is not prior to it, so 20
    // gives 10 while 25 gives 20.
    EXPECT_EQ(vobus.GetLastVOBUStartPriorTo(25), 20);
    EXPECT_EQ(vobus.GetLastVOBUStartPriorTo(20), 10);
    unsigned char out[4096];
    int size = sizeof(out);
    ASSERT_TRUE(vobus.Get(out, &size));
    EXPECT_EQ(size, 2048);
    EXPECT_EQ(std::memcmp(out, admap, 2048), 0);
    size = 100;
    EXPECT_FALSE(vobus.Get(out, &size)) << "Get into too small a buffer";
}

TEST(InformationTables, EditingOperations) {
    std::string bytes = readFile(corpusVideoTs("chapters-ntsc") + "/VTS_01_0.IFO");
    CVTSI vts;
    ASSERT_TRUE(vts.Set(bytesOf(bytes), static_cast<int>(bytes.size())));
    CCADT& cadt = *vts.vtsCAdt;
    const int entries = cadt.GetEntryCount();
    _VTS_CPI extra = {{0, 9}, 7, 0, 1000, 2000};
    ASSERT_TRUE(cadt.InsertEntry(2, &extra));
    EXPECT_EQ(cadt.GetEntryCount(), entries + 1);
    // Entries count from 1: the new one is found at the place given to InsertEntry. Both sectors
    // must match, so 2001 as the last sector finds nothing.
    EXPECT_EQ(cadt.GetCellEntryNo(1000, 2000), 2);
    _VTS_CPI first;
    ASSERT_TRUE(cadt.GetCell(1, &first));
    EXPECT_EQ(cadt.GetCellEntryNo(first.start_sector, first.last_sector), 1);
    EXPECT_EQ(cadt.GetCellEntryNo(1000, 2001), -1);

    CVTS_PGCITI& pgcit = *vts.vtsPgcit;
    const int pgcs = pgcit.pgcCount;
    EXPECT_EQ(pgcit.AddEmptyPgc(), pgcs);
    // AddEmptyPgc returns the count before the addition, which is the new PGC's index from 0,
    // while GetPgc counts from 1: hence the + 1.
    CPGCI* added = pgcit.GetPgc(pgcs + 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetPlaybackTime().frame_u, 0x40);
    _C_PBI cell = {};
    _C_POSIT position = {{0, 1}, 0, 1};
    cell.first_sector = 77;
    ASSERT_TRUE(added->AddCell(&cell, &position));
    EXPECT_EQ(added->GetNumberOfCells(), 1);
    _CELL_INFO info[2];
    EXPECT_EQ(added->GetCells(info), 1);
    EXPECT_EQ(info[0].first_sector_again, 77u);
    // DestroyPgc keeps the object and its cell; it rewrites the cell's last sectors to 99 and 100
    // and leaves the low two bits of the category set. The cell can still be fetched, with null
    // for the position that is not wanted.
    added->DestroyPgc();
    ASSERT_TRUE(added->GetCell(1, &cell, nullptr));
    EXPECT_EQ(cell.last_vobu_start_sector, 99u);
    EXPECT_EQ(cell.last_sector, 100u);
    EXPECT_EQ(cell.category[0] & 3, 3);

    CVOBU_TMAPTI& tmap = *vts.vtsTmapti;
    const int maps = tmap.GetMapCount();
    // Maps count from 0, so the added one has the old count as its index, and it starts with the
    // first map's time unit. An index past the end gives 8 instead of failing.
    ASSERT_TRUE(tmap.AddPgc(0));
    EXPECT_EQ(tmap.GetMapCount(), maps + 1);
    EXPECT_EQ(tmap.GetTMU(maps), tmap.GetTMU(0));
    EXPECT_EQ(tmap.GetTMU(maps + 1), 8);
    // The length comes first, since it makes room for the entry that SetTableEntry fills. The flag
    // passed as 0x101 is kept as 1.
    tmap.SetTableLength(maps, 1);
    tmap.SetTableEntry(maps, 0, 0x101, 1234);
    EXPECT_EQ(tmap.maps[maps]->entryCount, 1);
    EXPECT_EQ(tmap.maps[maps]->discontinuity[0], 1);
    EXPECT_EQ(tmap.maps[maps]->sector[0], 1234u);

    _NAVIGATION_PACK packs[2] = {{5, {}}, {9, {}}};
    ASSERT_TRUE(vts.vtsVobuAdmap->SetNavigationPackList(packs, 2));
    EXPECT_EQ(vts.vtsVobuAdmap->entryCount, 2);
    EXPECT_EQ(vts.vtsVobuAdmap->GetLastVOBUStartPriorTo(9), 5);
}
