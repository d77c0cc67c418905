// The navigation command emulator on a small disc built in memory: every
// command group from hand-assembled command bytes (conditions, compare
// forms, links, jumps and calls, set-system, set and arithmetic), the ends
// of the command lists, and the program a cell belongs to.
#include "discmedia/CDVDEmulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A PGC whose programs start at the given cells, with cells cells and the
// next-PGC number next.
CPGCI* makePgc(const std::vector<int>& programStarts, int cells, int next) {
    // The PGC is allocated here and handed over as a raw pointer, so the receiver takes it on: the
    // fixture links it into a table, the program tests hold it in a unique_ptr. Counts, program
    // starts and both halves of next are cut to one byte each, which limits programs, cells and
    // start cells to 255.
    CPGCI* pgc = new CPGCI;
    pgc->header[CPGCI::PGC_NR_OF_PROGRAMS] = static_cast<unsigned char>(programStarts.size());
    pgc->header[CPGCI::PGC_NR_OF_CELLS] = static_cast<unsigned char>(cells);
    // The number is stored high byte first: next = 9 becomes 0x00, 0x09, and next = 0 means that
    // no PGC follows.
    pgc->header[CPGCI::PGC_NEXT_PGC_NR] = static_cast<unsigned char>(next >> 8);
    pgc->header[CPGCI::PGC_NEXT_PGC_NR + 1] = static_cast<unsigned char>(next);
    for (size_t p = 0; p < programStarts.size(); ++p) {
        pgc->programMap[p] = static_cast<unsigned char>(programStarts[p]);
    }
    return pgc;
}

// A PGC table of PGCs with their category bytes 0.
CVTS_PGCITI* makePgcit(const std::vector<std::pair<unsigned char, CPGCI*>>& pgcs) {
    CVTS_PGCITI* table = new CVTS_PGCITI;
    for (const auto& entry : pgcs) {
        // Category and PGC share the slot pgcCount, so the increment must wait for the second
        // assignment. The first entry lands in slot 0, while commands number it PGC 1.
        table->category[table->pgcCount][0] = entry.first;
        table->pgc[table->pgcCount++] = entry.second;
    }
    return table;
}

// Wraps one PGC table as the only unit of a menu table. The unit count must agree with the filled
// slots, here just slot 0.
CVTSM_PGCI_UTI* makeMenus(CVTS_PGCITI* firstUnit) {
    CVTSM_PGCI_UTI* table = new CVTSM_PGCI_UTI;
    table->pgcit[0] = firstUnit;
    table->unitCount = 1;
    return table;
}

// Titles of a title set: per title its PTTs as (PGCN, PGN).
CVTS_PTT_SRPT* makePtts(const std::vector<std::vector<std::pair<int, int>>>& titles) {
    CVTS_PTT_SRPT* table = new CVTS_PTT_SRPT;
    for (const auto& ptts : titles) {
        // The old titleCount is the slot of this title, so title 1 of the set sits in slot 0, and
        // its PTT 1 likewise in element 0.
        const int t = table->titleCount++;
        table->pttCount[t] = static_cast<int>(ptts.size());
        // Each title gets an array of exactly its own PTT count. pttCount is the only record of
        // that length, so the two must be set from the same list.
        table->ptt[t] = new _PTT[ptts.size()];
        for (size_t k = 0; k < ptts.size(); ++k) {
            table->ptt[t][k].pgcn = static_cast<uint16_t>(ptts[k].first);
            table->ptt[t][k].pgn = static_cast<unsigned char>(ptts[k].second);
        }
    }
    return table;
}

// The disc: titles 1 and 2 are titles 1 and 2 of title set 1, title 3 is
// title 1 of title set 2. Title set 1's PGC 1 has programs starting at
// cells 1, 3 and 5 of 6 cells and goes on with PGC 2; PGC 2 has no
// programs and no next PGC; PGC 3 names a next PGC beyond the table.
// VMGM menus: PGC 1 the root menu (id 3), PGC 2 the title menu (id 2);
// title set 1's menus: PGC 1 root (3), PGC 2 the chapter menu (7).
class CommandEmulator : public ::testing::Test {
protected:
    // Builds the whole disc before each test and then places the state in title 1. Title sets are
    // stored under their own number, 1 and 2, unlike the PGC and PTT tables, whose first entry is
    // in slot 0.
    void SetUp() override {
        CTTSRPT* titles = new CTTSRPT;
        // Each pair is a title set and the title within it; the position in the list gives the
        // number on the disc. The third pair, {2, 1}, is therefore what JumpTT 3 reaches.
        const int sets[3][2] = {{1, 1}, {1, 2}, {2, 1}};
        for (const auto& s : sets) {
            _ATT_SRP title{};
            title.title_set_nr = static_cast<unsigned char>(s[0]);
            title.vts_ttn = static_cast<unsigned char>(s[1]);
            titles->AppendTitle(&title);
        }
        emulator.vmg.ttSrpt = titles;
        emulator.vmg.firstPlayPgc = makePgc({}, 0, 0);
        // The category bytes are bit 7 plus the menu id: 0x83 is id 3 and 0x82 id 2. The ids
        // deliberately differ from the PGC numbers 1 and 2, so a lookup that confuses the two
        // lands on the wrong menu.
        emulator.vmg.vmgmPgciUt = makeMenus(makePgcit({{0x83, makePgc({1}, 1, 0)}, {0x82, makePgc({1}, 1, 0)}}));

        CVTSI* one = new CVTSI;
        // Title 1 has three PTTs, all in PGC 1, one for each of its programs. Title 2 has a single
        // PTT, program 1 of PGC 2.
        one->vtsPttSrpt = makePtts({{{1, 1}, {1, 2}, {1, 3}}, {{2, 1}}});
        one->vtsPgcit = makePgcit({{0x81, makePgc({1, 3, 5}, 6, 2)}, {0x82, makePgc({}, 2, 0)},
                                   {0x00, makePgc({1}, 1, 9)}});
        one->vtsmPgciUt = makeMenus(makePgcit({{0x83, makePgc({1}, 1, 0)}, {0x87, makePgc({1, 2}, 2, 0)}}));
        emulator.titleSets[1] = one;

        CVTSI* two = new CVTSI;
        // The only PTT starts at program 2 rather than 1, so a jump that ignored the PTT table
        // would stop at cell 1 instead of cell 4. This title set also gets no menu table, which a
        // JumpSS case relies on.
        two->vtsPttSrpt = makePtts({{{1, 2}}});
        two->vtsPgcit = makePgcit({{0x81, makePgc({1, 4}, 5, 0)}});
        emulator.titleSets[2] = two;

        // This has to come last, because inTitle looks up the current PGC in the tables filled
        // above to find the start cell.
        inTitle(1, 1, 1);
    }

    // The state of title set 1's title ttn, PGC pgcn, at program pgn.
    void inTitle(int ttn, int pgcn, int pgn) {
        // Registers are left as they are; only the position is set. Using ttn for both title
        // numbers is right because titles 1 and 2 of title set 1 are also titles 1 and 2 of the
        // disc.
        _DVD_NAV_STATE& s = emulator.state;
        s.domain = CDVDEmulator::DOMAIN_TITLE;
        s.menuFlag = 0;
        s.vts = 1;
        s.ttn = ttn;
        s.vtsTtn = ttn;
        s.pgcn = pgcn;
        s.pgn = pgn;
        // GetCurrentPGC works from the state, so domain, title set and PGC number must already be
        // assigned. For PGC 1 and program 2 this gives cell 3.
        s.cell = CDVDEmulator::GetProgramStartCell(emulator.GetCurrentPGC(), pgn);
        s.phase = CDVDEmulator::PHASE_PRE_COMMANDS;
        s.commandIndex = 0;
    }

