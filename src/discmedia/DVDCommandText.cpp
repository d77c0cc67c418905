/*
 * Turns an 8-byte navigation command into one line of text. DisassembleCommand writes the
 * condition first, then the operation chosen by the top four bits of byte 0, and for some groups a
 * link at the end. The pieces pass through Line, which puts in the spaces and keeps to the buffer
 * size. Names come from fixed tables behind range-checked lookups, so an undefined code prints an
 * "Invalid" text. The members of the two classes at the end only forward to these shared
 * functions.
 */
#include "discmedia/DVDCommandText.h"

#include "discmedia/CDVDEmulator.h"
#include "discmedia/CVideoDVDBaseClass.h"

#include <cstdio>
#include <cstring>

const char* const NormalRegisters[17] = {
    "GPRM0", "GPRM1", "GPRM2",  "GPRM3",  "GPRM4",  "GPRM5",  "GPRM6",  "GPRM7",  "GPRM8",
    "GPRM9", "GPRM10", "GPRM11", "GPRM12", "GPRM13", "GPRM14", "GPRM15", "GPRM16",
};

const char* const SysRegisters[28] = {
    "SPRM0 (M_LCD)",        "SPRM1(ASTN)",         "SPRM2(SPTN)",
    "SPRM3(AGLN)",          "SPRM4 (TTN)",         "SPRM5 (VTS_TTN)",
    "SPRM6 (TT_PGCN)",      "SPRM7 (PTTN)",        "SPRM8 (HL_BTNN)",
    "SPRM9 (NV_TMR)",       "SPRM10 (NV_TMR_PGC)", "SPRM11 (P_AMXMD)",
    "SPRM12 (CTY_CD)",      "SPRM13 (PTL_LVL)",    "SPRM14 (P_CFG VID)",
    "SPRM15 (P_CFG AUD)",   "SPRM16 (INI_LCD)",    "SPRM17 (INI_LCD_EXT)",
    "SPRM18 (INI_LCD SPST)", "SPRM19 (INI_LCD_EXT SPTS)", "SPRM20 (P_RCD)",
    "SPRM21 ",              "SPRM22 ",             "SPRM23 ",
    "SPRM24 ",              "SPRM25 ",             "SPRM26 ",
    "SPRM27 ",
};

// Indexed by the three compare bits. Entry 0 also serves as the answer for numbers out of range.
const char* const CompareOption[8] = {"Illegal Compare", "BC", "EQ", "!=", "GE", "GT", "LE", "LT"};

// Indexed by the low five bits of byte 7. The gaps are filled with a text so that the number can
// index directly.
const char* const LinkSins[17] = {
    "LinkNoLink",  "LinkTopC",    "LinkNextC",   "LinkPrevC",   "Invalid Link", "LinkTopPG",
    "LinkNextPG",  "LinkPrevPG",  "Invalid Link", "LinkTopPGC", "LinkNextPGC", "LinkPrevPGC",
    "LinkGoUpPGC", "LinkTailPGC", "Invalid Link", "Invalid Link", "RSM",
};

const char* const LinkOption[9] = {"Invalid Link", "LinkSIns", "Invalid Link", "Invalid Link", "LinkPGCN",
                                   "LinkPTTN",     "LinkPGN",  "LinkCN",       "Invalid Link"};

namespace {

const char* const INVALID_OPERATION = "Invalid Operation";
const char* const INVALID_REGISTER = "Invalid register";
const char* const INVALID_LINK = "Invalid Link";

const char* const SetOptions[11] = {"Mov", "Swp", "Add", "Sub", "Mul", "Div", "Mod", "Rnd", "And", "Or", "Xor"};
// Operation 5 has no name, but its slot must stay so that operation 6 still finds SetHL_BTN at
// index 5.
const char* const SetSystemOptions[6] = {"SetSTN", "SetNVTMR", "SetGPRMMD", "SetAMXMD", INVALID_OPERATION, "SetHL_BTN"};

// Two bytes, the high one first: 0x01 and 0x02 give 258.
int Word(const unsigned char* cmd, int at) { return (cmd[at] << 8) | cmd[at + 1]; }

// A line assembled from pieces separated by one space, bounded by size.
class Line {
public:
    Line(char* text, int size) : m_text(text), m_size(size) {
        // Starts the line empty, as Add measures the text already there with strlen. A size of 0
        // or less leaves the buffer untouched.
        if (m_size > 0) {
            m_text[0] = '\0';
        }
    }

