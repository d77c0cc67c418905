/*
 * Turns a big-endian cell address table into an owned array of entries and back into bytes padded
 * to 2048-byte sectors. Set replaces whatever was held before, and Get writes the present entries
 * in the layout Set reads, so changes made by SetCell and InsertEntry appear in the next Get. Cell
 * numbers are 1-based for callers and index the array at n - 1.
 */
#include "discmedia/CCADT.h"

#include "discmedia/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

const int TABLE_HEADER = 8;
const int ENTRY_SIZE = 12;

} // namespace

CCADT::~CCADT() { delete[] entries; }

bool CCADT::Set(const unsigned char* data, int size) {
    delete[] entries;
    entries = nullptr;
    entryCount = 0;
    if (data == nullptr || size < TABLE_HEADER) {
        return false;
    }
    // The field holds the address of the table's last byte, header included, and the division
    // drops the 8 header bytes. Three entries make 8 + 36 = 44 bytes, stored as 43, and (43 + 1) /
    // 12 = 3. The 64-bit sum keeps 0xFFFFFFFF + 1 from wrapping to 0.
    const int64_t count = (static_cast<int64_t>(ReadBE32(data + 4)) + 1) / ENTRY_SIZE;
    if (TABLE_HEADER + count * ENTRY_SIZE > size) {
        return false;
    }
    vobCount = ReadBE16(data);
    entries = new (std::nothrow) _VTS_CPI[static_cast<size_t>(count) + 1];
    if (entries == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* at = data + TABLE_HEADER + i * ENTRY_SIZE;
        std::memcpy(entries[i].vob_id, at, 2);
        entries[i].cell_id = at[2];
        entries[i].reserved = at[3];
        entries[i].start_sector = ReadBE32(at + 4);
        entries[i].last_sector = ReadBE32(at + 8);
    }
    entryCount = static_cast<int>(count);
    return true;
}

// Reports the size padded to whole sectors: three entries take 44 bytes and give 2048.
bool CCADT::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (SerialisedSize() + 2047) / 2048 * 2048;
    return true;
}

bool CCADT::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    WriteBE16(out, static_cast<uint32_t>(vobCount));
    WriteBE16(out + 2, 0);
    // The last byte's address, not the size; Set adds the 1 back.
    WriteBE32(out + 4, static_cast<uint32_t>(SerialisedSize() - 1));
    for (int i = 0; i < entryCount; ++i) {
        unsigned char* at = out + TABLE_HEADER + i * ENTRY_SIZE;
        std::memcpy(at, entries[i].vob_id, 2);
        at[2] = entries[i].cell_id;
        at[3] = entries[i].reserved;
        WriteBE32(at + 4, entries[i].start_sector);
        WriteBE32(at + 8, entries[i].last_sector);
    }
    PadToSector(out, SerialisedSize());
    return true;
}

bool CCADT::GetCell(int n, _VTS_CPI* cell) const {
    if (n < 1 || n > entryCount || cell == nullptr) {
        return false;
    }
    *cell = entries[n - 1];
    return true;
}

bool CCADT::SetCell(int n, const _VTS_CPI* cell) {
    if (n < 1 || n > entryCount || cell == nullptr) {
        return false;
    }
    entries[n - 1] = *cell;
    return true;
}

int CCADT::GetCellEntryNo(unsigned start, unsigned last) const {
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i].start_sector == start && entries[i].last_sector == last) {
            return i + 1;
        }
    }
    return -1;
}

bool CCADT::InsertEntry(int n, const _VTS_CPI* cell) {
    if (n < 1 || n > entryCount + 1 || cell == nullptr) {
        return false;
    }
    _VTS_CPI* grown = new (std::nothrow) _VTS_CPI[static_cast<size_t>(entryCount) + 1];
    if (grown == nullptr) {
        return false;
    }
    for (int i = 0; i < n - 1; ++i) {
        grown[i] = entries[i];
    }
    grown[n - 1] = *cell;
    for (int i = n - 1; i < entryCount; ++i) {
        grown[i + 1] = entries[i];
    }
    // Freed only after *cell has been copied, so cell may point into the present array.
    delete[] entries;
    entries = grown;
    ++entryCount;
    return true;
}
