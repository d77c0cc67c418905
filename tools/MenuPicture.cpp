#include "MenuPicture.h"

#include "PngFile.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CDVDEmulator.h"
#include "discmedia/CSubpictureDecoder.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int SECTOR = DVDButtons::PACK_SIZE;
const int PRIVATE_STREAM_1 = 0xBD;
// A menu draws its buttons with subpicture stream 0.
const int MENU_SUBPICTURE = 0x20;

// Appends the menu subpicture's payload of one pack to unit; true once the
// unit is complete (the size in its header has arrived).
bool CollectFromPack(const unsigned char* pack, std::vector<unsigned char>& unit) {
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) {
        return false;
    }
    int pos = 14 + (pack[13] & 7);
    while (pos + 9 <= SECTOR && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
        const int end = pos + 6 + ReadBE16(pack + pos + 4);
        if (end > SECTOR) {
            return false;
        }
        const int payload = pos + 9 + pack[pos + 8];
        if (pack[pos + 3] == PRIVATE_STREAM_1 && payload < end && pack[payload] == MENU_SUBPICTURE) {
            unit.insert(unit.end(), pack + payload + 1, pack + end);
            const size_t size = unit.size() >= 2 ? ReadBE16(unit.data()) : 0;
            if (size > 0 && unit.size() >= size) {
                unit.resize(size);
                return true;
            }
            if (unit.size() >= static_cast<size_t>(CSubpictureDecoder::UNIT_CAPACITY)) {
                unit.clear();
            }
        }
        pos = end;
    }
    return false;
}

// The first complete menu subpicture unit in the sectors of cells first to
// last of pgc; empty when there is none.
std::vector<unsigned char> FirstUnit(CZIPFile* container, const char* file, const CPGCI* pgc, int first, int last) {
    std::vector<unsigned char> unit;
    CVirtualFileSystem packs(container);
    if (!packs.OpenFile(file)) {
        return unit;
    }
    unsigned char pack[SECTOR];
    for (int c = first; c <= last; ++c) {
        const _C_PBI& cell = pgc->cellPlayback[c - 1];
        packs.Seek(static_cast<int64_t>(cell.first_sector) * SECTOR);
        for (uint32_t sector = cell.first_sector; sector <= cell.last_sector; ++sector) {
            if (packs.ReadBytes(pack, SECTOR) != SECTOR) {
                break;
            }
            if (CollectFromPack(pack, unit)) {
                return unit;
            }
        }
    }
    unit.clear();
    return unit;
}

} // namespace

bool WriteMenuPicture(CDVDEmulator& emulator, CZIPFile* container, const char* folder, int buttons, const char* path,
                      int* button, std::string* error) {
    const _DVD_NAV_STATE& s = emulator.state;
    CPGCI* pgc = emulator.GetCurrentPGC();
    const bool menu = s.menuFlag != 0 || emulator.cellStillTime == CDVDEmulator::ENDLESS_STILL;
    if (pgc == nullptr || !menu || buttons <= 0 || s.cell < 1 || s.cell > pgc->GetNumberOfCells()) {
        *error = "no menu shown";
        return false;
    }
    // The packs of the piece the navigation shows, as it reads its buttons.
    char file[64];
    if (s.vts == 0) {
        std::snprintf(file, sizeof(file), "%s\\VIDEO_TS.XVO", folder);
    } else {
        std::snprintf(file, sizeof(file), "%s\\VTS_%.2d_%d.XVO", folder, s.vts, s.menuFlag != 0 ? 0 : 1);
    }
    const int last = emulator.cellStillTime != 0 ? s.cell : emulator.GetLastCellToPlayBack(pgc, s.cell);
    const std::vector<unsigned char> unit = FirstUnit(container, file, pgc, s.cell, last);
    if (unit.empty()) {
        *error = "the menu cell has no subpicture unit";
        return false;
    }
    std::unique_ptr<CSubpictureDecoder> decoder(
        new CSubpictureDecoder(unit.data(), static_cast<int>(unit.size()), emulator.IsPAL(), 0));
    if (decoder == nullptr) {
        *error = "out of memory";
        return false;
    }
    unsigned char palette[64];
    emulator.GetPalette(palette);
    decoder->SetPalette(palette);
    // The control sequences up to the one that shows the picture.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    while (!decoder->IsVisible() && decoder->GetNextEventTimestamp() >= 0) {
        decoder->ProceedToNextSubpic(&pixels, &width, &height);
    }
    const int count = buttons < DVDButtons::MAX_BUTTON_RECORDS ? buttons : DVDButtons::MAX_BUTTON_RECORDS;
    int selected = emulator.GetCurrentButton();
    if (selected < 1 || selected > count) {
        selected = 1;
    }
    // The selection colour entry: per pixel value (background, pattern,
    // emphasis 1, emphasis 2) a colour in its high half, a contrast in its
    // low half.
    const _DVDLOGBTN& b = emulator.buttons[selected - 1];
    int colours[4];
    int contrasts[4];
    for (int v = 0; v < 4; ++v) {
        colours[v] = static_cast<int>((b.selectionColour >> (16 + 4 * v)) & 0x0F);
        contrasts[v] = static_cast<int>((b.selectionColour >> (4 * v)) & 0x0F);
    }
    decoder->SetHighlightColors(colours, contrasts);
    decoder->SetButtonArea(b.xStart, b.yStart, b.xEnd, b.yEnd);
    if (!WritePngFile(path, decoder->GetFrame(), CSubpictureDecoder::WIDTH, decoder->GetHeight(),
                      CSubpictureDecoder::WIDTH * 4, error)) {
        return false;
    }
    *button = selected;
    return true;
}
