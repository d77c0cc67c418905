// The execution of one navigation command: its condition, the special,
// link, jump and call, set-system and set parts, and the end of a list.
#include "discmedia/CDVDEmulator.h"

#include "discmedia/DVDCommandText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum CommandGroup {
    GROUP_SPECIAL = 0x0,
    GROUP_LINK_1 = 0x1,
    GROUP_LINK = 0x2,
    GROUP_JUMP = 0x3,
    GROUP_SET_SYSTEM_REGISTER = 0x4,
    GROUP_SET_SYSTEM_IMMEDIATE = 0x5,
    GROUP_SET_REGISTER = 0x6,
    GROUP_SET_IMMEDIATE_LINK = 0x7,
    GROUP_SET_REGISTER_LINK = 0x8,
};

enum SpecialOperation { SPECIAL_NOP = 0, SPECIAL_GOTO = 1, SPECIAL_BREAK = 2, SPECIAL_SET_TMP_PTL = 3 };

enum JumpOperation {
    JUMP_EXIT = 1,
    JUMP_TT = 2,
    JUMP_VTS_TT = 3,
    JUMP_VTS_PTT = 5,
    JUMP_SS = 6,
    CALL_SS = 8,
};

enum LinkOperation { LINK_SUB_INSTRUCTION = 1, LINK_PGCN = 4, LINK_PTTN = 5, LINK_PGN = 6, LINK_CN = 7 };

// The link-subset codes: byte 7 bits 4-0.
enum LinkSubset {
    LINK_NO_LINK = 0,
    LINK_TOP_C = 1,
    LINK_TOP_PG = 5,
    LINK_NEXT_PG = 6,
    LINK_PREV_PG = 7,
    LINK_TAIL_PGC = 13,
    LINK_RSM = 16,
};

enum SetSystemOperation { SET_STN = 1, SET_NVTMR = 2, SET_GPRMMD = 3, SET_AMXMD = 4, SET_HL_BTN = 6 };

enum SetOperation {
    SET_MOV = 1,
    SET_SWP = 2,
    SET_ADD = 3,
    SET_SUB = 4,
    SET_MUL = 5,
    SET_DIV = 6,
    SET_MOD = 7,
    SET_RND = 8,
    SET_AND = 9,
    SET_OR = 10,
    SET_XOR = 11,
};

// The domain of JumpSS and CallSS: byte 5 bits 7-6.
enum SystemSpaceTarget { SS_FIRST_PLAY = 0, SS_VMGM_MENU = 1, SS_VTSM_MENU = 2, SS_VMGM_PGC = 3 };

const int MENU_FLAG_SET = -1;

uint16_t Word(const unsigned char* cmd, int at) { return static_cast<uint16_t>((cmd[at] << 8) | cmd[at + 1]); }

int CommandGroupOf(const unsigned char* cmd) { return cmd[0] >> 4; }

} // namespace

bool CDVDEmulator::Compare(int op, uint16_t a, uint16_t b) {
    switch (op) {
    case 1: return (a & b) != 0;
    case 2: return a == b;
    case 3: return a != b;
    case 4: return a >= b;
    case 5: return a > b;
    case 6: return a <= b;
    case 7: return a < b;
    default: return false;
    }
}

bool CDVDEmulator::EvaluateCompareBranchOption(const unsigned char* cmd, char* text) {
    if (text != nullptr) {
        GetCompareBranchText(cmd, text, DVD_COMMAND_TEXT_SIZE);
    }
    const int op = (cmd[1] >> 4) & 0x07;
    if (op == 0) {
        return true;
    }
    const bool immediate = (cmd[1] & 0x80) != 0;
    uint16_t left = 0;
    uint16_t right = 0;
    switch (CommandGroupOf(cmd)) {
    case GROUP_SPECIAL:
    case GROUP_LINK:
        left = GetRegisterValue(cmd[3]);
        right = immediate ? Word(cmd, 4) : GetRegisterValue(cmd[5]);
        break;
    case GROUP_JUMP:
    case GROUP_SET_SYSTEM_REGISTER:
    case GROUP_SET_SYSTEM_IMMEDIATE:
        left = GetRegisterValue(cmd[6]);
        right = GetRegisterValue(cmd[7]);
        break;
    case GROUP_SET_REGISTER:
    case GROUP_SET_IMMEDIATE_LINK:
        left = GetRegisterValue(cmd[2]);
        right = immediate ? Word(cmd, 6) : GetRegisterValue(cmd[7]);
        break;
    default: break;
    }
    return Compare(op, left, right);
}