    // Changes only what selects a menu PGC. Program, cell, phase, command index and registers keep
    // their values, so a test that depends on them sets them itself. Title set 0 goes with the
    // VMGM domain.
    void inVmgmMenu(int pgcn) {
        emulator.state.domain = CDVDEmulator::DOMAIN_VMGM;
        emulator.state.menuFlag = -1;
        emulator.state.vts = 0;
        emulator.state.pgcn = pgcn;
    }

    // The index is passed as an argument and does not come from state.commandIndex, so a test that
    // sets only the state still runs with index 0. The defaults stand for the first of four
    // pre-commands.
    int run(const Bytes& cmd, int list = CDVDEmulator::LIST_PRE, int count = 4, int index = 0) {
        return emulator.EmulateInstruction(cmd.data(), index, list, count);
    }

    CDVDEmulator emulator;
};

// One command from a given state: its result and what it leaves.
struct CommandCase {
    const char* name;
    Bytes cmd;
    // Adjusts the shared start state before the command runs; whatever it leaves alone is as the
    // test set it up.
    std::function<void(_DVD_NAV_STATE&)> given;
    // In these tests 0 means that stepping goes on from the state, 100 that another PGC was
    // selected, 101 that cells are to play, 102 that commands go on at a new place, 103 that
    // nothing follows and 105 that a title was resumed.
    int result;
    std::function<void(const _DVD_NAV_STATE&)> then;
};

void nothing(_DVD_NAV_STATE&) {}

// Runs every case from the same snapshot of the state, so that registers or positions changed by
// one case cannot reach the next, and puts the snapshot back at the end for whatever the test does
// afterwards.
void runCases(CDVDEmulator& emulator, const std::vector<CommandCase>& cases, int list = CDVDEmulator::LIST_PRE,
              int count = 4) {
    const _DVD_NAV_STATE start = emulator.state;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        emulator.state = start;
        c.given(emulator.state);
        // The index comes from the state after given has run, so a case chooses its place in the
        // list by setting commandIndex.
        EXPECT_EQ(emulator.EmulateInstruction(c.cmd.data(), emulator.state.commandIndex, list, count), c.result);
        c.then(emulator.state);
    }
    emulator.state = start;
}

} // namespace

// Operator 1 tests for common bits: 0x0F0 and 0x010 share one, 0x0F0 and 0x00F none. Operators 2
// to 7 are EQ, NE, GE, GT, LE and LT. The 0xFFFF rows catch a signed comparison, which would read
// it as -1 and find it below 1. Compare itself is false for operator 0, although a command with
// operator 0 runs unconditionally, so that case must be settled before Compare is asked.
TEST(CommandEmulatorCompare, OperatorsAreUnsignedSixteenBit) {
    struct {
        int op;
        uint16_t a, b;
        bool holds;
    } cases[] = {
        {1, 0x0F0, 0x010, true}, {1, 0x0F0, 0x00F, false}, {2, 5, 5, true},          {2, 5, 6, false},
        {3, 5, 6, true},         {3, 5, 5, false},         {4, 6, 6, true},          {4, 5, 6, false},
        {5, 0xFFFF, 1, true},    {5, 6, 6, false},         {6, 6, 6, true},          {6, 0xFFFF, 1, false},
        {7, 1, 0xFFFF, true},    {7, 6, 6, false},         {0, 1, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDVDEmulator::Compare(c.op, c.a, c.b), c.holds) << c.op << " " << c.a << " " << c.b;
    }
}

TEST(CommandEmulatorPrograms, ACellBelongsToTheLastProgramStartingAtOrBeforeIt) {
    std::unique_ptr<CPGCI> pgc(makePgc({1, 3, 5}, 6, 0));
    // Entry 0 is a filler so that the cell number indexes the array directly. Cell 4, for example,
    // lies after start 3 and before start 5 and so belongs to program 2.
    const int expected[] = {0, 1, 1, 2, 2, 3, 3};
    for (int cell = 1; cell <= 6; ++cell) {
        EXPECT_EQ(CDVDEmulator::GetProgramOfCell(pgc.get(), cell), expected[cell]) << "cell " << cell;
    }
    // Cell 1 comes before the first program's start at cell 2; it still counts as program 1 and
    // not as 0.
    std::unique_ptr<CPGCI> later(makePgc({2, 4}, 5, 0));
    EXPECT_EQ(CDVDEmulator::GetProgramOfCell(later.get(), 1), 1);
    // Without a program map any cell counts as program 1, and a program's start is cell 1 even
    // when program 2 is asked for.
    std::unique_ptr<CPGCI> none(makePgc({}, 3, 0));
    EXPECT_EQ(CDVDEmulator::GetProgramOfCell(none.get(), 2), 1);
    EXPECT_EQ(CDVDEmulator::GetProgramStartCell(none.get(), 2), 1);
    EXPECT_EQ(CDVDEmulator::GetProgramStartCell(pgc.get(), 3), 5);
    // A program beyond the last starts one past the final cell: three programs and 6 cells give 7
    // for program 4. Program 0, at the other end, gives cell 1.
    EXPECT_EQ(CDVDEmulator::GetProgramStartCell(pgc.get(), 4), 7);
    EXPECT_EQ(CDVDEmulator::GetProgramStartCell(pgc.get(), 0), 1);
}

