/*
 * Splits an information file image into its MAT and separately owned tables, and lays them out
 * again as a new image. Set copies the first sector, works out from the MAT's sector pointers how
 * far each table reaches, and hands each table its own slice. GetSize and Get walk the same tables
 * through GetTable, so the index order there has to match the pointer order in the MAT. A null mat
 * means nothing is parsed, and GetSize and Get then return false.
 */
#include "discmedia/CVTSM.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/TableExtents.h"

#include <cstring>
#include <new>

CVTSM::CVTSM() { std::memset(vmgiMat, 0, sizeof(vmgiMat)); }

CVTSM::~CVTSM() { Release(); }

// Index i pairs with the pointer at TT_SRPT_SECTOR + 4 * i, so index 4 belongs to 0xD4. Reordering
// the cases would write tables under the wrong pointers.
CBinaryIfoObject* CVTSM::GetTable(int index) const {
    switch (index) {
    case 0: return ttSrpt;
    case 1: return vmgmPgciUt;
    case 2: return ptlMait;
    case 3: return vtsAtrt;
    case 4: return txtdtMg;
    case 5: return vmgmCAdt;
    case 6: return vmgmVobuAdmap;
    default: return nullptr;
    }
}

void CVTSM::Release() {
    delete firstPlayPgc;
    delete ttSrpt;
    delete vmgmPgciUt;
    delete ptlMait;
    delete vtsAtrt;
    delete txtdtMg;
    delete vmgmCAdt;
    delete vmgmVobuAdmap;
    firstPlayPgc = nullptr;
    ttSrpt = nullptr;
    vmgmPgciUt = nullptr;
    ptlMait = vtsAtrt = txtdtMg = vmgmCAdt = vmgmVobuAdmap = nullptr;
    mat = nullptr;
}

bool CVTSM::Set(const unsigned char* data, int length) {
    Release();
    if (data == nullptr || length < IFO_SECTOR) {
        return false;
    }
    // The MAT is copied because the caller may free data after Set, as LoadFromFile does.
    std::memcpy(vmgiMat, data, IFO_SECTOR);
    mat = vmgiMat;
    bool ok = true;
    if (ReadBE32(vmgiMat + VMGI_FIRST_PLAY_PGC) != 0) {
        firstPlayPgc = new (std::nothrow) CPGCI;
        ok = firstPlayPgc != nullptr &&
             firstPlayPgc->Set(data + FIRST_PLAY_PGC_OFFSET, length - FIRST_PLAY_PGC_OFFSET);
    }
    uint32_t pointers[TABLE_COUNT];
    int64_t extents[TABLE_COUNT];
    for (int i = 0; i < TABLE_COUNT; ++i) {
        pointers[i] = ReadBE32(vmgiMat + TT_SRPT_SECTOR + 4 * i);
    }
    ok = ok && ComputeTableExtents(pointers, TABLE_COUNT, length, extents);
    for (int i = 0; ok && i < TABLE_COUNT; ++i) {
        if (extents[i] == 0) {
            continue;
        }
        // Sector numbers are widened to 64 bits before the multiplication, since a 32-bit pointer
        // times 2048 would not fit in 32 bits.
        const int64_t start = static_cast<int64_t>(pointers[i]) * IFO_SECTOR;
        const int64_t rest = length - start;
        // The last sector of a file may be incomplete. With length 5000, a table at sector 1 and
        // an extent of 2 sectors, rest is 2952, which is used instead of 4096.
        const int64_t extent = extents[i] * IFO_SECTOR < rest ? extents[i] * IFO_SECTOR : rest;
        const unsigned char* at = data + start;
        if (i == 0) {
            ttSrpt = new (std::nothrow) CTTSRPT;
            ok = ttSrpt != nullptr && ttSrpt->Set(at, static_cast<int>(extent));
        } else if (i == 1) {
            vmgmPgciUt = new (std::nothrow) CVTSM_PGCI_UTI;
            ok = vmgmPgciUt != nullptr && vmgmPgciUt->Set(at, static_cast<int>(extent));
        } else {
            CBinaryIfoObject* raw = new (std::nothrow) CBinaryIfoObject;
            // The raw object goes into its member before Set runs on it, so that Release frees it
            // on failure. Indexes 2 to 6 map to slots 0 to 4.
            CBinaryIfoObject** slots[] = {&ptlMait, &vtsAtrt, &txtdtMg, &vmgmCAdt, &vmgmVobuAdmap};
            *slots[i - 2] = raw;
            ok = raw != nullptr && raw->Set(at, static_cast<int>(extent));
        }
    }
    if (!ok) {
        Release();
    }
    return ok;
}

