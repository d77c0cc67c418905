// The menu buttons of a navigation pack's PCI: which entries of the button
// table belong to the displayed group, and each button's rectangle,
// colours, neighbours and command. Offsets are those of the whole 2048-byte
// pack.
#pragma once

#include <cstdint>

// One decoded button: its rectangle in pixels of the menu picture, its
// colours (entries of the pack's button colour table, big-endian) and the
// 1-based numbers of its neighbours (0 = none).
struct _DVDLOGBTN {
    int32_t xStart;
    int32_t yStart;
    int32_t xEnd;
    int32_t yEnd;
    unsigned char unused[4];
    uint32_t selectionColour;
    uint32_t actionColour;
    unsigned char up;
    unsigned char down;
    unsigned char left;
    unsigned char right;
};
static_assert(sizeof(_DVDLOGBTN) == 32, "a button record is 32 bytes");

// The 8 bytes of a navigation command.
struct _C_CMD {
    unsigned char bytes[8];
};

// One 18-byte entry of the button table, and a whole navigation pack.
struct btni_t {
    unsigned char bytes[18];
};
struct pci_t {
    unsigned char pack[2048];
};

namespace DVDButtons {

enum PackOffset {
    PCI_HEADER = 38,       // 00 00 01 BF 03 D4
    NAV_PACK_SECTOR = 45,  // the pack's own sector, big-endian u32
    BUTTON_MODE = 155,     // BTN_MD, big-endian u16
    BUTTON_COUNT = 158,    // BTN_NS
    BUTTON_COLOURS = 163,  // three sets of selection and action colour
    BUTTON_TABLE = 187,    // 36 entries of 18 bytes
    STILL_TIME = 1060,     // minutes and seconds of a menu still
    NEXT_VOBU = 1347,      // forward distance to the next VOBU, big-endian u16
    STILL_MARKER = 1351,   // big-endian u16, 1 for a still VOBU
};

const int PACK_SIZE = 2048;
const int MAX_BUTTONS = 36;
const int BUTTON_ENTRY_SIZE = 18;
// The records a menu keeps; a group of more buttons keeps its first ones.
const int MAX_BUTTON_RECORDS = 30;

bool HasPciHeader(const unsigned char* pack);
int ButtonCount(const unsigned char* pack);
uint32_t OwnSector(const unsigned char* pack);
// The first entry of the displayed button group.
int FirstButtonEntry(const unsigned char* pack);
// Decodes the pack's BTN_NS buttons into records (at most
// MAX_BUTTON_RECORDS) and commands (at most MAX_BUTTONS); BTN_NS, of which
// the entries past the button table are not decoded.
int DecodeButtons(const unsigned char* pack, _DVDLOGBTN* records, _C_CMD* commands);
// The still time that a still VOBU's pack gives (seconds, at most 254), or
// -1 when the pack is not marked as a still.
int StillTimeOf(const unsigned char* pack);

} // namespace DVDButtons

// Decodes one button entry of pci into its command and record.
void copyDVDButton(const btni_t* button, const pci_t* pci, _C_CMD* command, _DVDLOGBTN* record);
