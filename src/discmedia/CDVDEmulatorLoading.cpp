// Loading a package's information files and index, the current PGC, and
// the menu buttons and still tests read from navigation packs.
#include "discmedia/ByteOrder.h"
#include "discmedia/CDVDEmulator.h"
#include "discmedia/CVideoDVDBaseClass.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/NavigationInfo.h"

#include <cstdio>
#include <cstring>

namespace {

// The provider id with which one authoring tool marks its discs: their
// index is not trusted and their menus are authored at half width.
const char kHalfWidthMenuProvider[29] = "QERA HALF WIDTH MENU AUTHOR ";
const int PROVIDER_ID_OFFSET = 0x40;
const int PROVIDER_ID_SIZE = 28;
const int MENU_RESOLUTION_BYTE = 0x101;

} // namespace

bool CDVDEmulator::SetDVDFilesFromZip(CZIPFile* container) {
    m_container = container;
    CVirtualFileSystem file(container);
    if (!file.OpenFile("AV_TS\\VIDEO_TS.IFO")) {
        return false;
    }
    vmg.LoadFromFile(&file);
    bool halfWidthMenus = false;
    if (vmg.mat != nullptr &&
        std::memcmp(vmg.mat + PROVIDER_ID_OFFSET, kHalfWidthMenuProvider, PROVIDER_ID_SIZE) == 0) {
        halfWidthMenus = true;
        unsigned char& attribute = vmg.mat[MENU_RESOLUTION_BYTE];
        if (((attribute >> 2) & 3) == 2) {
            attribute = static_cast<unsigned char>((attribute & ~0x0C) | (1 << 2));
        }
    }
    for (int n = 1; n < TITLE_SET_SLOTS; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "AV_TS\\VTS_%.2d_0.IFO", n);
        CVirtualFileSystem setFile(container);
        if (!setFile.OpenFile(name)) {
            break;
        }
        CVTSI* set = new CVTSI();
        if (set->LoadFromFile(&setFile)) {
            titleSets[n] = set;
        } else {
            // A damaged title set stays unloaded; the ones after it still count.
            delete set;
        }
    }
    if (!halfWidthMenus) {
        CVirtualFileSystem indexFile(container);
        if (indexFile.OpenFile("AV_TS\\NavInfo.ifn")) {
            NavigationInfo* index = new NavigationInfo();
            if (index->LoadNavigationInfo(&indexFile)) {
                navigationInfo = index;
            } else {
                delete index;
            }
        }
    }
    return true;
}

int CDVDEmulator::GetLastCellToPlayBack(CPGCI* pgc, int cell) {
    const int cells = pgc == nullptr ? 0 : pgc->GetNumberOfCells();
    if (cell > cells) {
        return cell - 1;
    }
    for (int c = cell < 1 ? 1 : cell; c <= cells; ++c) {
        if (pgc->cellPlayback[c - 1].category[3] != 0) {
            return c;
        }
    }
    return cells;
}

int CDVDEmulator::CalculatePlayBackTime(CPGCI* pgc, int first, int last, int still) {
    if (still != 0) {
        m_duration = still * 1000;
        return m_duration;
    }
    const int cells = pgc == nullptr ? 0 : pgc->GetNumberOfCells();
    if (last < 0) {
        last = cells;
    }
    if (first < 1 || first > cells) {
        m_duration = 0;
        return m_duration;
    }
    if (last > cells) {
        last = cells;
    }
    // Of an angle block only the chosen angle's cell plays.
    int64_t frames = 0;
    for (int c = first; c <= last; ++c) {
        if (PlaysCell(pgc, c)) {
            frames += CVideoDVDBaseClass::PGC_PB_TM2FrameCount(&pgc->cellPlayback[c - 1].playback_time);
        }
    }
    const bool pal = last >= first && (pgc->cellPlayback[last - 1].playback_time.frame_u >> 6) == 1;
    m_duration = static_cast<int>(pal ? frames * 40 : (frames / 3) * 100);
    return m_duration;
}

bool CDVDEmulator::ReadPack(const char* file, uint32_t sector, unsigned char* pack) {
    CVirtualFileSystem packs(m_container);
    if (m_container == nullptr || !packs.OpenFile(file)) {
        return false;
    }
    packs.Seek(static_cast<int64_t>(sector) * DVDButtons::PACK_SIZE);
    return packs.ReadBytes(pack, DVDButtons::PACK_SIZE) == DVDButtons::PACK_SIZE && DVDButtons::HasPciHeader(pack);
}