int CDVDEmulator::EmulateInstruction(const unsigned char* cmd, int index, int list, int count) {
    if (index >= count && list != LIST_BUTTON) {
        return EndOfList(list);
    }
    if (cmd == nullptr) {
        return FallThrough(index, list, count);
    }
    int result = RESULT_CONTINUE;
    if (EvaluateCompareBranchOption(cmd, nullptr)) {
        const int low = cmd[0] & 0x0F;
        switch (CommandGroupOf(cmd)) {
        case GROUP_SPECIAL:
            if ((cmd[1] & 0x0F) == SPECIAL_GOTO) {
                state.commandIndex = Word(cmd, 6) - 1;
                result = RESULT_GOTO;
            } else if ((cmd[1] & 0x0F) == SPECIAL_BREAK) {
                state.phase = PHASE_CELLS;
                state.commandIndex = 0;
                result = RESULT_PLAY;
            }
            break;
        case GROUP_LINK_1:
        case GROUP_LINK: result = EvaluateBranchOption(cmd); break;
        case GROUP_JUMP:
            switch (cmd[1] & 0x0F) {
            case JUMP_TT: EvaluateJumpTT(cmd); result = RESULT_NEW_PGC; break;
            case JUMP_VTS_TT: EvaluateJumpVTS_TT(cmd); result = RESULT_NEW_PGC; break;
            case JUMP_VTS_PTT: EvaluateJumpVTS_PTT(cmd); result = RESULT_NEW_PGC; break;
            case JUMP_SS: EvaluateJumpSS(cmd); result = RESULT_NEW_PGC; break;
            case CALL_SS: EvaluateCallSS(cmd); result = RESULT_NEW_PGC; break;
            default: break; // JUMP_EXIT and the rest have no effect
            }
            break;
        case GROUP_SET_SYSTEM_REGISTER:
        case GROUP_SET_SYSTEM_IMMEDIATE:
            EvaluateSetSystem(cmd, low, cmd + 2, CommandGroupOf(cmd) == GROUP_SET_SYSTEM_IMMEDIATE);
            result = EvaluateBranchOption(cmd);
            break;
        case GROUP_SET_REGISTER: SetRegisterOperation(cmd[3], Word(cmd, 4), low, false); break;
        case GROUP_SET_IMMEDIATE_LINK:
            SetRegisterOperation(cmd[3], Word(cmd, 4), low, true);
            result = EvaluateBranchOption(cmd);
            break;
        case GROUP_SET_REGISTER_LINK:
            SetRegisterOperation(cmd[3], Word(cmd, 4), low, false);
            result = EvaluateBranchOption(cmd);
            break;
        default: break;
        }
    }
    if (result != RESULT_CONTINUE) {
        return result;
    }
    return FallThrough(index, list, count);
}

int CDVDEmulator::FallThrough(int index, int list, int count) {
    if (index < count) {
        state.commandIndex += 1;
        return RESULT_CONTINUE;
    }
    switch (list) {
    case LIST_CELL:
        state.phase = PHASE_POST_COMMANDS;
        state.commandIndex = 0;
        return RESULT_CONTINUE;
    case LIST_PRE:
        state.phase = PHASE_CELLS;
        state.commandIndex = 0;
        return RESULT_PLAY;
    default: return RESULT_EXIT;
    }
}

