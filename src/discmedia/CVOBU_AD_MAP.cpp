/*
 * Holds a list of sector numbers on the heap, filled from a serialised map or from navigation
 * packs, and searches it or writes it back. The object owns the array, and either way of filling
 * replaces it whole.
 */
#include "discmedia/CVOBU_AD_MAP.h"

#include "discmedia/ByteOrder.h"

#include <cstddef>
#include <new>

CVOBU_AD_MAP::~CVOBU_AD_MAP() { delete[] entries; }

bool CVOBU_AD_MAP::Set(const unsigned char* data, int size) {
    delete[] entries;
    entries = nullptr;
    entryCount = 0;
    if (data == nullptr || size < 4) {
        return false;
    }
    // The end address is the offset of the last byte, so 11 means 12 bytes: 12 / 4 - 1 = 2 entries
    // after the leading word. In 64 bits 0xFFFFFFFF + 1 does not wrap to 0; an end address below 3
    // gives -1 and is refused.
    const int64_t count = (static_cast<int64_t>(ReadBE32(data)) + 1) / 4 - 1;
    if (count < 0 || 4 + count * 4 > size) {
        return false;
    }
    entries = new (std::nothrow) uint32_t[static_cast<size_t>(count) + 1];
    if (entries == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        entries[i] = ReadBE32(data + 4 + i * 4);
    }
    entryCount = static_cast<int>(count);
    return true;
}

bool CVOBU_AD_MAP::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (SerialisedSize() + 2047) / 2048 * 2048;
    return true;
}

bool CVOBU_AD_MAP::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    WriteBE32(out, static_cast<uint32_t>(SerialisedSize() - 1));
    for (int i = 0; i < entryCount; ++i) {
        WriteBE32(out + 4 + i * 4, entries[i]);
    }
    PadToSector(out, SerialisedSize());
    return true;
}

// Scans the whole list, so the order of the entries does not matter. With 0, 120 and 300, sector
// 300 gives 120 and sector 0 gives -1.
int64_t CVOBU_AD_MAP::GetLastVOBUStartPriorTo(int sector) const {
    int64_t best = -1;
    for (int i = 0; i < entryCount; ++i) {
        if (static_cast<int64_t>(entries[i]) < sector && static_cast<int64_t>(entries[i]) > best) {
            best = entries[i];
        }
    }
    return best;
}

bool CVOBU_AD_MAP::SetNavigationPackList(const _NAVIGATION_PACK* packs, int count) {
    if (count < 0 || (count > 0 && packs == nullptr)) {
        return false;
    }
    uint32_t* replaced = new (std::nothrow) uint32_t[static_cast<size_t>(count) + 1];
    if (replaced == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        replaced[i] = packs[i].sector;
    }
    // The old array goes only once the new one is filled, so a failed allocation leaves the map
    // unchanged.
    delete[] entries;
    entries = replaced;
    entryCount = count;
    return true;
}
