/*
 * Reads menu buttons and still times straight from fixed offsets of a navigation pack.
 * DecodeButtons picks the displayed group, limits the count and hands each table entry to
 * copyDVDButton, which fills a record and a command. None of the decoders calls HasPciHeader, and
 * a whole pack must be readable.
 */
#include "discmedia/DVDButtons.h"

#include "discmedia/ByteOrder.h"

#include <cstring>

namespace DVDButtons {

bool HasPciHeader(const unsigned char* pack) {
    static const unsigned char header[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
    return std::memcmp(pack + PCI_HEADER, header, sizeof(header)) == 0;
}

int ButtonCount(const unsigned char* pack) { return pack[BUTTON_COUNT]; }

uint32_t OwnSector(const unsigned char* pack) { return ReadBE32(pack + NAV_PACK_SECTOR); }

int FirstButtonEntry(const unsigned char* pack) {
    if (ReadBE16(pack + BUTTON_MODE) == 0) {
        return 0;
    }
    const int groups = (pack[BUTTON_MODE] >> 4) & 3;
    // The low bit of a group's display type marks it as the group for wide
    // display, which is the one the player shows.
    const bool secondWide = (pack[BUTTON_MODE + 1] & 0x10) != 0;
    const bool thirdWide = (pack[BUTTON_MODE + 1] & 0x01) != 0;
    if (secondWide && groups >= 2) {
        // Groups share the 36 entries evenly: the second starts at entry 18 of two groups, or at
        // 12 of three.
        return MAX_BUTTONS / groups;
    }
    if (groups == 3 && thirdWide) {
        return 24;
    }
    return 0;
}

int DecodeButtons(const unsigned char* pack, _DVDLOGBTN* records, _C_CMD* commands) {
    const int first = FirstButtonEntry(pack);
    int count = ButtonCount(pack);
    // Stops at the end of the table: a group that starts at entry 24 has at most 12 buttons.
    if (count > MAX_BUTTONS - first) {
        count = MAX_BUTTONS - first;
    }
    if (count > MAX_BUTTON_RECORDS) {
        count = MAX_BUTTON_RECORDS;
    }
    const pci_t* pci = reinterpret_cast<const pci_t*>(pack);
    for (int k = 0; k < count; ++k) {
        const btni_t* entry = reinterpret_cast<const btni_t*>(pack + BUTTON_TABLE + (first + k) * BUTTON_ENTRY_SIZE);
        copyDVDButton(entry, pci, &commands[k], &records[k]);
    }
    return count;
}

int StillTimeOf(const unsigned char* pack) {
    if (ReadBE16(pack + STILL_MARKER) != 1) {
        return -1;
    }
    const int seconds = pack[STILL_TIME] * 60 + pack[STILL_TIME + 1];
    // Capped at 254: 4 minutes 30 seconds make 270 and return 254.
    return seconds > 254 ? 254 : seconds;
}

} // namespace DVDButtons

void copyDVDButton(const btni_t* button, const pci_t* pci, _C_CMD* command, _DVDLOGBTN* record) {
    const unsigned char* b = button->bytes;
    std::memcpy(command->bytes, b + 10, sizeof(command->bytes));
    // Coordinates are 10 bits wide and split across bytes: b[0] = 0x45 and b[1] = 0x10 give 5 * 16
    // + 1 = 81, while the top bits of b[0] select colour 1.
    record->xStart = (b[0] & 0x3F) * 16 + (b[1] >> 4);
    record->yStart = (b[3] & 0x3F) * 16 + (b[4] >> 4);
    record->xEnd = (b[1] & 0x03) * 256 + b[2];
    record->yEnd = (b[4] & 0x03) * 256 + b[5];
    const int colour = b[0] >> 6;
    // Colour numbers 0 and 1 both take the first set; 3 takes the last, which ends just before the
    // button table.
    const unsigned char* set = pci->pack + DVDButtons::BUTTON_COLOURS + 8 * (colour == 0 ? 0 : colour - 1);
    record->selectionColour = ReadBE32(set);
    // An auto-action button is activated on selection: its action colour is
    // never shown apart from the selection colour.
    record->actionColour = (b[3] & 0xC0) == 0 ? ReadBE32(set + 4) : record->selectionColour;
    record->up = b[6] & 0x3F;
    record->down = b[7] & 0x3F;
    record->left = b[8] & 0x3F;
    record->right = b[9] & 0x3F;
}