TEST_F(CommandEmulator, ConditionsOfEachOperandForm) {
    const auto gprm = [](int n, uint16_t v) { return [n, v](_DVD_NAV_STATE& s) { s.gprm[n] = v; }; };
    // Goto names its line counting from 1 while commandIndex counts from 0, so the 3 in byte 7
    // arrives as index 2. A condition that fails moves from index 0 to 1.
    const auto gotoTaken = [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 2); };
    const auto fellThrough = [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 1); };
    // The 9 arrives either as immediate bytes 4-5 or, in group 8, from GPRM2, which the case sets
    // to 9.
    const auto mov9 = [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[1], 9); };
    const auto unchanged = [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[1], 0); };
    // Byte 1 holds the condition: bit 7 marks an immediate operand, bits 4-6 are the operator and
    // the low bits the link, jump or goto. So 0xA1 is immediate, operator 2 (EQ), goto; 0x52 is
    // registers, operator 5 (GT), JumpTT. Register numbers with 0x80 added name SPRMs, hence 0x81
    // is SPRM1, which starts at 15: equal to GPRM2 = 15, unequal to 14.
    runCases(emulator, {
        // Special group: register byte 3 against the immediate bytes 4-5.
        {"goto if GPRM1 EQ 5", {0x00, 0xA1, 0x00, 0x01, 0x00, 0x05, 0x00, 0x03}, gprm(1, 5), 102, gotoTaken},
        {"goto if GPRM1 EQ 5, not taken", {0x00, 0xA1, 0x00, 0x01, 0x00, 0x05, 0x00, 0x03}, gprm(1, 4), 0, fellThrough},
        // ... and against the register of byte 5, a system register on the left.
        {"goto if SPRM1 NE GPRM2", {0x00, 0x31, 0x00, 0x81, 0x00, 0x02, 0x00, 0x03}, gprm(2, 15), 0, fellThrough},
        {"goto if SPRM1 NE GPRM2, taken", {0x00, 0x31, 0x00, 0x81, 0x00, 0x02, 0x00, 0x03}, gprm(2, 14), 102, gotoTaken},
        // Jump group: registers of bytes 6 and 7.
        {"jump if GPRM1 GT GPRM2", {0x30, 0x52, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02}, gprm(2, 3), 0, fellThrough},
        {"jump if GPRM1 GT GPRM2, taken", {0x30, 0x52, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02}, gprm(1, 2), 100,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.ttn, 3); }},
        // Set group: register byte 2 against the immediate bytes 6-7 or the register of byte 7.
        {"set if GPRM3 GE 5", {0x71, 0xC0, 0x03, 0x01, 0x00, 0x09, 0x00, 0x05}, gprm(3, 5), 0, mov9},
        {"set if GPRM3 GE 5, not taken", {0x71, 0xC0, 0x03, 0x01, 0x00, 0x09, 0x00, 0x05}, gprm(3, 4), 0, unchanged},
        {"set if GPRM3 LT GPRM4", {0x71, 0x70, 0x03, 0x01, 0x00, 0x09, 0x00, 0x04}, gprm(4, 1), 0, mov9},
        {"set if GPRM3 BC GPRM4", {0x71, 0x10, 0x03, 0x01, 0x00, 0x09, 0x00, 0x04}, gprm(3, 0x0F), 0, unchanged},
        // Groups without comparison operands compare 0 with 0.
        {"group 8 EQ", {0x81, 0x20, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}, gprm(2, 9), 0, mov9},
        {"group 8 GT", {0x81, 0x50, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}, gprm(2, 9), 0, unchanged},
        // Operator 0 always holds, also with the immediate flag.
        {"no operator, immediate flag", {0x71, 0x80, 0x03, 0x01, 0x00, 0x09, 0x00, 0x05}, nothing, 0, mov9},
    });
}

TEST_F(CommandEmulator, SpecialCommands) {
    // A command that has no effect still has to advance commandIndex, or the list would never get
    // past it. The cases that expect 0 check exactly this.
    runCases(emulator, {
        {"Goto line 3", {0x00, 0x01, 0, 0, 0, 0, 0x00, 0x03}, nothing, 102,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 2); }},
        {"Break", {0x00, 0x02, 0, 0, 0, 0, 0, 0}, [](_DVD_NAV_STATE& s) { s.commandIndex = 2; }, 101,
         [](const _DVD_NAV_STATE& s) {
             // Break leaves the list from its middle. The index must go back from 2 to 0 because
             // it is used afresh in the next phase.
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_CELLS);
             EXPECT_EQ(s.commandIndex, 0);
         }},
        {"NOP", {0x00, 0x00, 0, 0, 0, 0, 0, 0}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 1); }},
        {"SetTmpPTL", {0x00, 0x03, 0, 0, 0, 0, 0, 0x05}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 1); }},
        {"Exit has no effect", {0x30, 0x01, 0, 0, 0, 0, 0, 0}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 1); }},
        {"group 9", {0x90, 0x01, 0, 0, 0, 0, 0, 0x03}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 1); }},
    });
}

TEST_F(CommandEmulator, LinksWithinThePgc) {
    inTitle(1, 1, 2); // programs start at cells 1, 3 and 5
    // Checks program and cell together, since a link to a program must also move to that program's
    // first cell.
    const auto at = [](int pgn, int cell) {
        return [pgn, cell](const _DVD_NAV_STATE& s) {
            EXPECT_EQ(s.pgn, pgn);
            EXPECT_EQ(s.cell, cell);
        };
    };
    // In group 2 the low bits of byte 1 choose the link operation; operation 1 takes its link
    // subset from byte 7. Byte 6 carries a button number in its upper six bits. LinkNextPG does
    // not stop at the last program: from program 3 it gives program 4 and cell 7, one past the six
    // cells.
    runCases(emulator, {
        {"LinkTopC with button 3", {0x20, 0x01, 0, 0, 0, 0, 0x0C, 0x01}, nothing, 101,
         [](const _DVD_NAV_STATE& s) {
             // SPRM8 holds the button number times 1024: byte 6 = 0x0C is button 3, hence 0x0C00 =
             // 3072. A byte 6 without a button leaves the register alone, as the next case shows
             // with its initial 1.
             EXPECT_EQ(s.sprm[8], 3072);
             EXPECT_EQ(s.pgn, 2);
             EXPECT_EQ(s.cell, 3);
         }},
        {"LinkTopC without a button", {0x20, 0x01, 0, 0, 0, 0, 0x00, 0x01}, nothing, 101,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.sprm[8], 1); }},
        {"LinkTopPG", {0x20, 0x01, 0, 0, 0, 0, 0, 0x05}, nothing, 101, at(1, 1)},
        {"LinkNextPG", {0x20, 0x01, 0, 0, 0, 0, 0, 0x06}, nothing, 101, at(3, 5)},
        {"LinkNextPG past the last program", {0x20, 0x01, 0, 0, 0, 0, 0, 0x06},
         [](_DVD_NAV_STATE& s) { s.pgn = 3; }, 101, at(4, 7)},
        {"LinkPrevPG", {0x20, 0x01, 0, 0, 0, 0, 0, 0x07}, nothing, 101, at(1, 1)},
        {"LinkTailPGC", {0x20, 0x01, 0, 0, 0, 0, 0, 0x0D}, nothing, 102,
         [](const _DVD_NAV_STATE& s) {
             // The tail of the PGC is its post-command list. The result is 102 rather than 101
             // because commands, not cells, come next.
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_POST_COMMANDS);
             EXPECT_EQ(s.commandIndex, 0);
         }},
        {"LinkNextC is not a link", {0x20, 0x01, 0, 0, 0, 0, 0, 0x02}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.commandIndex, 1); }},
        {"LinkPTTN", {0x20, 0x05, 0, 0, 0, 0, 0, 0x03}, nothing, 101,
         [](const _DVD_NAV_STATE& s) {
             EXPECT_EQ(s.pgn, 3);
             EXPECT_EQ(s.vtsTtn, 3);
             EXPECT_EQ(s.cell, 5);
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_POST_COMMANDS);
         }},
        {"LinkPGN with button 2", {0x20, 0x06, 0, 0, 0, 0, 0x08, 0x03}, nothing, 101,
         [](const _DVD_NAV_STATE& s) {
             EXPECT_EQ(s.pgn, 3);
             EXPECT_EQ(s.cell, 5);
             EXPECT_EQ(s.sprm[8], 2048);
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_POST_COMMANDS);
         }},
        // Cell 4 lies in the program that starts at cell 3.
        {"LinkCN 4", {0x20, 0x07, 0, 0, 0, 0, 0, 0x04}, nothing, 101,
         [](const _DVD_NAV_STATE& s) {
             // A link to a cell must also bring the program into line, since the command names
             // only the cell. Here the program stays 2, while LinkCN 6 moves it to 3.
             EXPECT_EQ(s.cell, 4);
             EXPECT_EQ(s.pgn, 2);
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_CELLS);
         }},
        {"LinkCN 6", {0x20, 0x07, 0, 0, 0, 0, 0, 0x06}, nothing, 101, at(3, 6)},
        {"LinkPGCN 2", {0x20, 0x04, 0, 0, 0, 0, 0x00, 0x02}, nothing, 100,
         [](const _DVD_NAV_STATE& s) {
             // The PGC number is read from bytes 6-7. A new PGC starts over at program 1, cell 1
             // and its pre-commands, whatever the position in the old one was; PGC 2 has no
             // programs, so cell 1 is the fallback start.
             EXPECT_EQ(s.pgcn, 2);
             EXPECT_EQ(s.pgn, 1);
             EXPECT_EQ(s.cell, 1);
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_PRE_COMMANDS);
         }},
        {"link operation 3 is not a link", {0x20, 0x03, 0, 0, 0, 0, 0, 0x01}, nothing, 0, at(2, 3)},
    });
}