int CDVDEmulator::EndOfList(int list) {
    switch (list) {
    case LIST_PRE:
        state.phase = PHASE_CELLS;
        state.commandIndex = 0;
        return RESULT_PLAY;
    case LIST_CELL:
        state.phase = PHASE_POST_COMMANDS;
        state.commandIndex = 0;
        return RESULT_CONTINUE;
    default: break;
    }
    // The end of the post-commands: a menu PGC, and the first-play PGC,
    // which no title table holds, end the navigation; a title PGC goes on
    // with the next PGC of its header.
    if (state.menuFlag != 0 || state.domain == DOMAIN_FIRST_PLAY) {
        return RESULT_EXIT;
    }
    const CPGCI* pgc = GetCurrentPGC();
    if (pgc == nullptr) {
        return RESULT_EXIT;
    }
    const int next = static_cast<int>(pgc->GetNextPgc());
    state.pgn = 1;
    state.pgcn = next;
    int pgcCount = 0;
    _ATT_SRP title;
    if (vmg.ttSrpt != nullptr && vmg.ttSrpt->GetTitleInformation(state.ttn, &title) == 0) {
        const CVTSI* set = GetTitleSet(title.title_set_nr);
        if (set != nullptr && set->vtsPgcit != nullptr) {
            pgcCount = set->vtsPgcit->pgcCount;
        }
    }
    if (next == 0 || next > pgcCount) {
        return RESULT_EXIT;
    }
    state.phase = PHASE_PRE_COMMANDS;
    state.commandIndex = 0;
    state.cell = 1;
    return RESULT_NEW_PGC;
}

void CDVDEmulator::SetButton(const unsigned char* cmd) {
    if (cmd[6] != 0) {
        state.sprm[8] = static_cast<uint16_t>((cmd[6] & 0xFC) << 8);
    }
}

int CDVDEmulator::EvaluateBranchOption(const unsigned char* cmd) {
    const CPGCI* pgc = GetCurrentPGC();
    switch (cmd[1] & 0x0F) {
    case LINK_SUB_INSTRUCTION: return LinkSubInstruction(cmd);
    case LINK_PGCN:
        state.pgcn = Word(cmd, 6);
        state.phase = PHASE_PRE_COMMANDS;
        state.commandIndex = 0;
        state.pgn = 1;
        state.cell = GetProgramStartCell(GetCurrentPGC(), 1);
        return RESULT_NEW_PGC;
    case LINK_PTTN:
        state.pgn = cmd[7];
        state.vtsTtn = cmd[7];
        state.cell = GetProgramStartCell(pgc, state.pgn);
        state.phase = PHASE_POST_COMMANDS;
        state.commandIndex = 0;
        SetButton(cmd);
        return RESULT_PLAY;
    case LINK_PGN:
        state.pgn = cmd[7];
        state.cell = GetProgramStartCell(pgc, state.pgn);
        state.phase = PHASE_POST_COMMANDS;
        state.commandIndex = 0;
        SetButton(cmd);
        return RESULT_PLAY;
    case LINK_CN:
        state.cell = cmd[7];
        state.pgn = GetProgramOfCell(pgc, state.cell);
        SetButton(cmd);
        state.phase = PHASE_CELLS;
        state.commandIndex = 0;
        return RESULT_PLAY;
    default: return RESULT_CONTINUE;
    }
}

