/*
 * Converts the chapter list of each title between its stored form and one array of PGC and program
 * numbers per title. The stored table has no chapter counts, so Set derives them from the distance
 * between neighbouring title offsets, and Get writes offsets from which the same counts follow.
 * The arrays belong to this object and are freed by Clear.
 */
#include "discmedia/CVTS_PTT_SRPT.h"

#include "discmedia/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

const int TABLE_HEADER = 8;
const int PTT_SIZE = 4;

} // namespace

CVTS_PTT_SRPT::CVTS_PTT_SRPT() {
    std::memset(pttCount, 0, sizeof(pttCount));
    std::memset(ptt, 0, sizeof(ptt));
}

CVTS_PTT_SRPT::~CVTS_PTT_SRPT() { Clear(); }

void CVTS_PTT_SRPT::Clear() {
    // All slots are visited, not just titleCount of them, because Set raises titleCount only at
    // its end and a failed Set may leave arrays behind.
    for (int i = 0; i < MAX_TITLES; ++i) {
        delete[] ptt[i];
        ptt[i] = nullptr;
        pttCount[i] = 0;
    }
    titleCount = 0;
}

bool CVTS_PTT_SRPT::Set(const unsigned char* data, int size) {
    Clear();
    if (data == nullptr || size < TABLE_HEADER) {
        return false;
    }
    const int count = ReadBE16(data);
    // The header stores the offset of the last byte. It is held in 64 bits so that end + 1 cannot
    // wrap to 0.
    const int64_t end = ReadBE32(data + 4);
    if (count > MAX_TITLES || TABLE_HEADER + count * 4 > size || end + 1 > size) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int64_t offset = ReadBE32(data + TABLE_HEADER + i * 4);
        // A title's entries end where the next title's begin, and the last title's at end + 1.
        // With two titles at offsets 16 and 28 and an end of 35, they have 12 / 4 = 3 and 8 / 4 =
        // 2 entries. Offsets must therefore not descend.
        const int64_t next = i + 1 < count ? ReadBE32(data + TABLE_HEADER + (i + 1) * 4) : end + 1;
        if (offset < TABLE_HEADER + count * 4 || next < offset || next > size) {
            return false;
        }
        const int64_t ptts = (next - offset) / PTT_SIZE;
        // The limit is tested before allocating. The extra element means that a title without
        // entries still gets an array.
        ptt[i] = ptts > MAX_PTTS ? nullptr : new (std::nothrow) _PTT[static_cast<size_t>(ptts) + 1];
        if (ptt[i] == nullptr) {
            return false;
        }
        for (int k = 0; k < ptts; ++k) {
            const unsigned char* at = data + offset + k * PTT_SIZE;
            ptt[i][k].pgcn = ReadBE16(at);
            ptt[i][k].pgn = at[3];
        }
        pttCount[i] = static_cast<int>(ptts);
    }
    titleCount = count;
    return true;
}

int CVTS_PTT_SRPT::SerialisedSize() const {
    int size = TABLE_HEADER + titleCount * 4;
    for (int i = 0; i < titleCount; ++i) {
        size += pttCount[i] * PTT_SIZE;
    }
    return size;
}

bool CVTS_PTT_SRPT::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (SerialisedSize() + 2047) / 2048 * 2048;
    return true;
}

bool CVTS_PTT_SRPT::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    const int length = SerialisedSize();
    WriteBE16(out, static_cast<uint32_t>(titleCount));
    WriteBE16(out + 2, 0);
    WriteBE32(out + 4, static_cast<uint32_t>(length - 1));
    int at = TABLE_HEADER + titleCount * 4;
    for (int i = 0; i < titleCount; ++i) {
        WriteBE32(out + TABLE_HEADER + i * 4, static_cast<uint32_t>(at));
        for (int k = 0; k < pttCount[i]; ++k) {
            WriteBE16(out + at, ptt[i][k].pgcn);
            // Byte 2 of an entry is not kept by Set and is written as 0.
            out[at + 2] = 0;
            out[at + 3] = ptt[i][k].pgn;
            at += PTT_SIZE;
        }
    }
    PadToSector(out, length);
    return true;
}

// Titles count from 1. A title without entries gives -1, which also keeps the index below from
// becoming negative.
int CVTS_PTT_SRPT::GetLastPgcOfTitle(int t) const {
    if (t < 1 || t > titleCount || pttCount[t - 1] == 0) {
        return -1;
    }
    return ptt[t - 1][pttCount[t - 1] - 1].pgcn;
}
