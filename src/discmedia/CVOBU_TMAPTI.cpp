/*
 * Keeps a table of time maps as an array of pointers to separately allocated maps, each owning a
 * flag array and a sector array of equal capacity. Set builds them from the serialised table,
 * where flag and sector share one 32-bit word, and Get joins them again and lays the maps out one
 * after the other. Between the two, maps can be duplicated and their entries or lengths changed.
 * In a map, entryCount says how many entries are in use and capacity how many fit, so storage is
 * reserved before the count is raised.
 */
#include "discmedia/CVOBU_TMAPTI.h"

#include "discmedia/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

const int TABLE_HEADER = 8;
const int MAP_HEADER = 4;

} // namespace

CVOBU_TMAPTI::Map::~Map() {
    delete[] discontinuity;
    delete[] sector;
}

// Grows both arrays to exactly the requested number and never shrinks them. Both new arrays are
// obtained before an old one is released, so on failure the map stays usable as it was. A request
// for 0 entries on a new map succeeds and leaves its arrays null.
bool CVOBU_TMAPTI::Map::Reserve(int entries) {
    if (entries <= capacity) {
        return true;
    }
    unsigned char* flags = new (std::nothrow) unsigned char[static_cast<size_t>(entries)];
    uint32_t* sectors = new (std::nothrow) uint32_t[static_cast<size_t>(entries)];
    if (flags == nullptr || sectors == nullptr) {
        delete[] flags;
        delete[] sectors;
        return false;
    }
    std::memset(flags, 0, static_cast<size_t>(entries));
    std::memset(sectors, 0, static_cast<size_t>(entries) * sizeof(uint32_t));
    // A map without entries may still have null arrays, which must not be passed to memcpy.
    if (entryCount > 0) {
        std::memcpy(flags, discontinuity, static_cast<size_t>(entryCount));
        std::memcpy(sectors, sector, static_cast<size_t>(entryCount) * sizeof(uint32_t));
    }
    delete[] discontinuity;
    delete[] sector;
    discontinuity = flags;
    sector = sectors;
    capacity = entries;
    return true;
}

CVOBU_TMAPTI::~CVOBU_TMAPTI() { Clear(); }

void CVOBU_TMAPTI::Clear() {
    for (int i = 0; maps != nullptr && i < mapCount; ++i) {
        delete maps[i];
    }
    delete[] maps;
    maps = nullptr;
    mapCount = 0;
}

bool CVOBU_TMAPTI::Set(const unsigned char* data, int size) {
    Clear();
    if (data == nullptr || size < TABLE_HEADER) {
        return false;
    }
    const int count = ReadBE16(data);
    if (TABLE_HEADER + count * 4 > size) {
        return false;
    }
    maps = new (std::nothrow) Map*[static_cast<size_t>(count) + 1];
    if (maps == nullptr) {
        return false;
    }
    // The maps of a table lie one after the other: more entries in all than
    // its bytes hold mean maps sharing their bytes, whose copies could cost
    // far more memory than the file holds.
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        // Map offsets count from the start of the table. Held in 64 bits, an offset near the
        // 32-bit limit cannot wrap when the header and entries are added for the bounds checks.
        const int64_t offset = ReadBE32(data + TABLE_HEADER + i * 4);
        if (offset + MAP_HEADER > size) {
            return false;
        }
        const unsigned char* at = data + offset;
        const int entries = ReadBE16(at + 2);
        total += MAP_HEADER + entries * 4;
        if (entries > MAX_ENTRIES || offset + MAP_HEADER + entries * 4 > size || total > size) {
            return false;
        }
        Map* map = new (std::nothrow) Map;
        if (map == nullptr) {
            return false;
        }
        maps[i] = map;
        // Counted as soon as its pointer is stored, so that Clear also frees this map if a later
        // step fails; the slots from mapCount on are uninitialised.
        mapCount = i + 1;
        if (!map->Reserve(entries)) {
            return false;
        }
        map->timeUnit = at[0];
        map->entryCount = entries;
        for (int k = 0; k < entries; ++k) {
            // The top bit is the discontinuity flag and the other 31 bits are the sector:
            // 0x80000123 gives flag 1 and sector 0x123.
            const uint32_t value = ReadBE32(at + MAP_HEADER + k * 4);
            map->discontinuity[k] = static_cast<unsigned char>(value >> 31);
            map->sector[k] = value & 0x7FFFFFFF;
        }
    }
    return true;
}