TEST_F(CommandEmulator, ResumeTakesTheTitleBackFromTheSystemRegisters) {
    inVmgmMenu(1);
    // These three registers hold what the resume restores: the title within its set, the title set
    // and the PGC.
    emulator.state.sprm[4] = 2;
    emulator.state.sprm[5] = 1;
    emulator.state.sprm[6] = 2;
    // Leftovers from before the resume. They differ from the expected 1 and 1, so the test fails
    // if the resume keeps them.
    emulator.state.pgn = 3;
    emulator.state.cell = 4;
    // RSM is link subset 16; without a saved resume cell it starts the PGC.
    EXPECT_EQ(run({0x20, 0x01, 0, 0, 0, 0, 0, 0x10}, CDVDEmulator::LIST_BUTTON, 1), 105);
    EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_TITLE);
    EXPECT_EQ(emulator.state.vtsTtn, 2);
    EXPECT_EQ(emulator.state.vts, 1);
    EXPECT_EQ(emulator.state.pgcn, 2);
    EXPECT_EQ(emulator.state.pgn, 1);
    EXPECT_EQ(emulator.state.cell, 1);
    EXPECT_EQ(emulator.state.menuFlag, 0);
}

TEST_F(CommandEmulator, LinkNoLinkStaysWhereItIs) {
    // Link subset 0 is no link, though its low bits are RSM's: the command
    // falls through (a button's command ends its list) and the menu stays.
    const struct {
        const char* name;
        Bytes cmd;
        // The expected GPRM1 and button afterwards. The button of byte 6 is applied even when the
        // link itself goes nowhere: 0x0C selects button 3.
        int gprm1, button;
    } cases[] = {
        {"LinkNoLink", {0x20, 0x01, 0, 0, 0, 0, 0, 0x00}, 0, 1},
        {"LinkNoLink with a button", {0x20, 0x01, 0, 0, 0, 0, 0x0C, 0x00}, 0, 3},
        {"g1 = 1; LinkNoLink", {0x71, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up anew for each case, because the previous command has changed the index and
        // perhaps the registers.
        inVmgmMenu(1);
        // The registers name a title that exists, so a subset 0 taken for RSM would really leave
        // the menu and show up in the domain below.
        emulator.state.sprm[4] = 2;
        emulator.state.sprm[5] = 1;
        emulator.state.sprm[6] = 2;
        // 1024 is button 1, the value expected wherever the command brings no button of its own.
        emulator.state.sprm[8] = 1024;
        emulator.state.gprm[1] = 0;
        emulator.state.commandIndex = 0;
        // The result is 0 and not yet 103: the end of a button's list is only reported when the
        // following step falls through at index 1.
        EXPECT_EQ(run(c.cmd, CDVDEmulator::LIST_BUTTON, 1), 0);
        EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_VMGM);
        EXPECT_EQ(emulator.state.menuFlag, -1);
        EXPECT_EQ(emulator.state.pgcn, 1);
        EXPECT_EQ(emulator.state.gprm[1], c.gprm1);
        EXPECT_EQ(emulator.GetCurrentButton(), c.button);
    }
}

TEST_F(CommandEmulator, CallToAMenuAndResumeReturnToTheTitlePgc) {
    const struct {
        // Byte 5 chooses the target by its top two bits: 01 is a VMGM menu, 10 a VTSM menu, 11 a
        // VMGM PGC by number; the low bits are the menu id. So 0x42 is VMGM id 2 and 0x87 VTSM id
        // 7, while 0xC0 takes PGC 1 from bytes 2-3.
        const char* name;
        Bytes call;
        int domain;
    } calls[] = {
        {"VMGM title menu", {0x30, 0x08, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00}, CDVDEmulator::DOMAIN_VMGM},
        {"VTSM chapter menu", {0x30, 0x08, 0x00, 0x00, 0x01, 0x87, 0x00, 0x00}, CDVDEmulator::DOMAIN_VTSM},
        {"VMGM PGC 1", {0x30, 0x08, 0x00, 0x01, 0x01, 0xC0, 0x00, 0x00}, CDVDEmulator::DOMAIN_VMGM},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        inTitle(2, 2, 1);
        CPGCI* title = emulator.GetCurrentPGC();
        // Without this check a failed lookup would go unnoticed, as the comparison after the
        // resume would then hold between two null pointers.
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(run(c.call, CDVDEmulator::LIST_POST, 1), 100);
        EXPECT_EQ(emulator.state.domain, c.domain);
        // Proves that the call really left the title; otherwise the resume below could pass
        // without having done anything.
        EXPECT_NE(emulator.GetCurrentPGC(), title);
        EXPECT_EQ(run({0x20, 0x01, 0, 0, 0, 0, 0, 0x10}, CDVDEmulator::LIST_BUTTON, 1), 105);
        EXPECT_EQ(emulator.GetCurrentPGC(), title);
        EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_TITLE);
    }
}

TEST_F(CommandEmulator, ResumeReturnsToTheCellTheCallSaved) {
    // Title set 1, PGC 1: programs start at cells 1, 3 and 5 of 6.
    const struct {
        const char* name;
        unsigned char resumeCell;
        int cell, pgn;
    } cases[] = {
        {"the command's resume cell", 5, 5, 3},
        {"without one, the cell that played", 0, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inTitle(1, 1, 2);
        // Cell 4 is not the start of a program, so it can only come back if the cell itself was
        // saved. A resume to the start of program 2 would give cell 3.
        emulator.state.cell = 4;
        // Byte 4 is the resume cell. With 5 it overrides the playing cell; with 0 the current cell
        // 4 is saved instead.
        EXPECT_EQ(run({0x30, 0x08, 0x00, 0x00, c.resumeCell, 0x83, 0x00, 0x00}, CDVDEmulator::LIST_CELL, 5000, 1), 100);
        EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_VTSM);
        EXPECT_EQ(run({0x20, 0x01, 0, 0, 0, 0, 0, 0x10}, CDVDEmulator::LIST_BUTTON, 1), 105);
        EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_TITLE);
        EXPECT_EQ(emulator.state.pgcn, 1);
        EXPECT_EQ(emulator.state.cell, c.cell);
        // The program is that of the resumed cell, not that of the call: cell 5 gives program 3
        // although the call came from program 2.
        EXPECT_EQ(emulator.state.pgn, c.pgn);
    }
}

