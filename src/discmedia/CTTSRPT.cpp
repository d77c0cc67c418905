/*
 * Parses a title table from big-endian bytes into a fixed array, lets callers look up or append
 * titles, and writes the table back padded to whole sectors. Reading, lookup, appending and
 * writing all go by titleCount, so array entries beyond it count as absent. The layout arithmetic
 * sits in serialisedSize, which keeps Set and Get in agreement.
 */
#include "discmedia/CTTSRPT.h"

#include "discmedia/ByteOrder.h"

#include <cstring>

namespace {

const int TABLE_HEADER = 8;
const int ENTRY_SIZE = 12;

int serialisedSize(int titles) { return TABLE_HEADER + titles * ENTRY_SIZE; }

} // namespace

CTTSRPT::CTTSRPT() { std::memset(titles, 0, sizeof(titles)); }

bool CTTSRPT::Set(const unsigned char* data, int size) {
    // The count is zeroed first and set again only after the last entry is read, so a rejected
    // table leaves the object empty.
    titleCount = 0;
    if (data == nullptr || size < TABLE_HEADER) {
        return false;
    }
    const int count = ReadBE16(data);
    if (count > MAX_TITLES || serialisedSize(count) > size) {
        return false;
    }
    endAddress = ReadBE32(data + 4);
    for (int i = 0; i < count; ++i) {
        const unsigned char* at = data + TABLE_HEADER + i * ENTRY_SIZE;
        _ATT_SRP& title = titles[i];
        title.pb_ty = at[0];
        title.nr_of_angles = at[1];
        title.nr_of_ptts = ReadBE16(at + 2);
        title.parental_id = ReadBE16(at + 4);
        title.title_set_nr = at[6];
        title.vts_ttn = at[7];
        title.title_set_sector = ReadBE32(at + 8);
    }
    titleCount = count;
    return true;
}

// Rounds up to whole sectors: two titles take 8 + 24 = 32 bytes and give 2048, as does an empty
// table.
bool CTTSRPT::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = (serialisedSize(titleCount) + 2047) / 2048 * 2048;
    return true;
}

bool CTTSRPT::Get(unsigned char* out, int* size) {
    int padded = 0;
    GetSize(&padded);
    if (!HasRoom(out, size, padded)) {
        return false;
    }
    const int length = serialisedSize(titleCount);
    WriteBE16(out, static_cast<uint32_t>(titleCount));
    WriteBE16(out + 2, 0);
    // The offset of the table's last byte, worked out afresh because the endAddress kept by Set
    // does not follow AppendTitle.
    WriteBE32(out + 4, static_cast<uint32_t>(length - 1));
    for (int i = 0; i < titleCount; ++i) {
        unsigned char* at = out + TABLE_HEADER + i * ENTRY_SIZE;
        const _ATT_SRP& title = titles[i];
        at[0] = title.pb_ty;
        at[1] = title.nr_of_angles;
        WriteBE16(at + 2, title.nr_of_ptts);
        WriteBE16(at + 4, title.parental_id);
        at[6] = title.title_set_nr;
        at[7] = title.vts_ttn;
        WriteBE32(at + 8, title.title_set_sector);
    }
    PadToSector(out, length);
    return true;
}

int CTTSRPT::GetTitleInformation(int n, _ATT_SRP* title) const {
    if (n < 1 || n > titleCount || title == nullptr) {
        return -1;
    }
    *title = titles[n - 1];
    return 0;
}

bool CTTSRPT::AppendTitle(const _ATT_SRP* title) {
    if (titleCount >= MAX_TITLES || title == nullptr) {
        return false;
    }
    titles[titleCount++] = *title;
    return true;
}