int CDVDEmulator::LinkSubInstruction(const unsigned char* cmd) {
    const CPGCI* pgc = currentPgc;
    switch (cmd[7] & 0x1F) {
    case LINK_NO_LINK: SetButton(cmd); return RESULT_CONTINUE;
    case LINK_RSM: {
        // Back to the title PGC that a CallSS left. The call went to a menu
        // or the first play, so the domain becomes the title domain again:
        // a title PGC looked up in the menu domain would name a menu.
        state.vtsTtn = state.sprm[4];
        state.vts = state.sprm[5];
        state.pgcn = state.sprm[6];
        state.menuFlag = 0;
        state.domain = DOMAIN_TITLE;
        if (state.resumeButton != 0) {
            state.sprm[8] = state.resumeButton;
        }
        // At the cell the call saved (and where in it the player was, when
        // the call knew it); without one, at the first program.
        const CPGCI* title = GetPGC(DOMAIN_TITLE, 0, state.vts, state.pgcn);
        const int cells = title == nullptr ? 0 : title->GetNumberOfCells();
        if (state.resumeCell >= 1 && state.resumeCell <= cells) {
            state.cell = state.resumeCell;
            state.pgn = GetProgramOfCell(title, state.cell);
            m_resumePosition = m_callPosition;
        } else {
            state.pgn = 1;
            state.cell = GetProgramStartCell(title, 1);
        }
        SetButton(cmd);
        return RESULT_RESUME;
    }
    case LINK_TOP_C: SetButton(cmd); return RESULT_PLAY;
    case LINK_TOP_PG:
        SetButton(cmd);
        state.pgn = 1;
        state.cell = GetProgramStartCell(pgc, 1);
        return RESULT_PLAY;
    case LINK_NEXT_PG:
        SetButton(cmd);
        state.pgn += 1;
        state.cell = GetProgramStartCell(pgc, state.pgn);
        return RESULT_PLAY;
    case LINK_PREV_PG:
        SetButton(cmd);
        state.pgn -= 1;
        state.cell = GetProgramStartCell(pgc, state.pgn);
        return RESULT_PLAY;
    case LINK_TAIL_PGC:
        SetButton(cmd);
        state.phase = PHASE_POST_COMMANDS;
        state.commandIndex = 0;
        return RESULT_GOTO;
    default: return RESULT_CONTINUE;
    }
}

bool CDVDEmulator::LookUpPtt(int vts, int t, int k, int* pgcn, int* pgn) const {
    const CVTSI* set = GetTitleSet(vts);
    if (set == nullptr || set->vtsPttSrpt == nullptr) {
        return false;
    }
    const CVTS_PTT_SRPT* table = set->vtsPttSrpt;
    if (t < 1 || t > table->titleCount || k < 1 || k > table->pttCount[t - 1] || table->ptt[t - 1] == nullptr) {
        return false;
    }
    *pgcn = table->ptt[t - 1][k - 1].pgcn;
    *pgn = table->ptt[t - 1][k - 1].pgn;
    return true;
}

void CDVDEmulator::EnterTitle(int vts, int pgcn, int pgn) {
    state.domain = DOMAIN_TITLE;
    state.vts = vts;
    state.pgcn = pgcn;
    state.pgn = pgn;
    state.phase = PHASE_PRE_COMMANDS;
    state.commandIndex = 0;
    state.menuFlag = 0;
    state.cell = GetProgramStartCell(GetPGC(DOMAIN_TITLE, 0, vts, pgcn), pgn);
}

void CDVDEmulator::EvaluateJumpTT(const unsigned char* cmd) {
    const int t = cmd[5];
    int vtsn = 0;
    int vtsTtn = 0;
    _ATT_SRP title;
    if (vmg.ttSrpt != nullptr && vmg.ttSrpt->GetTitleInformation(t, &title) == 0) {
        vtsn = title.title_set_nr;
        vtsTtn = title.vts_ttn;
    }
    int pgcn = 0;
    int pgn = 0;
    LookUpPtt(vtsn, vtsTtn, 1, &pgcn, &pgn);
    EnterTitle(vtsn, pgcn, pgn);
    state.vtsTtn = vtsTtn;
    state.ttn = t;
}

void CDVDEmulator::EvaluateJumpVTS_TT(const unsigned char* cmd) {
    const int t = cmd[5];
    int ttn = 0;
    for (int n = 1; vmg.ttSrpt != nullptr && n <= vmg.ttSrpt->titleCount; ++n) {
        const _ATT_SRP& title = vmg.ttSrpt->titles[n - 1];
        if (title.title_set_nr == state.vts && title.vts_ttn == t) {
            ttn = n;
        }
    }
    int pgcn = 0;
    int pgn = 0;
    LookUpPtt(state.vts, t, 1, &pgcn, &pgn);
    state.ttn = ttn;
    EnterTitle(state.vts, pgcn, pgn);
    state.vtsTtn = t;
}