TEST_F(CommandEmulator, ACallFromAMenuKeepsTheTitlesResume) {
    // Title 2 (PGC 2) calls the root menu; the menu calls its chapter menu;
    // the resume goes back to title 2, not to the root menu's PGC 1.
    inTitle(2, 2, 1);
    // PGC 2 has two cells, and the call's resume cell is 0, so cell 2 is what gets saved.
    emulator.state.cell = 2;
    EXPECT_EQ(run({0x30, 0x08, 0x00, 0x00, 0x00, 0x83, 0x00, 0x00}, CDVDEmulator::LIST_POST, 1), 100);
    EXPECT_EQ(emulator.state.pgcn, 1);
    // This call names resume cell 1. If a call from a menu saved its own position, the resume at
    // the end would give cell 1 instead of 2.
    EXPECT_EQ(run({0x30, 0x08, 0x00, 0x00, 0x01, 0x87, 0x00, 0x00}, CDVDEmulator::LIST_BUTTON, 1), 100);
    EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_VTSM);
    EXPECT_EQ(emulator.state.pgcn, 2);
    // Unchanged by the second call. Had it stored the menu's position, SPRM6 would now be 1, the
    // root menu's PGC.
    EXPECT_EQ(emulator.state.sprm[4], 2);
    EXPECT_EQ(emulator.state.sprm[5], 1);
    EXPECT_EQ(emulator.state.sprm[6], 2);
    EXPECT_EQ(run({0x20, 0x01, 0, 0, 0, 0, 0, 0x10}, CDVDEmulator::LIST_BUTTON, 1), 105);
    EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_TITLE);
    EXPECT_EQ(emulator.state.vtsTtn, 2);
    EXPECT_EQ(emulator.state.pgcn, 2);
    EXPECT_EQ(emulator.state.cell, 2);
}

TEST_F(CommandEmulator, JumpsAndCalls) {
    // Checks the complete position, because a jump to a title must replace every part of it,
    // including phase and command index.
    const auto title = [](int ttn, int vts, int vtsTtn, int pgcn, int pgn, int cell) {
        return [=](const _DVD_NAV_STATE& s) {
            EXPECT_EQ(s.domain, CDVDEmulator::DOMAIN_TITLE);
            EXPECT_EQ(s.menuFlag, 0);
            EXPECT_EQ(s.ttn, ttn);
            EXPECT_EQ(s.vts, vts);
            EXPECT_EQ(s.vtsTtn, vtsTtn);
            EXPECT_EQ(s.pgcn, pgcn);
            EXPECT_EQ(s.pgn, pgn);
            EXPECT_EQ(s.cell, cell);
            EXPECT_EQ(s.phase, CDVDEmulator::PHASE_PRE_COMMANDS);
            EXPECT_EQ(s.commandIndex, 0);
        };
    };
    // The title set is 0 for VMGM menus and the set's number for VTSM menus, and each menu starts
    // at program 1, cell 1.
    const auto menu = [](int domain, int vts, int pgcn) {
        return [=](const _DVD_NAV_STATE& s) {
            EXPECT_EQ(s.domain, domain);
            EXPECT_EQ(s.menuFlag, -1);
            EXPECT_EQ(s.vts, vts);
            EXPECT_EQ(s.pgcn, pgcn);
            EXPECT_EQ(s.pgn, 1);
            EXPECT_EQ(s.cell, 1);
            EXPECT_EQ(s.phase, CDVDEmulator::PHASE_PRE_COMMANDS);
        };
    };
    // Starts at index 2, so a jump that forgets to reset commandIndex is noticed by the title
    // check.
    const auto fromMenu = [](_DVD_NAV_STATE& s) {
        s.domain = CDVDEmulator::DOMAIN_VMGM;
        s.menuFlag = -1;
        s.vts = 0;
        s.pgcn = 1;
        s.commandIndex = 2;
    };
    const auto pgcn = [](int n) { return [n](_DVD_NAV_STATE& s) { s.pgcn = n; }; };
    // A VTSM target takes its title set from byte 4. If that is 0, the current set is used, and
    // from a VMGM menu, where the current set is 0, the one in SPRM5. PGC numbers and PTTs span
    // bytes 2-3, high byte first. PGC 0x102 is taken over as it stands although the VMGM table has
    // two PGCs, and menu id 5, which no PGC carries, leaves the PGC number at 7.
    runCases(emulator, {
        // Title 3 is title 1 of title set 2, whose PTT 1 is program 2 (cell 4).
        {"JumpTT 3", {0x30, 0x02, 0, 0, 0, 0x03, 0, 0}, fromMenu, 100, title(3, 2, 1, 1, 2, 4)},
        {"JumpTT 2", {0x30, 0x02, 0, 0, 0, 0x02, 0, 0}, fromMenu, 100, title(2, 1, 2, 2, 1, 1)},
        {"JumpVTS_TT 2", {0x30, 0x03, 0, 0, 0, 0x02, 0, 0}, nothing, 100, title(2, 1, 2, 2, 1, 1)},
        {"JumpVTS_PTT title 1 PTT 3", {0x30, 0x05, 0x00, 0x03, 0, 0x01, 0, 0}, nothing, 100, title(1, 1, 1, 1, 3, 5)},
        {"JumpSS first play", {0x30, 0x06, 0, 0, 0, 0x00, 0, 0}, nothing, 100,
         [](const _DVD_NAV_STATE& s) {
             EXPECT_EQ(s.domain, CDVDEmulator::DOMAIN_FIRST_PLAY);
             EXPECT_EQ(s.menuFlag, -1);
         }},
        {"JumpSS VMGM title menu", {0x30, 0x06, 0, 0, 0, 0x42, 0, 0}, nothing, 100, menu(3, 0, 2)},
        {"JumpSS VMGM menu id without a PGC", {0x30, 0x06, 0, 0, 0, 0x45, 0, 0}, pgcn(7), 100, menu(3, 0, 7)},
        {"JumpSS VTSM root of the current title set", {0x30, 0x06, 0, 0, 0, 0x83, 0, 0}, pgcn(2), 100,
         menu(2, 1, 1)},
        {"JumpSS VTSM of SPRM5's title set", {0x30, 0x06, 0, 0, 0, 0x87, 0, 0}, fromMenu, 100, menu(2, 1, 2)},
        {"JumpSS VTSM of title set 2 without menus", {0x30, 0x06, 0, 0x01, 0x02, 0x83, 0, 0}, nothing, 100,
         menu(2, 2, 1)},
        {"JumpSS VMGM PGC 0x102", {0x30, 0x06, 0x01, 0x02, 0, 0xC0, 0, 0}, nothing, 100, menu(3, 0, 0x102)},
        {"CallSS VMGM title menu", {0x30, 0x08, 0, 0, 0x01, 0x42, 0, 0},
         [](_DVD_NAV_STATE& s) {
             // Values unlike those of the start state, so the check of SPRM4 and SPRM6 shows that
             // they come from the position at the moment of the call.
             s.vtsTtn = 2;
             s.pgcn = 3;
             s.pgn = 1;
         },
         100,
         [&](const _DVD_NAV_STATE& s) {
             // Reuses the menu check within this one. Capturing by reference works because
             // runCases calls the function before this statement ends.
             menu(3, 0, 2)(s);
             EXPECT_EQ(s.sprm[4], 2);
             EXPECT_EQ(s.sprm[5], 1);
             EXPECT_EQ(s.sprm[6], 3);
             EXPECT_EQ(s.sprm[7], 1);
         }},
        {"CallSS VMGM menu id without a PGC", {0x30, 0x08, 0, 0, 0x01, 0x47, 0, 0}, nothing, 100, menu(3, 0, 1)},
        {"CallSS VTSM chapter menu", {0x30, 0x08, 0, 0, 0x01, 0x87, 0, 0}, nothing, 100, menu(2, 1, 2)},
        {"CallSS first play", {0x30, 0x08, 0, 0, 0x01, 0x00, 0, 0}, nothing, 100,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.domain, CDVDEmulator::DOMAIN_FIRST_PLAY); }},
    });
}