    void Add(const char* piece) {
        // Skipping empty pieces prevents a stray space, for example when a command has no
        // condition.
        if (piece == nullptr || piece[0] == '\0' || m_size <= 0) {
            return;
        }
        const size_t used = std::strlen(m_text);
        // The text in use is always shorter than m_size, so at least the terminator still fits; a
        // piece that is too long is cut. A space goes in front of every piece but the first.
        std::snprintf(m_text + used, static_cast<size_t>(m_size) - used, "%s%s", used == 0 ? "" : " ", piece);
    }

    template <typename... Args>
    void Format(const char* format, Args... args) {
        // The piece is formatted apart from the line, so that Add alone decides on the separator
        // and the remaining room.
        char piece[DVD_COMMAND_TEXT_SIZE];
        std::snprintf(piece, sizeof(piece), format, args...);
        Add(piece);
    }

private:
    char* m_text;
    int m_size;
};

// An immediate 16-bit operand as the disassembly prints it.
void Immediate(const unsigned char* cmd, int at, char* out, size_t size) {
    // Both bytes are printed with two lower-case digits: 0x01 and 0xF4 become 0x01f4.
    std::snprintf(out, size, "0x%.2x%.2x", cmd[at], cmd[at + 1]);
}

// Adds the link that the low four bits of byte 1 select. Value 0 adds nothing, so callers can call
// it for commands that carry no link.
void AddLink(Line& line, const unsigned char* cmd) {
    const int op = cmd[1] & 0x0F;
    switch (op) {
    case 0: break; // no link
    // The upper three bits of byte 7 are masked off, and values from 17 to 31 lie past the table.
    case 1: line.Add((cmd[7] & 0x1F) <= 16 ? LinkSins[cmd[7] & 0x1F] : INVALID_LINK); break;
    // A PGC number takes both bytes 6 and 7; the part, program and cell numbers below take byte 7
    // alone.
    case 4: line.Format("%s %d", LinkOption[op], Word(cmd, 6)); break;
    case 5:
    case 6:
    case 7: line.Format("%s %d", LinkOption[op], cmd[7]); break;
    default: line.Add(INVALID_LINK); break;
    }
}

// The domain of JumpSS and CallSS (byte 5 bits 7-6) that names a title
// set's menu.
const int SS_VTSM_MENU = 2;

// The kind of menu of a menu id, as the authoring tools name it; its number
// when it names none.
void MenuKind(int menuId, char* out, size_t size) {
    static const char* const kinds[8] = {nullptr, nullptr, "title", "root", "subtitle", "audio", "angle", "ptt"};
    // Kinds 0 and 1 have no name and, like numbers past the table, are printed as digits.
    if (menuId >= 0 && menuId < 8 && kinds[menuId] != nullptr) {
        std::snprintf(out, size, "%s", kinds[menuId]);
    } else {
        std::snprintf(out, size, "%d", menuId);
    }
}

void AddJump(Line& line, const unsigned char* cmd) {
    // Byte 5 is split for the JumpSS and CallSS forms: 0x83 is domain 2 with menu 3, so with byte
    // 4 at 1 the line reads "JumpSS VTSM VTS = 1 Menu = root".
    const int domain = cmd[5] >> 6;
    const int menuId = cmd[5] & 0x0F;
    // Seven high bits and eight low ones, so at most 32767.
    const int pgcn = (cmd[2] & 0x7F) * 256 + cmd[3];
    char kind[16];
    MenuKind(menuId, kind, sizeof(kind));
    switch (cmd[1] & 0x0F) {
    case 1: line.Add("exit"); break;
    case 2: line.Format("JumpTT %d", cmd[5]); break;
    case 3: line.Format("JumpVTS_TT %d", cmd[5]); break;
    // The part number has ten bits, two of them in byte 2, and so reaches 1023.
    case 5: line.Format("JumpVTS_PTT TTN = %d PTT = %d ", cmd[5] & 0x7F, (cmd[2] & 0x03) * 256 + cmd[3]); break;
    case 6:
        // A title set's menu is named by its title set (byte 4) and kind;
        // bytes 2-3 hold no PGC number then.
        if (domain == SS_VTSM_MENU) {
            line.Format("JumpSS VTSM VTS = %d Menu = %s ", cmd[4], kind);
        } else {
            line.Format("JumpSS PGCN = %d Domain = %d MenuId = %d ", pgcn, domain, menuId);
        }
        break;
    case 8:
        // A call goes to a menu of the current title set; byte 4 is the
        // resume cell.
        if (domain == SS_VTSM_MENU) {
            line.Format("CallSS VTSM Menu = %s CN = %d ", kind, cmd[4]);
        } else {
            line.Format("CallSS PGCN = %d CN = %d Domain = %d MenuId = %d ", pgcn, cmd[4], domain, menuId);
        }
        break;
    default: line.Add(INVALID_OPERATION); break;
    }
}

// Adds a system-register operation. The immediate flag comes from the command group and chooses
// whether most operands print as a number or as a register name.
void AddSetSystem(Line& line, const unsigned char* cmd, bool immediate) {
    const int op = cmd[0] & 0x0F;
    char value[32];
    switch (op) {
    case 1: {
        line.Add(GetSetSystemOption(op));
        const char* const names[3] = {"ASTN =", "SPSTN =", "AGLN ="};
        const int masks[3] = {0x0F, 0x7F, 0x0F};
        for (int i = 0; i < 3; ++i) {
            const unsigned char operand = cmd[3 + i];
            // Bit 7 tells whether this stream is set at all. With immediate operands, 0x81 in byte
            // 3 prints "ASTN = 1", while 0x01 prints nothing.
            if ((operand & 0x80) == 0) {
                continue;
            }
            line.Add(names[i]);
            if (immediate) {
                line.Format("%d", operand & masks[i]);
            } else {
                line.Add(GetRegister(operand & masks[i]));
            }
        }
        break;
    }
    case 2:
        line.Add(GetSetSystemOption(op));
        if (immediate) {
            Immediate(cmd, 2, value, sizeof(value));
            line.Add(value);
        } else {
            line.Add(GetRegister(cmd[3] & 0x0F));
        }
        // The program chain number is printed as a number in both forms; only the timer value can
        // come from a register.
        line.Format("PGCN = %d", Word(cmd, 4));
        break;
    case 3:
        Immediate(cmd, 2, value, sizeof(value));
        line.Add(GetSetSystemOption(op));
        line.Add(GetRegister(cmd[5] & 0x0F));
        line.Add("=");
        line.Add(value);
        break;
    case 4:
    case 6:
        line.Add(GetSetSystemOption(op));
        if (immediate) {
            Immediate(cmd, 4, value, sizeof(value));
            line.Add(value);
        } else {
            line.Add(GetRegister(cmd[5] & 0x0F));
        }
        break;
    default: line.Add(INVALID_OPERATION); break;
    }
}

} // namespace

