// The menu buttons of navigation packs: hand-built packs laid out as the
// DVD-Video PCI stores them (group choice, rectangles, colours, the record
// limit, the still marker), and the corpus menus that spumux multiplexed,
// read from the pack files and from the navigation-pack index.
#include "support/DiscCorpus.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CDVDEmulator.h"
#include "discmedia/DVDButtons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The tests fill this by position, so the field order must stay as it is. Pack::entry does not
// mask the values: a start coordinate above 1023 would run into the colour or auto-action bits
// that share its first byte.
struct Button {
    int xs, ys, xe, ye;
    int colour;
    bool autoAction;
    int up, down, left, right;
};

// A navigation pack with its PCI packet header and button entry i written
// from button (the bit layout of the standard's BTNI).
struct Pack {
    // Zeroed, so a new pack has no groups, no buttons and no still marker until a test writes
    // them.
    unsigned char bytes[2048] = {};
    Pack() {
        // The start code of private stream 2, then the packet length in big-endian order, 0x03D4 =
        // 980 bytes.
        const unsigned char header[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
        std::memcpy(bytes + 38, header, 6);
        // Three sets of eight bytes fill 163 to 186, just before the first entry at 187. Selection
        // colours use the high half and action colours the low half, and the values differ by set,
        // so a swapped colour or a wrong set shows: set 1 holds 0x22220000 and 0x00004444.
        for (int set = 0; set < 3; ++set) {
            WriteBE32(bytes + 163 + 8 * set, 0x11110000u * static_cast<unsigned>(set + 1));
            WriteBE32(bytes + 163 + 8 * set + 4, 0x00002222u * static_cast<unsigned>(set + 1));
        }
    }
    // Each ten-bit coordinate is split over two bytes. For x from 719 (0x2CF) to 1023 (0x3FF) with
    // colour 0, the first three bytes become 0x2C, 0xF3 and 0xFF.
    void entry(int i, const Button& b) {
        unsigned char* e = bytes + 187 + 18 * i;
        e[0] = static_cast<unsigned char>(b.colour << 6 | b.xs >> 4);
        e[1] = static_cast<unsigned char>((b.xs & 0x0F) << 4 | (b.xe >> 8));
        e[2] = static_cast<unsigned char>(b.xe);
        // The auto-action flag shares this byte with the top six bits of y start; 575 (0x23F) puts
        // 0x23 here and its last four bits in the next byte.
        e[3] = static_cast<unsigned char>((b.autoAction ? 0x40 : 0) | b.ys >> 4);
        e[4] = static_cast<unsigned char>((b.ys & 0x0F) << 4 | (b.ye >> 8));
        e[5] = static_cast<unsigned char>(b.ye);
        // The top bits of the neighbour bytes are reserved.
        e[6] = static_cast<unsigned char>(0xC0 | b.up);
        e[7] = static_cast<unsigned char>(b.down);
        e[8] = static_cast<unsigned char>(b.left);
        e[9] = static_cast<unsigned char>(b.right);
        // Numbers the command bytes through the table, so entry 1 holds 8 to 15. The cast wraps
        // from entry 32 on, where the values start again at 0, so a test that identifies an entry
        // by its command must stay below that.
        for (int k = 0; k < 8; ++k) {
            e[10 + k] = static_cast<unsigned char>(i * 8 + k);
        }
    }
    // Every entry marked by its number in x start.
    void numberedEntries() {
        // Numbers from 1, so that a record left at zero cannot pass for entry 0.
        for (int i = 0; i < 36; ++i) {
            entry(i, {i + 1, 2, 700, 500, 1, false, 0, 0, 0, 0});
        }
    }
};

// The 36 entries are divided evenly among the groups: two groups start at 0 and 18, three at 0, 12
// and 24. The wide group is taken if there is one, otherwise the first; a bit for a group beyond
// the count is ignored, as the last case shows.
TEST(MenuButtons, TheDisplayedGroupChoosesTheFirstEntry) {
    struct Case {
        const char* name;
        unsigned char mode0, mode1;
        int first;
    } cases[] = {
        {"no groups", 0x00, 0x00, 0},
        {"one group", 0x10, 0x00, 0},
        {"two groups, the second wide", 0x20, 0x10, 18},
        {"three groups, the second wide", 0x30, 0x10, 12},
        {"three groups, only the third wide", 0x30, 0x01, 24},
        {"three groups, none wide", 0x30, 0x00, 0},
        {"two groups, the third's bit alone", 0x20, 0x01, 0},
    };
    for (const Case& c : cases) {
        Pack pack;
        pack.numberedEntries();
        pack.bytes[155] = c.mode0;
        pack.bytes[156] = c.mode1;
        // Three buttons, so that the checks below also see that the entries after the first are
        // taken in sequence.
        pack.bytes[158] = 3;
        _DVDLOGBTN records[30] = {};
        _C_CMD commands[36] = {};
        EXPECT_EQ(DVDButtons::DecodeButtons(pack.bytes, records, commands), 3) << c.name;
        EXPECT_EQ(records[0].xStart, c.first + 1) << c.name;
        EXPECT_EQ(records[2].xStart, c.first + 3) << c.name;
        // The commands must start at the same entry as the records. With the first entry 18,
        // record 0 has x start 19, and command 1 belongs to entry 19 and begins with 19 * 8 = 152.
        EXPECT_EQ(commands[1].bytes[0], (c.first + 1) * 8) << c.name;
    }
}

TEST(MenuButtons, RectangleColoursAndNeighboursOfAnEntry) {
    Pack pack;
    // Values near the ten-bit limit, with an end below the picture: the decoder must return them
    // as stored, without clipping to the frame.
    pack.entry(0, {719, 575, 1023, 1000, 0, false, 2, 3, 4, 5});
    pack.entry(1, {100, 220, 300, 280, 2, false, 1, 3, 0, 0});
    // Colour number 3 takes set 2, whose stored action colour is 0x00006666; the auto-action flag
    // must replace that with the set's selection colour. The neighbour 63 is the largest that six
    // bits hold.
    pack.entry(2, {5, 6, 7, 8, 3, true, 0, 0, 0, 63});
    pack.bytes[158] = 3;
    _DVDLOGBTN r[30] = {};
    _C_CMD commands[36] = {};
    ASSERT_EQ(DVDButtons::DecodeButtons(pack.bytes, r, commands), 3);
    EXPECT_EQ(r[0].xStart, 719);
    EXPECT_EQ(r[0].yStart, 575);
    EXPECT_EQ(r[0].xEnd, 1023);
    EXPECT_EQ(r[0].yEnd, 1000);
    EXPECT_EQ(r[0].selectionColour, 0x11110000u) << "colour number 0 takes set 0";
    EXPECT_EQ(r[0].actionColour, 0x00002222u);
    // The byte in the pack is 0xC0 | 2 = 0xC2, so this holds only if the decoder drops the two
    // reserved bits.
    EXPECT_EQ(r[0].up, 2);
    EXPECT_EQ(r[0].down, 3);
    EXPECT_EQ(r[0].left, 4);
    EXPECT_EQ(r[0].right, 5);
    EXPECT_EQ(r[1].selectionColour, 0x22220000u) << "colour number 2 takes set 1";
    EXPECT_EQ(r[1].actionColour, 0x00004444u);
    EXPECT_EQ(r[2].selectionColour, 0x33330000u);
    EXPECT_EQ(r[2].actionColour, 0x33330000u) << "an auto-action button shows its selection colour";
    EXPECT_EQ(r[2].right, 63);
    const unsigned char second[8] = {8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::memcmp(commands[1].bytes, second, 8), 0);
}

TEST(MenuButtons, MoreButtonsThanRecordsKeepTheFirstThirty) {
    Pack pack;
    pack.numberedEntries();
    pack.bytes[158] = 36;
    // One record more than the decoder may fill. The last is a guard, set to -7, which a ten-bit
    // coordinate cannot give.
    _DVDLOGBTN records[31] = {};
    records[30].xStart = -7;
    _C_CMD commands[36] = {};
    EXPECT_EQ(DVDButtons::DecodeButtons(pack.bytes, records, commands), 30);
    EXPECT_EQ(records[29].xStart, 30);
    EXPECT_EQ(records[30].xStart, -7) << "nothing is written past the thirty records";
    // A count beyond the table from a later group stops at the table's end.
    pack.bytes[155] = 0x30;
    // With the third of three groups chosen, decoding starts at entry 24, so 36 - 24 = 12 of the
    // 20 requested entries exist; the last is entry 35, with x start 36.
    pack.bytes[156] = 0x01;
    pack.bytes[158] = 20;
    EXPECT_EQ(DVDButtons::DecodeButtons(pack.bytes, records, commands), 12);
    EXPECT_EQ(records[11].xStart, 36);
}

// The time is minutes * 60 + seconds, limited to 254: 4:13 gives 253, 4:14 gives 254 and 5:00,
// which is 300, also gives 254. The two marker bytes must be 0 and 1, otherwise the result is -1,
// whatever the time says.
TEST(MenuButtons, StillMarkerAndItsTime) {
    struct Case {
        unsigned char marker0, marker1, minutes, seconds;
        int still;
    } cases[] = {
        {0, 1, 0, 30, 30}, {0, 1, 5, 0, 254}, {0, 1, 4, 14, 254}, {0, 1, 4, 13, 253}, {0, 0, 0, 30, -1}, {1, 1, 0, 30, -1},
    };
    for (const Case& c : cases) {
        Pack pack;
        pack.bytes[1351] = c.marker0;
        pack.bytes[1352] = c.marker1;
        pack.bytes[1060] = c.minutes;
        pack.bytes[1061] = c.seconds;
        // The casts print the bytes as numbers; an unsigned char would be streamed as a character.
        EXPECT_EQ(DVDButtons::StillTimeOf(pack.bytes), c.still) << int(c.minutes) << ":" << int(c.seconds);
    }
}

// The package of a corpus disc with the navigation-pack index added.
std::string packageWithIndex(const TempDir& dir, const std::string& disc) {
    const std::string index = dir.file(disc + ".ifn");
    CommandResult r = runShell(std::string(SYSTEM_PYTHON) + " " + QERA_WRITE_NAVINFO + " " +
                               shellQuote(corpusVideoTs(disc)) + " " + shellQuote(index));
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the helper still returns a path, and the caller's own ASSERT stops the test.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string package = dir.file(disc + "-indexed.velldvd");
    // The index is appended to a copy, which leaves the shared corpus package unchanged for other
    // tests.
    r = runPython(dir.path(),
                  "import shutil, sys, zipfile\n"
                  "shutil.copy(sys.argv[1], sys.argv[2])\n"
                  "with zipfile.ZipFile(sys.argv[2], 'a', zipfile.ZIP_STORED) as z:\n"
                  "    z.write(sys.argv[3], 'AV_TS/NavInfo.ifn')\n",
                  {corpusPackage(disc), package, index});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return package;
}

// Places the emulator on the first cell of the video manager's first menu by writing its state,
// without running any navigation commands, so the tests depend on button reading alone.
void showVmgmMenu(CDVDEmulator& emulator) {
    emulator.state.domain = CDVDEmulator::DOMAIN_VMGM;
    emulator.state.menuFlag = -1;
    emulator.state.vts = 0;
    emulator.state.pgcn = 1;
    emulator.state.cell = 1;
    emulator.cellStillTime = 0;
}

// The button rectangles that the corpus script gave spumux (which stores its
// x1 and y1 as the end coordinates), and the neighbours above and below
// that spumux derives from them (the first and last button are their own).
void expectCorpusMenu(const CDVDEmulator& emulator, int count) {
    const int boxes[3][4] = {{100, 100, 300, 160}, {100, 220, 300, 280}, {100, 340, 300, 400}};
    for (int k = 0; k < count; ++k) {
        const _DVDLOGBTN& b = emulator.buttons[k];
        EXPECT_EQ(b.xStart, boxes[k][0]) << k;
        EXPECT_EQ(b.yStart, boxes[k][1]) << k;
        EXPECT_EQ(b.xEnd, boxes[k][2]) << k;
        EXPECT_EQ(b.yEnd, boxes[k][3]) << k;
        // Neighbours are button numbers from 1 while k counts from 0. For three buttons, up gives
        // 1, 1, 2 and down gives 2, 3, 3.
        EXPECT_EQ(b.up, k == 0 ? 1 : k) << k;
        EXPECT_EQ(b.down, k == count - 1 ? count : k + 2) << k;
    }
}

TEST(MenuButtons, CorpusMenuFromThePackFileAndFromTheIndex) {
    TempDir dir;
    const std::string indexed = packageWithIndex(dir, "firstplay-menu");
    for (const std::string& package : {corpusPackage("firstplay-menu"), indexed}) {
        // Declared before the emulator, which receives its address, so that it is destroyed after
        // it.
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(package.c_str()));
        CDVDEmulator emulator;
        ASSERT_TRUE(emulator.SetDVDFilesFromZip(&zip));
        EXPECT_EQ(emulator.HasNavigationIndex(), package == indexed);
        showVmgmMenu(emulator);
        CPGCI* pgc = emulator.GetCurrentPGC();
        ASSERT_NE(pgc, nullptr);
        // The index is asked by numbers and the pack file by path and cell, but both must yield
        // the same buttons and commands.
        const int count = package == indexed ? emulator.DumpBtnsNew(pgc, 0, -1, 1, 0)
                                             : emulator.DumpBtns(pgc, "AV_TS\\VIDEO_TS.XVO", 1);
        ASSERT_EQ(count, 3) << package;
        expectCorpusMenu(emulator, 3);
        // The buttons' commands are the menu's jumps to titles 1 to 3.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(emulator.buttonCommands[k].bytes[0], 0x30) << k;
            EXPECT_EQ(emulator.buttonCommands[k].bytes[1], 0x02) << k;
            EXPECT_EQ(emulator.buttonCommands[k].bytes[5], k + 1) << k;
        }
    }
}

TEST(MenuButtons, MissingPackFileOrCellGivesNoButtons) {
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(corpusPackage("firstplay-menu").c_str()));
    CDVDEmulator emulator;
    ASSERT_TRUE(emulator.SetDVDFilesFromZip(&zip));
    showVmgmMenu(emulator);
    CPGCI* pgc = emulator.GetCurrentPGC();
    ASSERT_NE(pgc, nullptr);
    // A file that is not in the package and a cell that the menu lacks both count as no buttons,
    // not as an error value.
    EXPECT_EQ(emulator.DumpBtns(pgc, "AV_TS\\VTS_09_0.XVO", 1), 0);
    EXPECT_EQ(emulator.DumpBtns(pgc, "AV_TS\\VIDEO_TS.XVO", 2), 0);
    EXPECT_EQ(emulator.DumpBtnsNew(pgc, 0, -1, 1, 0), 0) << "no index";
    EXPECT_FALSE(emulator.IsMenuStill(pgc, "AV_TS\\VIDEO_TS.XVO", 1)) << "the corpus menu is not marked as a still";
    // showVmgmMenu set this to 0, and neither the failed reads nor the still query may leave a
    // time behind.
    EXPECT_EQ(emulator.cellStillTime, 0);
}

} // namespace
