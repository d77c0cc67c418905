// Runs arbitrary navigation commands against an arbitrary navigation state
// on a small disc built in memory, as the navigation loop would: each
// command at the state's command index, and its disassembly. Nothing may
// read or write outside the state (the tables, the title-set slots and the
// current PGC stay as they were) or outside the disc's arrays.
//
// Input: the 140-byte state, one byte with the list (bits 1-0) and the
// list length (bits 7-2), then 8-byte commands.
#include "discmedia/CDVDEmulator.h"
#include "discmedia/DVDCommandText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The counts and the program start cells go in unchecked, so a map can name cells the PGC does not
// have. The next PGC's number must fit in one byte, since just the second byte of its field is
// written.
CPGCI* makePgc(const std::vector<int>& programStarts, int cells, int next) {
    CPGCI* pgc = new CPGCI;
    pgc->header[CPGCI::PGC_NR_OF_PROGRAMS] = static_cast<unsigned char>(programStarts.size());
    pgc->header[CPGCI::PGC_NR_OF_CELLS] = static_cast<unsigned char>(cells);
    pgc->header[CPGCI::PGC_NEXT_PGC_NR + 1] = static_cast<unsigned char>(next);
    for (size_t p = 0; p < programStarts.size(); ++p) {
        pgc->programMap[p] = static_cast<unsigned char>(programStarts[p]);
    }
    return pgc;
}

// pgcCount doubles as the write index, so the table keeps the order of the argument. The category
// byte rises with it: 0x81 and three PGCs give 0x81, 0x82 and 0x83.
CVTS_PGCITI* makePgcit(std::vector<CPGCI*> pgcs, unsigned char firstCategory) {
    CVTS_PGCITI* table = new CVTS_PGCITI;
    for (CPGCI* pgc : pgcs) {
        table->category[table->pgcCount][0] = static_cast<unsigned char>(firstCategory + table->pgcCount);
        table->pgc[table->pgcCount++] = pgc;
    }
    return table;
}

CVTSM_PGCI_UTI* makeMenus(CVTS_PGCITI* unit) {
    CVTSM_PGCI_UTI* menus = new CVTSM_PGCI_UTI;
    menus->pgcit[0] = unit;
    menus->unitCount = 1;
    return menus;
}

CVTS_PTT_SRPT* makePtts(int titles, int ptts) {
    CVTS_PTT_SRPT* table = new CVTS_PTT_SRPT;
    for (int t = 0; t < titles; ++t) {
        table->pttCount[t] = ptts;
        table->ptt[t] = new _PTT[ptts];
        for (int k = 0; k < ptts; ++k) {
            // PGC numbers cycle through 1 to 3, shifted by one for each title: with three parts,
            // title 0 gets 1, 2, 3 and title 1 gets 2, 3, 1. Title set 2 has a single PGC, so its
            // second part names a PGC 2 that its table lacks.
            table->ptt[t][k].pgcn = static_cast<uint16_t>(1 + (t + k) % 3);
            table->ptt[t][k].pgn = static_cast<unsigned char>(1 + k);
        }
    }
    table->titleCount = titles;
    return table;
}

// Two title sets (the second without menus) and a video manager with a
// first-play PGC, three titles and two menus.
struct Disc {
    Disc() {
        CTTSRPT* titles = new CTTSRPT;
        const int sets[3][2] = {{1, 1}, {1, 2}, {2, 1}};
        for (const auto& s : sets) {
            _ATT_SRP title{};
            title.title_set_nr = static_cast<unsigned char>(s[0]);
            title.vts_ttn = static_cast<unsigned char>(s[1]);
            titles->AppendTitle(&title);
        }
        emulator.vmg.ttSrpt = titles;
        emulator.vmg.firstPlayPgc = makePgc({}, 0, 1);
        emulator.vmg.vmgmPgciUt = makeMenus(makePgcit({makePgc({1}, 1, 0), makePgc({1}, 2, 1)}, 0x82));
        CVTSI* one = new CVTSI;
        one->vtsPttSrpt = makePtts(2, 3);
        // The second PGC has two cells but no program. The third has four cells, yet its program 2
        // starts at cell 200, and it names itself as the next PGC.
        one->vtsPgcit = makePgcit({makePgc({1, 3, 5}, 6, 2), makePgc({}, 2, 0), makePgc({2, 200}, 4, 3)}, 0x81);
        one->vtsmPgciUt = makeMenus(makePgcit({makePgc({1}, 1, 0), makePgc({1, 2}, 2, 0)}, 0x83));
        emulator.titleSets[1] = one;
        CVTSI* two = new CVTSI;
        two->vtsPttSrpt = makePtts(1, 2);
        two->vtsPgcit = makePgcit({makePgc({1, 4}, 5, 0)}, 0x81);
        emulator.titleSets[2] = two;
        // The snapshots must come after the last table is attached, because CheckUnchanged takes
        // any later difference for a stray write.
        std::memcpy(slots, emulator.titleSets, sizeof(slots));
        vmgTables[0] = emulator.vmg.firstPlayPgc;
        vmgTables[1] = emulator.vmg.ttSrpt;
        vmgTables[2] = emulator.vmg.vmgmPgciUt;
    }