bool CDVDEmulator::IsMenuStill(CPGCI* pgc, const char* file, int cell) {
    if (pgc == nullptr || cell < 1 || cell > pgc->GetNumberOfCells()) {
        return false;
    }
    unsigned char pack[DVDButtons::PACK_SIZE];
    if (!ReadPack(file, pgc->cellPlayback[cell - 1].last_vobu_start_sector, pack)) {
        return false;
    }
    const int still = DVDButtons::StillTimeOf(pack);
    if (still < 0) {
        return false;
    }
    if (cellStillTime == 0) {
        cellStillTime = static_cast<uint8_t>(still);
    }
    return true;
}

bool CDVDEmulator::IsMenuStillNew(CPGCI* pgc, int vts, int menu, int cell) {
    if (navigationInfo == nullptr || pgc == nullptr || cell < 1 || cell > pgc->GetNumberOfCells()) {
        return false;
    }
    unsigned char pack[DVDButtons::PACK_SIZE];
    if (navigationInfo->GetNavPackLBA(vts, menu != 0, static_cast<int>(pgc->cellPlayback[cell - 1].last_vobu_start_sector),
                               pack) < 0) {
        return false;
    }
    const int still = DVDButtons::StillTimeOf(pack);
    if (still < 0) {
        return false;
    }
    if (cellStillTime == 0) {
        cellStillTime = static_cast<uint8_t>(still);
    }
    return true;
}

int CDVDEmulator::DumpBtnsNew(CPGCI* pgc, int vts, int menu, int cell, int still) {
    if (navigationInfo == nullptr || pgc == nullptr || cell < 1 || cell > pgc->GetNumberOfCells()) {
        return 0;
    }
    const int last = still == 0 ? GetLastCellToPlayBack(pgc, cell) : cell;
    int result = 0;
    unsigned char pack[DVDButtons::PACK_SIZE];
    for (int c = cell; c <= last; ++c) {
        const _C_PBI& playback = pgc->cellPlayback[c - 1];
        int record = navigationInfo->GetNavPackLBA(vts, menu != 0, static_cast<int>(playback.first_sector), pack);
        if (record < 0) {
            return 0;
        }
        while (navigationInfo->GetNavPackIndex(vts, menu != 0, record, pack) >= 0) {
            const uint32_t own = DVDButtons::OwnSector(pack);
            if (own > playback.last_vobu_start_sector) {
                break;
            }
            if (DVDButtons::ButtonCount(pack) >= result) {
                result = DVDButtons::DecodeButtons(pack, buttons, buttonCommands);
                int real = 0;
                for (int k = 0; k < result; ++k) {
                    const _DVDLOGBTN& b = buttons[k];
                    real += (b.xStart | b.yStart | b.xEnd | b.yEnd) != 0 ? 1 : 0;
                }
                std::printf("Found %d real btns\n", real);
            }
            if (own == playback.last_vobu_start_sector) {
                break;
            }
            ++record;
        }
    }
    return result;
}

int CDVDEmulator::DumpBtns(CPGCI* pgc, const char* file, int cell) {
    if (pgc == nullptr || cell < 1 || cell > pgc->GetNumberOfCells()) {
        return 0;
    }
    CVirtualFileSystem packs(m_container);
    if (m_container == nullptr || !packs.OpenFile(file)) {
        return 0;
    }
    const int last = cellStillTime == ENDLESS_STILL ? cell : GetLastCellToPlayBack(pgc, cell);
    const uint32_t end = pgc->cellPlayback[last - 1].last_vobu_start_sector;
    unsigned char pack[DVDButtons::PACK_SIZE];
    auto read = [&](uint32_t sector) {
        if (sector > end) {
            return false;
        }
        packs.Seek(static_cast<int64_t>(sector) * DVDButtons::PACK_SIZE);
        return packs.ReadBytes(pack, DVDButtons::PACK_SIZE) == DVDButtons::PACK_SIZE &&
               DVDButtons::HasPciHeader(pack);
    };
    for (int c = cell; c <= last; ++c) {
        if (read(pgc->cellPlayback[c - 1].first_sector) && DVDButtons::ButtonCount(pack) != 0) {
            return DVDButtons::DecodeButtons(pack, buttons, buttonCommands);
        }
    }
    uint32_t sector = pgc->cellPlayback[cell - 1].first_sector;
    for (int walked = 0; walked < 10; ++walked) {
        if (!read(sector)) {
            break;
        }
        if (DVDButtons::ButtonCount(pack) != 0) {
            return DVDButtons::DecodeButtons(pack, buttons, buttonCommands);
        }
        const uint16_t next = ReadBE16(pack + DVDButtons::NEXT_VOBU);
        if (next == 0xFFFF || next == 0) {
            break;
        }
        sector += next;
    }
    return 0;
}