// Operations count from 1 and the table from 0, so 1 gives "Mov" and 0 is invalid.
const char* GetSetOption(int op) { return op >= 1 && op <= 11 ? SetOptions[op - 1] : INVALID_OPERATION; }

const char* GetSetSystemOption(int op) { return op >= 1 && op <= 6 ? SetSystemOptions[op - 1] : INVALID_OPERATION; }

const char* GetRegister(int n) {
    // Tested first, so a number from 0 to 16 always names a general register.
    if (n >= 0 && n <= 16) {
        return NormalRegisters[n];
    }
    if (n >= CDVDEmulator::SPRM_BASE && n < CDVDEmulator::SPRM_BASE + 28) {
        // Indexed by the distance from SPRM_BASE: a distance of 8 gives "SPRM8 (HL_BTNN)".
        return SysRegisters[n - CDVDEmulator::SPRM_BASE];
    }
    return INVALID_REGISTER;
}

const char* GetBranchOption(int op) { return op >= 0 && op <= 8 ? LinkOption[op] : INVALID_LINK; }

const char* GetCompareBranchOption(int op) { return op >= 0 && op <= 7 ? CompareOption[op] : CompareOption[0]; }

// Writes the condition of a command as "if ( left compare right )", or an empty string when the
// compare bits are 0. The group in byte 0 decides which bytes hold the operands.
void GetCompareBranchText(const unsigned char* cmd, char* text, int size) {
    Line line(text, size);
    const int op = (cmd[1] >> 4) & 0x07;
    if (op == 0) {
        return;
    }
    // Bit 7 of byte 1 makes the right side a 16-bit constant in the groups that test it below.
    // With byte 0 at 0, byte 1 at 0xA1, byte 3 at 1 and bytes 4 to 7 at 00 05 00 0A, the full line
    // is "if ( GPRM1 EQ 0x0005 ) Goto 10".
    const bool immediate = (cmd[1] & 0x80) != 0;
    char left[32] = "0x0000";
    char right[32] = "0x0000";
    switch (cmd[0] >> 4) {
    case 0x0:
    case 0x2:
        std::snprintf(left, sizeof(left), "%s", GetRegister(cmd[3]));
        if (immediate) {
            Immediate(cmd, 4, right, sizeof(right));
        } else {
            std::snprintf(right, sizeof(right), "%s", GetRegister(cmd[5]));
        }
        break;
    case 0x3:
    case 0x4:
    case 0x5:
        // These groups compare two registers, from bytes 6 and 7, and ignore the immediate bit.
        std::snprintf(left, sizeof(left), "%s", GetRegister(cmd[6]));
        std::snprintf(right, sizeof(right), "%s", GetRegister(cmd[7]));
        break;
    case 0x6:
    case 0x7:
        // The left register moves to byte 2 here, as bytes 3 to 5 hold the target and source of
        // the Set.
        std::snprintf(left, sizeof(left), "%s", GetRegister(cmd[2]));
        if (immediate) {
            Immediate(cmd, 6, right, sizeof(right));
        } else {
            std::snprintf(right, sizeof(right), "%s", GetRegister(cmd[7]));
        }
        break;
    default: break;
    }
    line.Format("if ( %s %s %s )", left, GetCompareBranchOption(op), right);
}