TEST_F(CommandEmulator, JumpsToWhatDoesNotExistNameNoPgc) {
    // The disc has three titles, title set 1 has two, and its title 1 has three PTTs, so each
    // number is beyond its table.
    const Bytes jumps[] = {
        {0x30, 0x02, 0, 0, 0, 0x09, 0, 0},       // JumpTT 9
        {0x30, 0x03, 0, 0, 0, 0x07, 0, 0},       // JumpVTS_TT 7
        {0x30, 0x05, 0x00, 0x09, 0, 0x01, 0, 0}, // JumpVTS_PTT title 1 PTT 9
    };
    for (const Bytes& jump : jumps) {
        inTitle(1, 1, 1);
        // A jump into nothing still reports 100. Whoever follows a 100 must therefore test
        // GetCurrentPGC for null before using it.
        EXPECT_EQ(run(jump), 100);
        EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_TITLE);
        EXPECT_EQ(emulator.GetCurrentPGC(), nullptr);
    }
}

TEST_F(CommandEmulator, SetSystem) {
    // The list is captured by value, since the returned function runs long after this parameter is
    // gone.
    const auto sprm = [](std::vector<std::pair<int, int>> expected) {
        return [expected](const _DVD_NAV_STATE& s) {
            for (const auto& e : expected) {
                EXPECT_EQ(s.sprm[e.first], e.second) << "SPRM" << e.first;
            }
        };
    };
    // Inputs for the register forms. Reserved register 2 is number 18, as the reserved ones follow
    // the sixteen GPRMs.
    const auto registers = [](_DVD_NAV_STATE& s) {
        s.gprm[3] = 3;
        s.gprm[4] = 0x41;
        s.gprm[5] = 2;
        s.gprm[7] = 0x1400;
        s.reservedRegisters[2] = 0x42;
    };
    // SetSTN reads audio, subpicture and angle from bytes 3, 4 and 5, and bit 7 of each says
    // whether it is set at all: 0x82 sets audio 2 and 0xC5 subpicture 0x45, while 0x45 alone
    // leaves SPRM2 at its 62. In the register form the remaining bits name a register, so 0x92 is
    // register 18. A link in the same command comes after the set; its byte 6 is 0 in the LinkTopC
    // case, so button 2 (0x0800) stays selected.
    runCases(emulator, {
        {"SetSTN immediate", {0x51, 0x00, 0x00, 0x82, 0xC5, 0x81, 0, 0}, nothing, 0,
         sprm({{1, 2}, {2, 0x45}, {3, 1}})},
        {"SetSTN immediate, audio only", {0x51, 0x00, 0x00, 0x84, 0x45, 0x03, 0, 0}, nothing, 0,
         sprm({{1, 4}, {2, 62}, {3, 1}})},
        {"SetSTN registers", {0x41, 0x00, 0x00, 0x83, 0x84, 0x85, 0, 0}, registers, 0,
         sprm({{1, 3}, {2, 0x41}, {3, 2}})},
        {"SetSTN subpicture from register 18", {0x41, 0x00, 0x00, 0x00, 0x92, 0x00, 0, 0}, registers, 0,
         sprm({{1, 15}, {2, 0x42}, {3, 1}})},
        {"SetGPRMMD", {0x53, 0x00, 0x12, 0x34, 0x00, 0x05, 0, 0}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[5], 0x1234); }},
        {"SetGPRMMD register form", {0x43, 0x00, 0x00, 0x07, 0x00, 0x02, 0, 0}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[2], 7); }},
        {"SetHL_BTN immediate", {0x56, 0x00, 0x00, 0x00, 0x0C, 0x00, 0, 0}, nothing, 0, sprm({{8, 0x0C00}})},
        {"SetHL_BTN register", {0x46, 0x00, 0x00, 0x00, 0x00, 0x07, 0, 0}, registers, 0, sprm({{8, 0x1400}})},
        {"SetNVTMR", {0x52, 0x00, 0x00, 0x10, 0x00, 0x01, 0, 0}, nothing, 0, sprm({{9, 0}, {10, 0}})},
        {"SetAMXMD", {0x54, 0x00, 0x00, 0x00, 0x00, 0x05, 0, 0}, nothing, 0, sprm({{11, 0}})},
        {"SetHL_BTN then LinkTopC", {0x56, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01}, nothing, 101,
         sprm({{8, 0x0800}})},
        {"SetHL_BTN then LinkTailPGC", {0x56, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x0D}, nothing, 102,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.phase, CDVDEmulator::PHASE_POST_COMMANDS); }},
    });
}

