/*
 * Reads and writes the table of menu language units, an 8-byte header and one 8-byte pointer per
 * unit followed by the units' PGCITs. Set builds one owned CVTS_PGCITI per unit, and Get writes
 * them back to back without padding, then pads the whole table to sectors. The offsets in the
 * pointers count from the start of this table.
 */
#include "discmedia/CVTSM_PGCI_UTI.h"

#include "discmedia/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

const int TABLE_HEADER = 8;
const int UNIT_POINTER = 8;

} // namespace

CVTSM_PGCI_UTI::CVTSM_PGCI_UTI() {
    std::memset(language, 0, sizeof(language));
    std::memset(menuExistence, 0, sizeof(menuExistence));
    std::memset(pgcit, 0, sizeof(pgcit));
}

CVTSM_PGCI_UTI::~CVTSM_PGCI_UTI() { Clear(); }

void CVTSM_PGCI_UTI::Clear() {
    for (int i = 0; i < unitCount; ++i) {
        delete pgcit[i];
        pgcit[i] = nullptr;
    }
    unitCount = 0;
}

bool CVTSM_PGCI_UTI::Set(const unsigned char* data, int size) {
    Clear();
    if (data == nullptr || size < TABLE_HEADER) {
        return false;
    }
    const int count = ReadBE16(data);
    if (count > MAX_UNITS || TABLE_HEADER + count * UNIT_POINTER > size) {
        return false;
    }
    int pgcs = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* pointer = data + TABLE_HEADER + i * UNIT_POINTER;
        const uint32_t offset = ReadBE32(pointer + 4);
        if (offset >= static_cast<uint32_t>(size)) {
            return false;
        }
        CVTS_PGCITI* table = new (std::nothrow) CVTS_PGCITI;
        if (table == nullptr) {
            return false;
        }
        // The unit is recorded and counted before its PGCIT is parsed, so that Clear frees it if a
        // later check fails.
        std::memcpy(language[i], pointer, 2);
        menuExistence[i] = pointer[3];
        pgcit[i] = table;
        unitCount = i + 1;
        if (size - static_cast<int>(offset) < 2) {
            return false;
        }
        // The PGC count at the head of the PGCIT is added up before table->Set allocates anything.
        // The 1998 PGCs allowed in total therefore also bound units that point at the same bytes.
        pgcs += ReadBE16(data + offset);
        if (pgcs > MAX_TOTAL_PGCS || !table->Set(data + offset, size - static_cast<int>(offset))) {
            return false;
        }
    }
    return true;
}

int CVTSM_PGCI_UTI::SerialisedSize() const {
    int size = TABLE_HEADER + unitCount * UNIT_POINTER;
    for (int i = 0; i < unitCount; ++i) {
        size += pgcit[i]->SerialisedSize();
    }
    return size;
}

bool CVTSM_PGCI_UTI::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (SerialisedSize() + 2047) / 2048 * 2048;
    return true;
}

bool CVTSM_PGCI_UTI::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    const int length = SerialisedSize();
    WriteBE16(out, static_cast<uint32_t>(unitCount));
    WriteBE16(out + 2, 0);
    // The header holds the offset of the last byte, not the length. One unit with an empty PGCIT
    // takes 8 + 8 + 8 = 24 bytes, so 23 is stored and the unit starts at 16.
    WriteBE32(out + 4, static_cast<uint32_t>(length - 1));
    int at = TABLE_HEADER + unitCount * UNIT_POINTER;
    for (int i = 0; i < unitCount; ++i) {
        unsigned char* pointer = out + TABLE_HEADER + i * UNIT_POINTER;
        std::memcpy(pointer, language[i], 2);
        pointer[2] = 0;
        pointer[3] = menuExistence[i];
        WriteBE32(pointer + 4, static_cast<uint32_t>(at));
        // Write checks no room itself; HasRoom above has covered the padded size. Units that
        // shared a PGCIT when read each get a copy of their own.
        pgcit[i]->Write(out + at);
        at += pgcit[i]->SerialisedSize();
    }
    PadToSector(out, length);
    return true;
}
