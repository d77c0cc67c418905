// The text disassembly of DVD-Video navigation commands, kept for
// diagnostics: one line a command, with the name tables it prints.
#pragma once

// The room a command's line needs.
static const int DVD_COMMAND_TEXT_SIZE = 256;

extern const char* const NormalRegisters[17];
extern const char* const SysRegisters[28];
extern const char* const CompareOption[8];
extern const char* const LinkSins[17];
extern const char* const LinkOption[9];

// The names of a set operation (1 "Mov" to 11 "Xor"), a set-system
// operation (1 "SetSTN" to 6 "SetHL_BTN"), a register number (0x80 + n for
// SPRM n), a link operation and a comparison operator; "Invalid
// Operation", "Invalid register", "Invalid Link" for what names nothing.
const char* GetSetOption(int op);
const char* GetSetSystemOption(int op);
const char* GetRegister(int n);
const char* GetBranchOption(int op);
const char* GetCompareBranchOption(int op);

// The condition of cmd as "if ( left op right )", "" when it has none,
// into text of size bytes.
void GetCompareBranchText(const unsigned char* cmd, char* text, int size);
// One line of text for the 8-byte command cmd, into text of size bytes.
void DisassembleCommand(const unsigned char* cmd, char* text, int size);