void CDVDEmulator::EvaluateJumpVTS_PTT(const unsigned char* cmd) {
    const int t = cmd[5] & 0x7F;
    const int k = (cmd[2] & 0x03) * 256 + cmd[3];
    int ttn = 1;
    for (int n = 1; vmg.ttSrpt != nullptr && n <= vmg.ttSrpt->titleCount; ++n) {
        const _ATT_SRP& title = vmg.ttSrpt->titles[n - 1];
        if (title.title_set_nr == state.vts && title.vts_ttn == t) {
            ttn = n;
            break;
        }
    }
    int pgcn = 0;
    int pgn = 0;
    LookUpPtt(state.vts, t, k, &pgcn, &pgn);
    state.ttn = ttn;
    EnterTitle(state.vts, pgcn, pgn);
    state.vtsTtn = t;
}

int CDVDEmulator::FirstMenuPgc(const CVTSM_PGCI_UTI* table, int menuId) const {
    if (table == nullptr || table->unitCount < 1 || table->pgcit[0] == nullptr) {
        return 0;
    }
    const CVTS_PGCITI* unit = table->pgcit[0];
    for (int i = 0; i < unit->pgcCount; ++i) {
        if ((unit->category[i][0] & 0x7F) == menuId) {
            return i + 1;
        }
    }
    return 0;
}

void CDVDEmulator::EvaluateJumpSS(const unsigned char* cmd) {
    const int menuId = cmd[5] & 0x0F;
    switch (cmd[5] >> 6) {
    case SS_FIRST_PLAY: state.domain = DOMAIN_FIRST_PLAY; break;
    case SS_VMGM_MENU: {
        state.domain = DOMAIN_VMGM;
        state.vts = cmd[4];
        const int pgcn = FirstMenuPgc(vmg.vmgmPgciUt, menuId);
        if (pgcn != 0) {
            state.pgcn = pgcn;
        }
        break;
    }
    case SS_VTSM_MENU: {
        int vts = cmd[4];
        if (vts == 0) {
            vts = state.vts;
        }
        if (vts == 0) {
            vts = state.sprm[5];
        }
        if (vts == 0) {
            vts = 1;
        }
        state.domain = DOMAIN_VTSM;
        state.vts = vts;
        const CVTSI* set = GetTitleSet(vts);
        const int pgcn = set == nullptr ? 0 : FirstMenuPgc(set->vtsmPgciUt, menuId);
        if (pgcn != 0) {
            state.pgcn = pgcn;
        }
        break;
    }
    default:
        state.domain = DOMAIN_VMGM;
        state.pgcn = (cmd[2] & 0x7F) * 256 + cmd[3];
        state.vts = 0;
        break;
    }
    state.phase = PHASE_PRE_COMMANDS;
    state.commandIndex = 0;
    state.pgn = 1;
    state.cell = 1;
    state.menuFlag = MENU_FLAG_SET;
}

void CDVDEmulator::EvaluateCallSS(const unsigned char* cmd) {
    // Only a call that leaves a title saves where to resume: a call made in
    // a menu (a menu request there) must not make the menu the place a
    // resume returns to. The resume cell is the command's (byte 4), else the
    // current cell.
    if (state.domain == DOMAIN_TITLE && state.menuFlag == 0) {
        state.sprm[4] = static_cast<uint16_t>(state.vtsTtn);
        state.sprm[5] = static_cast<uint16_t>(state.vts);
        state.sprm[6] = static_cast<uint16_t>(state.pgcn);
        state.sprm[7] = static_cast<uint16_t>(state.pgn);
        const int cell = cmd[4] != 0 ? cmd[4] : state.cell;
        state.resumeCell = static_cast<int16_t>(cell >= 1 && cell <= 0xFF ? cell : 0);
        state.resumeButton = state.sprm[8];
        m_callPosition = -1;
    }
    const int menuId = cmd[5] & 0x0F;
    switch (cmd[5] >> 6) {
    case SS_VMGM_MENU: {
        state.domain = DOMAIN_VMGM;
        state.vts = 0;
        const int pgcn = FirstMenuPgc(vmg.vmgmPgciUt, menuId);
        state.pgcn = pgcn != 0 ? pgcn : 1;
        break;
    }
    case SS_VTSM_MENU: {
        state.domain = DOMAIN_VTSM;
        const CVTSI* set = GetTitleSet(state.vts);
        const int pgcn = set == nullptr ? 0 : FirstMenuPgc(set->vtsmPgciUt, menuId);
        state.pgcn = pgcn != 0 ? pgcn : 1;
        break;
    }
    case SS_VMGM_PGC:
        state.domain = DOMAIN_VMGM;
        state.pgcn = (cmd[2] & 0x7F) * 256 + cmd[3];
        state.vts = 0;
        break;
    default: state.domain = DOMAIN_FIRST_PLAY; break;
    }
    state.cell = 1;
    state.phase = PHASE_PRE_COMMANDS;
    state.commandIndex = 0;
    state.pgn = 1;
    state.menuFlag = MENU_FLAG_SET;
}