void DisassembleCommand(const unsigned char* cmd, char* text, int size) {
    Line line(text, size);
    char condition[DVD_COMMAND_TEXT_SIZE];
    GetCompareBranchText(cmd, condition, sizeof(condition));
    // Must come before the operation, since Line only appends.
    line.Add(condition);
    const int group = cmd[0] >> 4;
    switch (group) {
    case 0x0:
        switch (cmd[1] & 0x0F) {
        case 0: line.Add("NOP"); break;
        case 1: line.Format("Goto %d", Word(cmd, 6)); break;
        case 2: line.Add("Break"); break;
        case 3: line.Add("SetTmpPTL"); break;
        default: line.Add(INVALID_OPERATION); break;
        }
        break;
    case 0x1:
    case 0x2: AddLink(line, cmd); break;
    case 0x3: AddJump(line, cmd); break;
    case 0x4:
    case 0x5:
        // Groups 4 and 5 have the same layout and differ only in register or immediate operands.
        AddSetSystem(line, cmd, group == 0x5);
        AddLink(line, cmd);
        break;
    case 0x6:
    case 0x7:
    case 0x8: {
        char source[32];
        if (group == 0x7) {
            Immediate(cmd, 4, source, sizeof(source));
        } else {
            std::snprintf(source, sizeof(source), "%s", GetRegister(Word(cmd, 4)));
        }
        // Bytes 71 00 00 02 00 05 00 00 print "Set GPRM2 Mov 0x0005": no condition, operation 1,
        // and no link to follow.
        line.Format("Set %s %s %s", GetRegister(cmd[3]), GetSetOption(cmd[0] & 0x0F), source);
        // Group 6 prints no link; the other two add one when the low four bits of byte 1 are not
        // 0.
        if (group != 0x6) {
            AddLink(line, cmd);
        }
        break;
    }
    default: line.Add(INVALID_OPERATION); break;
    }
}

void CVideoDVDBaseClass::DisassembleInstruction(const unsigned char* cmd, char* text) {
    // The size is assumed, not passed in, so a smaller buffer could be overrun.
    DisassembleCommand(cmd, text, DVD_COMMAND_TEXT_SIZE);
}

void CDVDEmulator::DisassembleInstruction(const unsigned char* cmd, char* text) {
    DisassembleCommand(cmd, text, DVD_COMMAND_TEXT_SIZE);
}

// The leading :: picks the global function; without it, each of these members would call itself
// without end.
const char* CDVDEmulator::GetSetOption(int op) { return ::GetSetOption(op); }
const char* CDVDEmulator::GetSetSystemOption(int op) { return ::GetSetSystemOption(op); }
const char* CDVDEmulator::GetRegister(int n) { return ::GetRegister(n); }
const char* CDVDEmulator::GetBranchOption(int op) { return ::GetBranchOption(op); }
const char* CDVDEmulator::GetCompareBranchOption(int op) { return ::GetCompareBranchOption(op); }
