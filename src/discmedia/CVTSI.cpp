/*
 * Loads a title set's information file: the whole file is read into memory, its first sector is
 * kept as a copy, and the sector pointers in it lead to up to eight tables, which are parsed into
 * objects owned by this class. Loading is all or nothing, since a table that fails to parse causes
 * the others to be released too. A table pointer may be null after a successful load, so callers
 * of GetTable have to check for it.
 */
#include "discmedia/CVTSI.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/TableExtents.h"

#include <cstring>
#include <new>

// Returns the whole file in a buffer that the caller must free with delete[], or null on failure,
// in which case length is not written. A short read counts as failure, so a partly filled buffer
// is never handed out.
unsigned char* ReadInformationFile(CVirtualFileSystem* file, int* length) {
    if (file == nullptr || length == nullptr) {
        return nullptr;
    }
    const int64_t size = file->FileLength();
    if (size < 1 || size > MAX_IFO_SIZE) {
        return nullptr;
    }
    unsigned char* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
    if (buffer == nullptr) {
        return nullptr;
    }
    file->Seek(0);
    if (file->ReadBytes(buffer, static_cast<int>(size)) != size) {
        delete[] buffer;
        return nullptr;
    }
    *length = static_cast<int>(size);
    return buffer;
}

CVTSI::CVTSI() { std::memset(matArea, 0, sizeof(matArea)); }

CVTSI::~CVTSI() { Release(); }

void CVTSI::Release() {
    delete vtsPttSrpt;
    delete vtsPgcit;
    delete vtsmPgciUt;
    delete vtsTmapti;
    delete vtsmCAdt;
    delete vtsmVobuAdmap;
    delete vtsCAdt;
    delete vtsVobuAdmap;
    vtsPttSrpt = nullptr;
    vtsPgcit = nullptr;
    vtsmPgciUt = nullptr;
    vtsTmapti = nullptr;
    vtsmCAdt = vtsCAdt = nullptr;
    vtsmVobuAdmap = vtsVobuAdmap = nullptr;
    mat = nullptr;
}

// The indices follow the order of the sector pointers in the first sector and the cases in Set;
// the three must change together.
CBinaryIfoObject* CVTSI::GetTable(int index) const {
    switch (index) {
    case 0: return vtsPttSrpt;
    case 1: return vtsPgcit;
    case 2: return vtsmPgciUt;
    case 3: return vtsTmapti;
    case 4: return vtsmCAdt;
    case 5: return vtsmVobuAdmap;
    case 6: return vtsCAdt;
    case 7: return vtsVobuAdmap;
    default: return nullptr;
    }
}

bool CVTSI::Set(const unsigned char* data, int length) {
    Release();
    if (data == nullptr || length < IFO_SECTOR) {
        return false;
    }
    // mat has to point at the object's own copy, because LoadFromFile deletes the buffer as soon
    // as Set returns.
    std::memcpy(matArea, data, IFO_SECTOR);
    mat = matArea;
    uint32_t pointers[TABLE_COUNT];
    int64_t extents[TABLE_COUNT];
    for (int i = 0; i < TABLE_COUNT; ++i) {
        pointers[i] = ReadBE32(mat + VTS_PTT_SRPT_SECTOR + 4 * i);
    }
    bool ok = ComputeTableExtents(pointers, TABLE_COUNT, length, extents);
    for (int i = 0; ok && i < TABLE_COUNT; ++i) {
        // A table with no extent is skipped without failing the load, and its member stays null.
        if (extents[i] == 0) {
            continue;
        }
        const int64_t start = static_cast<int64_t>(pointers[i]) * IFO_SECTOR;
        const int64_t rest = length - start;
        // The extent is in sectors, but the file may end within one: a table at sector 4 with an
        // extent of 2 in a file of 5.5 sectors gets only 1.5 sectors of bytes.
        const int64_t extent = extents[i] * IFO_SECTOR < rest ? extents[i] * IFO_SECTOR : rest;
        // Every table is read within its extent: tables follow each other,
        // and a table that claims more than its room is damaged.
        const unsigned char* at = data + start;
        switch (i) {
        case 0:
            // Here and in the other cases the object is stored in its member before it is parsed,
            // so that Release finds and frees it when parsing fails.
            vtsPttSrpt = new (std::nothrow) CVTS_PTT_SRPT;
            ok = vtsPttSrpt != nullptr && vtsPttSrpt->Set(at, static_cast<int>(extent));
            break;
        case 1:
            vtsPgcit = new (std::nothrow) CVTS_PGCITI;
            ok = vtsPgcit != nullptr && vtsPgcit->Set(at, static_cast<int>(extent));
            break;
        case 2:
            vtsmPgciUt = new (std::nothrow) CVTSM_PGCI_UTI;
            ok = vtsmPgciUt != nullptr && vtsmPgciUt->Set(at, static_cast<int>(extent));
            break;
        case 3:
            vtsTmapti = new (std::nothrow) CVOBU_TMAPTI;
            ok = vtsTmapti != nullptr && vtsTmapti->Set(at, static_cast<int>(extent));
            break;
        case 4:
        case 6: {
            CCADT* table = new (std::nothrow) CCADT;
            (i == 4 ? vtsmCAdt : vtsCAdt) = table;
            ok = table != nullptr && table->Set(at, static_cast<int>(extent));
            break;
        }
        // Takes indices 5 and 7. A further table would need a case of its own, or it would
        // overwrite vtsVobuAdmap here.
        default: {
            CVOBU_AD_MAP* table = new (std::nothrow) CVOBU_AD_MAP;
            (i == 5 ? vtsmVobuAdmap : vtsVobuAdmap) = table;
            ok = table != nullptr && table->Set(at, static_cast<int>(extent));
            break;
        }
        }
    }
    if (!ok) {
        // Also resets mat to null, so after a failed load neither the first sector nor a table can
        // be reached through the members.
        Release();
    }
    return ok;
}

bool CVTSI::LoadFromFile(CVirtualFileSystem* file) {
    int length = 0;
    unsigned char* buffer = ReadInformationFile(file, &length);
    if (buffer == nullptr) {
        return false;
    }
    const bool ok = Set(buffer, length);
    delete[] buffer;
    return ok;
}