void CDVDEmulator::EvaluateSetGPRMMD(const unsigned char* cmd) {
    // The counter mode is not modelled: the register takes the value.
    SetRegisterValue(cmd[5] & 0x0F, Word(cmd, 2));
}

void CDVDEmulator::EvaluateSetSystem(const unsigned char* cmd, int op, const unsigned char* operands, bool immediate) {
    (void)operands;
    switch (op) {
    case SET_STN:
        if ((cmd[3] & 0x80) != 0) {
            state.sprm[1] = immediate ? (cmd[3] & 0x0F) : GetRegisterValue(cmd[3] & 0x0F);
        }
        if ((cmd[4] & 0x80) != 0) {
            state.sprm[2] = immediate ? (cmd[4] & 0x7F) : GetRegisterValue(cmd[4] & 0x7F);
        }
        if ((cmd[5] & 0x80) != 0) {
            state.sprm[3] = immediate ? (cmd[5] & 0x0F) : GetRegisterValue(cmd[5] & 0x0F);
        }
        break;
    case SET_GPRMMD: EvaluateSetGPRMMD(cmd); break;
    case SET_HL_BTN: state.sprm[8] = immediate ? Word(cmd, 4) : GetRegisterValue(cmd[5] & 0x0F); break;
    default: break; // SET_NVTMR, SET_AMXMD and the rest have no effect
    }
}

void CDVDEmulator::SetRegisterOperation(int dst, int src, int op, bool immediate) {
    uint16_t d = GetRegisterValue(dst);
    uint16_t s = immediate ? static_cast<uint16_t>(src) : GetRegisterValue(src);
    switch (op) {
    case SET_MOV: d = s; break;
    case SET_SWP: {
        const uint16_t old = d;
        d = s;
        s = old;
        break;
    }
    case SET_ADD: d = static_cast<uint16_t>(d + s); break;
    case SET_SUB: d = static_cast<uint16_t>(d - s); break;
    // In 32 bits: two 16-bit values promoted to int overflow it.
    case SET_MUL: d = static_cast<uint16_t>(static_cast<uint32_t>(d) * s); break;
    // A division by zero must not trap: it gives the largest value.
    case SET_DIV: d = s == 0 ? 0xFFFF : static_cast<uint16_t>(d / s); break;
    case SET_MOD: d = s == 0 ? 0xFFFF : static_cast<uint16_t>(d % s); break;
    // A random number from 1 to the operand (0 for 0).
    case SET_RND: d = s == 0 ? 0 : static_cast<uint16_t>(1 + std::rand() % s); break;
    case SET_AND: d = static_cast<uint16_t>(d & s); break;
    case SET_OR: d = static_cast<uint16_t>(d | s); break;
    case SET_XOR: d = static_cast<uint16_t>(d ^ s); break;
    default: return;
    }
    SetRegisterValue(dst, d);
    // Only an exchange changes a register source; writing any other back
    // would undo an operation whose destination is the source itself.
    if (op == SET_SWP && !immediate) {
        SetRegisterValue(src, s);
    }
}