TEST_F(CommandEmulator, SetAndArithmetic) {
    // Results are the low 16 bits: 0x100 times 0x100 is 0x10000 and leaves 0. 0xFFFF squared is
    // 0xFFFE0001 and leaves 1; that product does not fit a signed 32-bit int, so it needs unsigned
    // arithmetic. Dividing by 0, also for the remainder, gives 0xFFFF. Unknown operations keep the
    // destination. Operations 2 and 8, exchange and random, have tests of their own.
    struct {
        const char* name;
        int op;
        uint16_t dest, source, expected;
    } cases[] = {
        {"Mov", 1, 7, 5, 5},           {"Add wraps", 3, 0xFFFF, 2, 1},   {"Sub wraps", 4, 1, 2, 0xFFFF},
        {"Mul wraps", 5, 0x100, 0x100, 0}, {"Mul", 5, 7, 6, 42},        {"Mul of the largest values", 5, 0xFFFF, 0xFFFF, 1},
        {"Div", 6, 7, 2, 3},
        {"Div unsigned", 6, 0xFFFF, 2, 0x7FFF}, {"Div by 0", 6, 7, 0, 0xFFFF}, {"Mod", 7, 7, 2, 1},
        {"Mod by 0", 7, 7, 0, 0xFFFF}, {"And", 9, 0x0FF0, 0x3C3C, 0x0C30}, {"Or", 10, 0x0F00, 0x00F0, 0x0FF0},
        {"Xor", 11, 0x0FF0, 0x3C3C, 0x33CC}, {"unknown operation 12", 12, 7, 5, 7}, {"operation 0", 0, 7, 5, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char op = static_cast<unsigned char>(c.op);
        // Immediate source (group 7), register source (groups 6 and 8).
        emulator.state.gprm[1] = c.dest;
        // The operation is the low half of byte 0. Byte 3 names the destination, and bytes 4-5 are
        // the immediate source, high byte first.
        EXPECT_EQ(run({static_cast<unsigned char>(0x70 | op), 0x00, 0x00, 0x01,
                       static_cast<unsigned char>(c.source >> 8), static_cast<unsigned char>(c.source), 0, 0}),
                  0);
        EXPECT_EQ(emulator.state.gprm[1], c.expected);
        for (const unsigned char group : {0x60, 0x80}) {
            emulator.state.gprm[1] = c.dest;
            emulator.state.gprm[2] = c.source;
            // The same sum with the source in GPRM2, now named by byte 5. Both registers are
            // loaded again for each group because the previous run overwrote the destination.
            EXPECT_EQ(run({static_cast<unsigned char>(group | op), 0x00, 0x00, 0x01, 0x00, 0x02, 0, 0}), 0);
            // Converted to int so that the message shows a number instead of a character.
            EXPECT_EQ(emulator.state.gprm[1], c.expected) << "group " << int(group);
            EXPECT_EQ(emulator.state.gprm[2], c.source) << "group " << int(group);
        }
    }
}

TEST_F(CommandEmulator, SetsBetweenRegisters) {
    // Operands are read before anything is written: an exchange needs both old values, and adding
    // GPRM1 = 3 to itself must give 6. A source number that names no register reads as 0, which is
    // then stored, so the 3 in GPRM1 is lost.
    runCases(emulator, {
        {"Swp exchanges", {0x62, 0x00, 0x00, 0x01, 0x00, 0x02, 0, 0},
         [](_DVD_NAV_STATE& s) {
             s.gprm[1] = 4;
             s.gprm[2] = 9;
         },
         0,
         [](const _DVD_NAV_STATE& s) {
             EXPECT_EQ(s.gprm[1], 9);
             EXPECT_EQ(s.gprm[2], 4);
         }},
        {"Add of a register to itself", {0x63, 0x00, 0x00, 0x01, 0x00, 0x01, 0, 0},
         [](_DVD_NAV_STATE& s) { s.gprm[1] = 3; }, 0, [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[1], 6); }},
        {"Mov from a system register", {0x61, 0x00, 0x00, 0x01, 0x00, 0x82, 0, 0}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[1], 62); }},
        {"Mov from register 0x198 names nothing", {0x61, 0x00, 0x00, 0x01, 0x01, 0x98, 0, 0},
         [](_DVD_NAV_STATE& s) { s.gprm[1] = 3; }, 0, [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[1], 0); }},
        {"Mov to register 0x40 writes nothing", {0x71, 0x00, 0x00, 0x40, 0x00, 0x05, 0, 0}, nothing, 0,
         [](const _DVD_NAV_STATE& s) {
             // Looks at all the GPRMs, as a wrongly reduced register number would put the 5 into
             // some other one.
             for (uint16_t v : s.gprm) {
                 EXPECT_EQ(v, 0);
             }
         }},
        // Group 6 carries no link; groups 7 and 8 link after the set.
        {"group 6 ignores its link bytes", {0x61, 0x01, 0x00, 0x01, 0x00, 0x82, 0x00, 0x01}, nothing, 0,
         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.gprm[1], 62); }},
        {"group 7 then LinkTailPGC", {0x71, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0D}, nothing, 102,
         [](const _DVD_NAV_STATE& s) {
             // Both effects are checked, since the set must not be lost when the link moves on.
             EXPECT_EQ(s.gprm[1], 5);
             EXPECT_EQ(s.phase, CDVDEmulator::PHASE_POST_COMMANDS);
         }},
        {"group 8 then LinkPGN", {0x81, 0x06, 0x00, 0x01, 0x00, 0x82, 0x00, 0x02}, nothing, 101,
         [](const _DVD_NAV_STATE& s) {
             EXPECT_EQ(s.gprm[1], 62);
             EXPECT_EQ(s.pgn, 2);
         }},
    });
}