int CVOBU_TMAPTI::SerialisedSize() const {
    int size = TABLE_HEADER + mapCount * 4;
    for (int i = 0; i < mapCount; ++i) {
        size += MAP_HEADER + maps[i]->entryCount * 4;
    }
    return size;
}

bool CVOBU_TMAPTI::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (SerialisedSize() + 2047) / 2048 * 2048;
    return true;
}

bool CVOBU_TMAPTI::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    const int length = SerialisedSize();
    WriteBE16(out, static_cast<uint32_t>(mapCount));
    WriteBE16(out + 2, 0);
    WriteBE32(out + 4, static_cast<uint32_t>(length - 1));
    // The first map follows the offset list. With two maps of 3 and 1 entries they start at 8 + 2
    // * 4 = 16 and 16 + 4 + 12 = 32, the length is 40 and the end address 39.
    int at = TABLE_HEADER + mapCount * 4;
    for (int i = 0; i < mapCount; ++i) {
        const Map& map = *maps[i];
        WriteBE32(out + TABLE_HEADER + i * 4, static_cast<uint32_t>(at));
        out[at] = map.timeUnit;
        out[at + 1] = 0;
        WriteBE16(out + at + 2, static_cast<uint32_t>(map.entryCount));
        for (int k = 0; k < map.entryCount; ++k) {
            WriteBE32(out + at + MAP_HEADER + k * 4,
                      (static_cast<uint32_t>(map.discontinuity[k] & 1) << 31) | (map.sector[k] & 0x7FFFFFFF));
        }
        at += MAP_HEADER + map.entryCount * 4;
    }
    PadToSector(out, length);
    return true;
}

int CVOBU_TMAPTI::GetTMU(int map) const {
    if (map < 0 || map >= mapCount) {
        return 8;
    }
    return maps[map]->timeUnit;
}

// Appends a duplicate of an existing map. The entries are copied into arrays of the new map's own,
// because each map deletes its arrays when it is destroyed.
bool CVOBU_TMAPTI::AddPgc(int map) {
    if (map < 0 || map >= mapCount) {
        return false;
    }
    Map** grown = new (std::nothrow) Map*[static_cast<size_t>(mapCount) + 1];
    Map* copy = new (std::nothrow) Map;
    if (grown == nullptr || copy == nullptr) {
        delete[] grown;
        delete copy;
        return false;
    }
    copy->timeUnit = maps[map]->timeUnit;
    if (!copy->Reserve(maps[map]->entryCount)) {
        delete[] grown;
        delete copy;
        return false;
    }
    // Set only after Reserve, which would otherwise try to carry over entries from arrays that are
    // still null.
    copy->entryCount = maps[map]->entryCount;
    if (copy->entryCount > 0) {
        std::memcpy(copy->discontinuity, maps[map]->discontinuity, static_cast<size_t>(copy->entryCount));
        std::memcpy(copy->sector, maps[map]->sector, static_cast<size_t>(copy->entryCount) * sizeof(uint32_t));
    }
    for (int i = 0; i < mapCount; ++i) {
        grown[i] = maps[i];
    }
    grown[mapCount] = copy;
    // Frees only the old pointer array; the maps themselves now belong to the grown one.
    delete[] maps;
    maps = grown;
    ++mapCount;
    return true;
}

// Makes room for the entry but leaves entryCount alone, and Get writes only entries below that
// count. Calling SetTableLength first brings the entries into use and reserves their storage in
// one step instead of one growth per index.
void CVOBU_TMAPTI::SetTableEntry(int map, int index, int flag, uint32_t sector) {
    if (map < 0 || map >= mapCount || index < 0 || index >= MAX_ENTRIES || !maps[map]->Reserve(index + 1)) {
        return;
    }
    maps[map]->discontinuity[index] = static_cast<unsigned char>(flag);
    maps[map]->sector[index] = sector;
}

// Shortening keeps the storage and the values past the new end, so lengthening again within the
// capacity brings the old values back.
void CVOBU_TMAPTI::SetTableLength(int map, int length) {
    if (map < 0 || map >= mapCount || length < 0 || length > MAX_ENTRIES || !maps[map]->Reserve(length)) {
        return;
    }
    maps[map]->entryCount = length;
}