bool CVTSM::GetSize(int* size) {
    if (size == nullptr || mat == nullptr) {
        return false;
    }
    int total = IFO_SECTOR;
    for (int i = 0; i < TABLE_COUNT; ++i) {
        CBinaryIfoObject* table = GetTable(i);
        int length = 0;
        if (table != nullptr && table->GetSize(&length)) {
            // Each table starts on a sector boundary, so a length of 3000 counts as 4096.
            total += (length + IFO_SECTOR - 1) / IFO_SECTOR * IFO_SECTOR;
        }
    }
    *size = total;
    return true;
}

bool CVTSM::Get(unsigned char* out, int* size) {
    int total = 0;
    if (out == nullptr || size == nullptr || !GetSize(&total) || *size < total) {
        return false;
    }
    std::memset(out, 0, static_cast<size_t>(total));
    std::memcpy(out, vmgiMat, IFO_SECTOR);
    if (firstPlayPgc != nullptr) {
        int room = IFO_SECTOR - FIRST_PLAY_PGC_OFFSET;
        if (!firstPlayPgc->Get(out + FIRST_PLAY_PGC_OFFSET, &room)) {
            return false;
        }
    }
    int sector = 1;
    for (int i = 0; i < TABLE_COUNT; ++i) {
        CBinaryIfoObject* table = GetTable(i);
        // The copied MAT still holds the old sector numbers, so an absent table's pointer has to
        // be cleared.
        WriteBE32(out + TT_SRPT_SECTOR + 4 * i, 0);
        if (table == nullptr) {
            continue;
        }
        // room goes in as the bytes left and is read back as the table's length, which gives the
        // next free sector.
        int room = total - sector * IFO_SECTOR;
        if (!table->Get(out + sector * IFO_SECTOR, &room)) {
            return false;
        }
        WriteBE32(out + TT_SRPT_SECTOR + 4 * i, static_cast<uint32_t>(sector));
        sector += (room + IFO_SECTOR - 1) / IFO_SECTOR;
    }
    // The information file ends at its last table; the menu VOBs (when
    // there are any) follow it.
    const uint32_t oldLast = ReadBE32(vmgiMat + VMGI_LAST_SECTOR);
    WriteBE32(out + VMGI_LAST_SECTOR, static_cast<uint32_t>(sector - 1));
    if (ReadBE32(vmgiMat + VMGM_VOBS) != 0) {
        // The menu VOBs move by as much as the end of the file does: with an old last sector of
        // 10, a new one of 12 and VOBs at 40, they move to 42. The shift is signed because the
        // file may also shrink.
        const int64_t shift = static_cast<int64_t>(sector - 1) - oldLast;
        WriteBE32(out + VMGM_VOBS, static_cast<uint32_t>(ReadBE32(vmgiMat + VMGM_VOBS) + shift));
    }
    *size = sector * IFO_SECTOR;
    return true;
}

bool CVTSM::LoadFromFile(CVirtualFileSystem* file) {
    int length = 0;
    // A file that cannot be read returns before Set, so the tables of an earlier load stay in
    // place.
    unsigned char* buffer = ReadInformationFile(file, &length);
    if (buffer == nullptr) {
        return false;
    }
    const bool ok = Set(buffer, length);
    delete[] buffer;
    return ok;
}