TEST_F(CommandEmulator, RandomGivesOneToItsOperand) {
    const struct {
        const char* name;
        Bytes cmd;
        uint16_t gprm2;
        // The largest value allowed, which equals the operand. Operand 0 is the exception to the
        // range from one: it can only give 0.
        int highest;
    } cases[] = {
        {"immediate 5", {0x78, 0x00, 0x00, 0x01, 0x00, 0x05, 0, 0}, 0, 5},
        {"immediate 1", {0x78, 0x00, 0x00, 0x01, 0x00, 0x01, 0, 0}, 0, 1},
        {"immediate 0", {0x78, 0x00, 0x00, 0x01, 0x00, 0x00, 0, 0}, 0, 0},
        {"register of 3", {0x68, 0x00, 0x00, 0x01, 0x00, 0x02, 0, 0}, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One flag for each value from 0 to highest, indexed by the value itself.
        std::vector<bool> seen(static_cast<size_t>(c.highest) + 1, false);
        // With five equally likely values, the chance that one is missing after 200 draws is about
        // 5 times 0.8 to the power of 200, far too small to make the test unsteady.
        for (int i = 0; i < 200; ++i) {
            // Above every allowed result, so a command that writes nothing fails the range check
            // at once.
            emulator.state.gprm[1] = 0xFFFF;
            emulator.state.gprm[2] = c.gprm2;
            run(c.cmd);
            const int value = emulator.state.gprm[1];
            // ASSERT rather than EXPECT: the value indexes seen just below, and one out of range
            // would write outside it.
            ASSERT_LE(value, c.highest);
            ASSERT_GE(value, c.highest == 0 ? 0 : 1);
            seen[static_cast<size_t>(value)] = true;
            EXPECT_EQ(emulator.state.gprm[2], c.gprm2) << "the source is not written";
        }
        for (int v = c.highest == 0 ? 0 : 1; v <= c.highest; ++v) {
            EXPECT_TRUE(seen[static_cast<size_t>(v)]) << v;
        }
    }
}

TEST_F(CommandEmulator, TheEndsOfTheLists) {
    const Bytes nop = {0, 0, 0, 0, 0, 0, 0, 0};
    // Phases are given as plain numbers here: 0 the pre-commands, 1 the cells, 2 the
    // post-commands.
    const auto at = [](int phase, int index) {
        return [phase, index](const _DVD_NAV_STATE& s) {
            EXPECT_EQ(s.phase, phase);
            EXPECT_EQ(s.commandIndex, index);
        };
    };
    const auto index = [](int i) { return [i](_DVD_NAV_STATE& s) { s.commandIndex = i; }; };
    // Beyond the end: the pre-commands play, the cell command goes on to
    // the post-commands, a button command that falls through ends.
    runCases(emulator, {{"pre-commands", nop, index(4), 101, at(1, 0)}}, CDVDEmulator::LIST_PRE, 4);
    // Index 3 is the last of four. Running it only steps to index 4; the change to the cells
    // follows with the next call.
    runCases(emulator, {{"pre-commands, the last falls through", nop, index(3), 0, at(0, 4)}},
             CDVDEmulator::LIST_PRE, 4);
    runCases(emulator, {{"cell command", nop, index(0), 0, at(0, 1)}}, CDVDEmulator::LIST_CELL,
             CDVDEmulator::CELL_COMMAND_COUNT);
    // The result is 0 although the phase changes, so the caller has to read the new phase from the
    // state and cannot go by the result alone.
    runCases(emulator, {{"cell command beyond", nop, index(5000), 0, at(2, 0)}}, CDVDEmulator::LIST_CELL,
             CDVDEmulator::CELL_COMMAND_COUNT);
    runCases(emulator, {{"button, first", nop, index(0), 0, at(0, 1)}}, CDVDEmulator::LIST_BUTTON, 1);
    runCases(emulator, {{"button, falls through", nop, index(1), 103, at(0, 1)}}, CDVDEmulator::LIST_BUTTON, 1);
    // The index is already past the single command, yet the link is carried out. The end of the
    // list only matters when a command falls through.
    runCases(emulator, {{"button that links", {0x20, 0x01, 0, 0, 0, 0, 0x04, 0x01}, index(1), 101,
                         [](const _DVD_NAV_STATE& s) { EXPECT_EQ(s.sprm[8], 1024); }}},
             CDVDEmulator::LIST_BUTTON, 1);
}

TEST_F(CommandEmulator, TheEndOfThePostCommands) {
    const Bytes nop = {0, 0, 0, 0, 0, 0, 0, 0};
    // Title PGC 1 goes on with PGC 2.
    inTitle(1, 1, 3);
    // Two commands and index 2: the list has run out, so the command bytes only serve to fall
    // through.
    emulator.state.phase = CDVDEmulator::PHASE_POST_COMMANDS;
    emulator.state.commandIndex = 2;
    emulator.state.cell = 6;
    EXPECT_EQ(run(nop, CDVDEmulator::LIST_POST, 2, 2), 100);
    // The next-PGC number in PGC 1's header leads here, and the position starts over as after any
    // change of PGC.
    EXPECT_EQ(emulator.state.pgcn, 2);
    EXPECT_EQ(emulator.state.pgn, 1);
    EXPECT_EQ(emulator.state.cell, 1);
    EXPECT_EQ(emulator.state.phase, CDVDEmulator::PHASE_PRE_COMMANDS);
    EXPECT_EQ(emulator.state.commandIndex, 0);
    // PGC 2 has no next PGC, PGC 3 one beyond the title set's table.
    for (const int pgcn : {2, 3}) {
        // Next-PGC 0 and a number outside the table (9, where three PGCs exist) end alike with
        // 103. The count 0 makes the post-command list empty, so its end is reached on the first
        // call.
        inTitle(1, pgcn, 1);
        emulator.state.phase = CDVDEmulator::PHASE_POST_COMMANDS;
        EXPECT_EQ(run(nop, CDVDEmulator::LIST_POST, 0), 103) << pgcn;
    }
    // A menu PGC, and the first-play PGC, end the navigation.
    inVmgmMenu(1);
    EXPECT_EQ(run(nop, CDVDEmulator::LIST_POST, 0), 103);
    emulator.state.domain = CDVDEmulator::DOMAIN_FIRST_PLAY;
    emulator.state.menuFlag = 0;
    EXPECT_EQ(run(nop, CDVDEmulator::LIST_POST, 0), 103);
}

TEST_F(CommandEmulator, PreCommandsWhoseConditionsFailEndInPlay) {
    // All GPRMs are 0, so each condition fails: 0 is not 5, 0 is not at least 5, and 0 is not
    // greater than 0.
    const std::vector<Bytes> list = {
        {0x00, 0xA1, 0x00, 0x01, 0x00, 0x05, 0x00, 0x01}, // if (GPRM1 == 5) goto 1
        {0x71, 0xC0, 0x02, 0x03, 0x00, 0x09, 0x00, 0x05}, // if (GPRM2 >= 5) GPRM3 = 9
        {0x30, 0x52, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02}, // if (GPRM1 > GPRM2) JumpTT 3
    };
    int result = 0;
    for (int steps = 0; steps < 10 && result == 0; ++steps) {
        const int i = emulator.state.commandIndex;
        // After three commands the index is 3 and there are no bytes left to pass. The emulator
        // must accept a null command there and report the end of the list.
        result = emulator.EmulateInstruction(i < 3 ? list[i].data() : nullptr, i, CDVDEmulator::LIST_PRE, 3);
    }
    EXPECT_EQ(result, 101);
    EXPECT_EQ(emulator.state.phase, CDVDEmulator::PHASE_CELLS);
    EXPECT_EQ(emulator.state.gprm[3], 0);
}

TEST(CommandEmulatorRegisters, NumbersNameTheRegisterFile) {
    CDVDEmulator emulator;
    // Writes to each number from 0 to 0xFF, including those that name no register, with a
    // different value each time, so a value in the wrong place is recognised.
    for (int n = 0; n < 0x100; ++n) {
        emulator.SetRegisterValue(n, static_cast<uint16_t>(0x1000 + n));
    }
    // Numbers 0 to 15 are the GPRMs, 16 to 23 the reserved registers and 0x80 to 0x97 the SPRMs.
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(emulator.state.gprm[n], 0x1000 + n);
    }
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(emulator.state.reservedRegisters[n], 0x1010 + n);
    }
    for (int n = 0; n < 24; ++n) {
        EXPECT_EQ(emulator.state.sprm[n], 0x1080 + n);
        EXPECT_EQ(emulator.GetRegisterValue(0x80 + n), 0x1080 + n);
    }
    // Nothing outside the registers was written, and what names nothing reads 0.
    EXPECT_EQ(emulator.state.domain, 0);
    EXPECT_EQ(emulator.state.cell, 1);
    // The neighbours of the valid ranges: 24 follows the reserved registers, 0x7F and 0x98 enclose
    // the SPRMs. 0x10000 would name GPRM0 if it were cut to 16 bits.
    for (const int n : {24, 0x7F, 0x98, 0xFF, -1, 0x10000}) {
        EXPECT_EQ(emulator.GetRegisterValue(n), 0) << n;
    }
}

TEST(CommandEmulatorRegisters, InitialStateAndPlayerConfiguration) {
    CDVDEmulator emulator;
    // Values are given for SPRM0 to SPRM20; the language fills the remaining three with 0, and the
    // comparison covers all 24.
    const uint16_t initial[24] = {0, 15, 62, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0xFFFF, 15, 0, 0, 0xFFFF, 15, 0xFFFF, 15, 47};
    EXPECT_EQ(std::memcmp(emulator.state.sprm, initial, sizeof(initial)), 0);
    EXPECT_EQ(emulator.state.cell, 1);
    EXPECT_EQ(emulator.state.domain, CDVDEmulator::DOMAIN_FIRST_PLAY);

    struct {
        int (CDVDEmulator::*set)(int);
        int sprm;
    } setters[] = {
        {&CDVDEmulator::InitMenuDescriptionLanguage, 0}, {&CDVDEmulator::InitPlayerAudioMixingMode, 11},
        {&CDVDEmulator::InitParentalCountryCode, 12},    {&CDVDEmulator::InitParentalLevel, 13},
        {&CDVDEmulator::InitVideoConfig, 14},            {&CDVDEmulator::InitAudioConfig, 15},
        {&CDVDEmulator::InitRegionCode, 20},
    };
    for (const auto& s : setters) {
        // Adding the register number makes each value unique, so a setter that writes to another's
        // register is caught. Setters return -1 when they have stored the value.
        EXPECT_EQ((emulator.*s.set)(0x6162 + s.sprm), -1);
        EXPECT_EQ(emulator.state.sprm[s.sprm], 0x6162 + s.sprm);
    }
    // The second argument goes to the register after the language. With -1 that register reads its
    // initial 15, which is why this call comes before the one that stores 2.
    EXPECT_EQ(emulator.InitAudioLanguage(0x6e65, -1), -1);
    EXPECT_EQ(emulator.state.sprm[16], 0x6e65);
    EXPECT_EQ(emulator.state.sprm[17], 15);
    emulator.InitAudioLanguage(0x6564, 2);
    EXPECT_EQ(emulator.state.sprm[17], 2);
    emulator.InitSubPicLanguage(0x7266, -1);
    EXPECT_EQ(emulator.state.sprm[18], 0x7266);
    EXPECT_EQ(emulator.state.sprm[19], 15);
    emulator.InitSubPicLanguage(0x7266, 3);
    EXPECT_EQ(emulator.state.sprm[19], 3);
}
