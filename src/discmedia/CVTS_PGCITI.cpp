/*
 * Holds a list of program chains with their 4-byte categories and converts it from and to the
 * stored table. Set allocates one CPGCI per search pointer, and the table owns them until Clear.
 * Write gives the bare table, which a language unit embeds, while Get adds the sector padding for
 * a table that stands alone.
 */
#include "discmedia/CVTS_PGCITI.h"

#include "discmedia/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

const int TABLE_HEADER = 8;
const int SEARCH_POINTER = 8;

} // namespace

CVTS_PGCITI::CVTS_PGCITI() {
    std::memset(category, 0, sizeof(category));
    std::memset(pgc, 0, sizeof(pgc));
}

CVTS_PGCITI::~CVTS_PGCITI() { Clear(); }

// Only the first pgcCount slots hold chains. Categories are left as they were, so whoever fills a
// slot again must set its category too.
void CVTS_PGCITI::Clear() {
    for (int i = 0; i < pgcCount; ++i) {
        delete pgc[i];
        pgc[i] = nullptr;
    }
    pgcCount = 0;
}

bool CVTS_PGCITI::Set(const unsigned char* data, int size) {
    Clear();
    if (data == nullptr || size < TABLE_HEADER) {
        return false;
    }
    const int count = ReadBE16(data);
    if (count > MAX_PGCS || TABLE_HEADER + count * SEARCH_POINTER > size) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* pointer = data + TABLE_HEADER + i * SEARCH_POINTER;
        const uint32_t offset = ReadBE32(pointer + 4);
        // The offset is compared as unsigned, so a value above the int range is refused before it
        // is cast to int below.
        if (offset >= static_cast<uint32_t>(size)) {
            return false;
        }
        CPGCI* chain = new (std::nothrow) CPGCI;
        if (chain == nullptr) {
            return false;
        }
        std::memcpy(category[i], pointer, 4);
        pgc[i] = chain;
        // Counting the chain before it is parsed lets Clear free it when its Set fails. After a
        // false the chains read so far remain until the next Set or the destructor.
        pgcCount = i + 1;
        if (!chain->Set(data + offset, size - static_cast<int>(offset))) {
            return false;
        }
    }
    return true;
}

int CVTS_PGCITI::SerialisedSize() const {
    int size = TABLE_HEADER + pgcCount * SEARCH_POINTER;
    for (int i = 0; i < pgcCount; ++i) {
        int length = 0;
        pgc[i]->GetSize(&length);
        size += length;
    }
    return size;
}

// The caller must provide SerialisedSize() bytes, as no room is checked here. With two PGCs the
// first chain starts at 8 + 2 * 8 = 24.
void CVTS_PGCITI::Write(unsigned char* out) const {
    const int size = SerialisedSize();
    WriteBE16(out, static_cast<uint32_t>(pgcCount));
    WriteBE16(out + 2, 0);
    WriteBE32(out + 4, static_cast<uint32_t>(size - 1));
    int at = TABLE_HEADER + pgcCount * SEARCH_POINTER;
    for (int i = 0; i < pgcCount; ++i) {
        unsigned char* pointer = out + TABLE_HEADER + i * SEARCH_POINTER;
        std::memcpy(pointer, category[i], 4);
        WriteBE32(pointer + 4, static_cast<uint32_t>(at));
        // length goes in as the bytes left in the table and comes back as what the chain took,
        // which places the next one.
        int length = size - at;
        pgc[i]->Get(out + at, &length);
        at += length;
    }
}

bool CVTS_PGCITI::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (SerialisedSize() + 2047) / 2048 * 2048;
    return true;
}

bool CVTS_PGCITI::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    Write(out);
    PadToSector(out, SerialisedSize());
    return true;
}

CPGCI* CVTS_PGCITI::GetPgc(int n) const {
    if (n < 1 || n > pgcCount) {
        return nullptr;
    }
    return pgc[n - 1];
}

int CVTS_PGCITI::AddEmptyPgc() {
    if (pgcCount >= MAX_PGCS) {
        return -1;
    }
    CPGCI* chain = new (std::nothrow) CPGCI;
    if (chain == nullptr) {
        return -1;
    }
    std::memset(category[pgcCount], 0, 4);
    pgc[pgcCount] = chain;
    // The index returned is 0-based while GetPgc counts from 1: the first PGC added returns 0 and
    // is fetched with GetPgc(1).
    return pgcCount++;
}
