/*
 * Loads an index of packs whole into memory and rebuilds single packs from it on request. The data
 * begins with 32-bit offsets, two for each vts, that lead to tables; a table holds a count and
 * then record offsets counted from its own start. A look-up goes through TableOf and RecordCount
 * to a record, which Rebuild expands. Look-ups need a load that succeeded, because they answer -1
 * while m_loaded is null.
 */
#include "discmedia/NavigationInfo.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CVirtualFileSystem.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

const unsigned char PCI_HEADER[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
const int RECORD_HEADER = 6;
// An index larger than this is no index of one disc's packs.
const int64_t MAX_INDEX_SIZE = 256 << 20;

} // namespace

NavigationInfo::NavigationInfo() { std::memcpy(m_pciHeader, PCI_HEADER, sizeof(m_pciHeader)); }

NavigationInfo::~NavigationInfo() { Free(); }

// Both loaders call this first, so a failed load leaves no earlier index behind. m_loaded only
// points into m_data and is never deleted itself.
void NavigationInfo::Free() {
    delete[] m_data;
    m_data = nullptr;
    m_loaded = nullptr;
    m_length = 0;
}

bool NavigationInfo::LoadNavigationInfo(CVirtualFileSystem* file) {
    Free();
    if (file == nullptr) {
        return false;
    }
    const int64_t length = file->FileLength();
    // The cap also lets the length fit the int m_length: 256 << 20 is 268435456.
    if (length < 0 || length > MAX_INDEX_SIZE) {
        return false;
    }
    m_data = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
    if (m_data == nullptr) {
        return false;
    }
    m_length = static_cast<int>(length);
    file->Seek(0);
    if (file->ReadBytes(m_data, m_length) != m_length) {
        return false;
    }
    // Set only after a complete read. After a short read m_data and m_length keep their values,
    // but look-ups test m_loaded and so find no index.
    m_loaded = m_data;
    return true;
}

bool NavigationInfo::LoadNavigationInfo(const char* path) {
    Free();
    FILE* file = path == nullptr ? nullptr : std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool ok = false;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const int64_t length = ftello(file);
        if (length >= 0 && length <= MAX_INDEX_SIZE && fseeko(file, 0, SEEK_SET) == 0) {
            m_data = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
            if (m_data != nullptr) {
                m_length = static_cast<int>(length);
                ok = std::fread(m_data, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
            }
        }
    }
    std::fclose(file);
    if (ok) {
        m_loaded = m_data;
    }
    return ok;
}

int32_t NavigationInfo::ReadI32(int64_t offset) const {
    return static_cast<int32_t>(ReadLE32(m_loaded + offset));
}

int NavigationInfo::TableOf(int vts, bool menu) const {
    if (m_loaded == nullptr || vts < 0) {
        return -1;
    }
    // The menu entry comes first in each pair: vts 1 has its menu offset at byte 8 and its title
    // offset at byte 12.
    const int64_t entry = (2 * static_cast<int64_t>(vts) + (menu ? 0 : 1)) * 4;
    if (entry + 4 > m_length) {
        return -1;
    }
    const int32_t table = ReadI32(entry);
    if (table <= 0 || RecordCount(table) < 0) {
        return -1;
    }
    return table;
}

int NavigationInfo::RecordCount(int table) const {
    if (m_loaded == nullptr || table <= 0 || static_cast<int64_t>(table) + 4 > m_length) {
        return -1;
    }
    const int32_t count = ReadI32(table);
    // Computed in 64 bits, since four times a large count would overflow an int.
    if (count < 0 || static_cast<int64_t>(table) + 4 + 4 * static_cast<int64_t>(count) > m_length) {
        return -1;
    }
    return count;
}

// The index must already be below RecordCount(table): the record offset is read here without a
// check of its own.
int64_t NavigationInfo::RecordSector(int table, int index) const {
    const int64_t record = static_cast<int64_t>(table) + ReadI32(static_cast<int64_t>(table) + 4 + 4 * index);
    if (record < 0 || record + RECORD_HEADER > m_length) {
        return -1;
    }
    return ReadI32(record);
}

bool NavigationInfo::Rebuild(int table, int index, unsigned char* pack) const {
    const int64_t record = static_cast<int64_t>(table) + ReadI32(static_cast<int64_t>(table) + 4 + 4 * index);
    if (record < 0 || record + RECORD_HEADER > m_length) {
        return false;
    }
    // The stored length includes the six header bytes, four of sector and two of length, so a
    // record without runs has length 6.
    const int length = static_cast<int16_t>(ReadLE16(m_loaded + record + 4));
    if (length < RECORD_HEADER || record + length > m_length) {
        return false;
    }
    // Built apart and copied out at the end, so that a record that fails halfway leaves the
    // caller's pack as it was.
    unsigned char built[PACK_SIZE];
    std::memset(built, 0, sizeof(built));
    std::memcpy(built + PCI_HEADER_OFFSET, m_pciHeader, sizeof(m_pciHeader));
    int write = DATA_OFFSET;
    // Each turn takes a run length, the run and a gap length. A first run of 3 bytes with gap 5
    // fills 44 to 46, leaves 47 to 51 zero and puts the next run at 52.
    for (int read = RECORD_HEADER; read < length;) {
        if (read + 2 > length) {
            return false;
        }
        const int n = static_cast<int16_t>(ReadLE16(m_loaded + record + read));
        read += 2;
        // A run must lie in its record, its gap must follow it, and both
        // must stay inside the pack.
        if (n < 0 || read + n + 2 > length || write + n > PACK_SIZE) {
            return false;
        }
        std::memcpy(built + write, m_loaded + record + read, static_cast<size_t>(n));
        read += n;
        const int gap = static_cast<int16_t>(ReadLE16(m_loaded + record + read));
        read += 2;
        if (gap < 0) {
            return false;
        }
        // A final gap may carry write past PACK_SIZE; nothing is copied there, because the check
        // above refuses a further run.
        write += n + gap;
    }
    std::memcpy(pack, built, sizeof(built));
    return true;
}

int NavigationInfo::GetRecordCount(int vts, bool menu) {
    const int table = TableOf(vts, menu);
    return table < 0 ? -1 : RecordCount(table);
}

int NavigationInfo::GetInternalNavPack(int table, int index, unsigned char* pack) {
    const int count = RecordCount(table);
    // For a bad table count is -1, which makes this test refuse index 0 as well.
    if (pack == nullptr || index < 0 || index >= count || !Rebuild(table, index, pack)) {
        return -1;
    }
    return index;
}

int NavigationInfo::GetNavPackIndex(int vts, bool menu, int index, unsigned char* pack) {
    const int table = TableOf(vts, menu);
    if (table < 0) {
        return -1;
    }
    return GetInternalNavPack(table, index, pack);
}

// Binary search, which relies on records in ascending order of sector. Only an exact match counts:
// with sectors 0, 10 and 20, a search for 15 ends with -1.
int NavigationInfo::GetNavPackLBA(int vts, bool menu, int sector, unsigned char* pack) {
    const int table = TableOf(vts, menu);
    if (sector < 0 || table < 0 || pack == nullptr) {
        return -1;
    }
    const int count = RecordCount(table);
    // An unreadable last record gives -1 here, so that no sector passes.
    if (count <= 0 || sector > RecordSector(table, count - 1)) {
        return -1;
    }
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int64_t at = RecordSector(table, middle);
        // Without this sector the search cannot tell which half to follow.
        if (at < 0) {
            return -1;
        }
        if (at == sector) {
            return Rebuild(table, middle, pack) ? middle : -1;
        }
        if (at < sector) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}