    // The PGCs that a state can name.
    bool IsKnownPgc(const CPGCI* pgc) const {
        if (pgc == nullptr || pgc == emulator.vmg.firstPlayPgc) {
            return true;
        }
        // Title set 2 has no menus, so its menu table is not followed here.
        const CVTS_PGCITI* tables[] = {emulator.vmg.vmgmPgciUt->pgcit[0], emulator.titleSets[1]->vtsPgcit,
                                       emulator.titleSets[1]->vtsmPgciUt->pgcit[0], emulator.titleSets[2]->vtsPgcit};
        for (const CVTS_PGCITI* table : tables) {
            for (int i = 0; i < table->pgcCount; ++i) {
                if (table->pgc[i] == pgc) {
                    return true;
                }
            }
        }
        return false;
    }

    void CheckUnchanged() const {
        // Pointers are compared, not the contents of the tables. IsKnownPgc stands last because it
        // follows these pointers: a changed one ends the chain before it is dereferenced.
        if (std::memcmp(slots, emulator.titleSets, sizeof(slots)) != 0 || emulator.navigationInfo != nullptr ||
            vmgTables[0] != emulator.vmg.firstPlayPgc || vmgTables[1] != emulator.vmg.ttSrpt ||
            vmgTables[2] != emulator.vmg.vmgmPgciUt || !IsKnownPgc(emulator.currentPgc)) {
            std::abort();
        }
    }

    CDVDEmulator emulator;
    CVTSI* slots[CDVDEmulator::TITLE_SET_SLOTS];
    const void* vmgTables[3];
};

const size_t STATE_SIZE = sizeof(_DVD_NAV_STATE);
const size_t MAX_COMMANDS = 128;
// Commands can move the command index backwards, so a looping program needs this bound to end.
const int MAX_STEPS = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and kept for later inputs, which rely on each run leaving the tables as they
    // were.
    static Disc* disc = new Disc;
    CDVDEmulator& emulator = disc->emulator;
    // At least one whole command is required, otherwise the modulo by commands below would divide
    // by zero.
    if (size < STATE_SIZE + 1 + 8) {
        return 0;
    }
    std::memcpy(&emulator.state, data, STATE_SIZE);
    const int list = data[STATE_SIZE] & 0x03;
    // A byte of 0x16 gives list 2 and, unless that is the cell list, a count of 5. The count is
    // independent of how many commands the input really holds.
    const int count = list == CDVDEmulator::LIST_CELL ? CDVDEmulator::CELL_COMMAND_COUNT : data[STATE_SIZE] >> 2;
    // Trailing bytes short of a whole command are dropped: 28 bytes after the list byte make 3
    // commands.
    const size_t commands = std::min((size - STATE_SIZE - 1) / 8, MAX_COMMANDS);
    // Each command in a buffer of exactly 8 bytes, so that a read past it is seen.
    std::vector<std::vector<unsigned char>> cmds;
    for (size_t i = 0; i < commands; ++i) {
        const uint8_t* at = data + STATE_SIZE + 1 + i * 8;
        cmds.emplace_back(at, at + 8);
    }
    for (int step = 0; step < MAX_STEPS; ++step) {
        const int index = emulator.state.commandIndex;
        // An index outside the supplied commands picks one by step instead: index 9 with 3
        // commands at step 4 runs command 1. The emulator is still given the raw index, even a
        // negative one.
        const size_t which = index >= 0 && static_cast<size_t>(index) < commands ? static_cast<size_t>(index)
                                                                                 : static_cast<size_t>(step) % commands;
        const int result = emulator.EmulateInstruction(cmds[which].data(), index, list, count);
        disc->CheckUnchanged();
        // Valid results are 0 and the range from RESULT_NEW_PGC to RESULT_RESUME; the gap between
        // them is refused too.
        if (result < 0 || result > CDVDEmulator::RESULT_RESUME || (result > 0 && result < CDVDEmulator::RESULT_NEW_PGC)) {
            std::abort();
        }
        std::vector<char> text(DVD_COMMAND_TEXT_SIZE);
        DisassembleCommand(cmds[which].data(), text.data(), static_cast<int>(text.size()));
        // The vector starts zeroed, so this fails only if the text filled the whole buffer without
        // a terminator.
        if (std::memchr(text.data(), 0, text.size()) == nullptr) {
            std::abort();
        }
        // The lookup runs on the state the command has just left, so the disc is checked again
        // after it. The two calls below may get a null PGC and arbitrary program and cell numbers;
        // their results don't matter, just that they stay within the arrays.
        const CPGCI* pgc = emulator.GetCurrentPGC();
        disc->CheckUnchanged();
        CDVDEmulator::GetProgramStartCell(pgc, emulator.state.pgn);
        CDVDEmulator::GetProgramOfCell(pgc, emulator.state.cell);
        if (result == CDVDEmulator::RESULT_EXIT) {
            break;
        }
    }
    return 0;
}
