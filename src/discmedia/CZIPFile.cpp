/*
 * Finds the directory of a ZIP archive from its end and keeps one heap entry for each file, so
 * that later lookups give the place of the stored data in the archive. Opening runs from the end
 * record, through the ZIP64 records when needed, to the central headers. The local header is read
 * only at lookup. The searches and header reads go through ReadBytes at absolute offsets and
 * compare the returned count with the wanted one, so a truncated archive shows up as a short read.
 */
#include "discmedia/CZIPFile.h"

#include "discmedia/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

const uint32_t SIG_END = 0x06054b50;
const uint32_t SIG_ZIP64_LOCATOR = 0x07064b50;
const uint32_t SIG_ZIP64_END = 0x06064b50;
const uint32_t SIG_CENTRAL = 0x02014b50;
const uint32_t SIG_LOCAL = 0x04034b50;
const int CENTRAL_HEADER_SIZE = 46;
// An archive shorter than one search window is refused, since the first window would start before
// offset 0.
const int64_t MINIMUM_ARCHIVE = 1024;
const int WINDOW = 1024;
const int WINDOW_STEP = 512;
const uint16_t EXTRA_ZIP64 = 1;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) {
            return false;
        }
    }
    // The loop stops at the first terminator, so names match only when both end together: "AB"
    // does not match "ABC".
    return *a == *b;
}

} // namespace

CZIPFile::~CZIPFile() { CloseFile(); }

bool CZIPFile::OpenFile(const char* path) {
    CloseFile();
    if (!m_source.OpenFile(path)) {
        return false;
    }
    if (!ReadDirectory()) {
        // ReadEntries can fail with part of its table built; those entries are dropped here.
        FreeEntries();
        return false;
    }
    return true;
}

bool CZIPFile::OpenFile(std::istream* stream) {
    CloseFile();
    if (!m_source.OpenFile(stream)) {
        return false;
    }
    if (!ReadDirectory()) {
        FreeEntries();
        return false;
    }
    return true;
}

void CZIPFile::CloseFile() {
    m_source.CloseFile();
    FreeEntries();
    m_fileSize = 0;
}

void CZIPFile::FreeEntries() {
    if (m_entries != nullptr) {
        for (int i = 0; i < m_entryCount; ++i) {
            delete m_entries[i];
        }
        delete[] m_entries;
    }
    m_entries = nullptr;
    m_entryCount = 0;
}

const CZIPFile::Entry* CZIPFile::GetEntry(int index) const {
    if (index < 0 || index >= m_entryCount || m_entries == nullptr) {
        return nullptr;
    }
    return m_entries[index];
}

int CZIPFile::ReadBytes(void* buffer, int64_t offset, int length) {
    if (length <= 0 || offset < 0 || !m_source.Seek(offset, SEEK_SET)) {
        return 0;
    }
    return m_source.Read(buffer, length);
}

int64_t CZIPFile::FindHeaderBackwards(int64_t end, int64_t budget, uint32_t signature) {
    if (budget <= 0 || end <= 0) {
        return -1;
    }
    unsigned char window[WINDOW];
    int64_t windowEnd = end;
    for (;;) {
        const int64_t start = windowEnd - WINDOW;
        if (start < 0 || ReadBytes(window, start, WINDOW) != WINDOW) {
            return -1;
        }
        // Scanning downwards makes the first hit the last occurrence in the window. The start is
        // at most 1020, so that four bytes can still be read.
        for (int i = WINDOW - 4; i >= 0; --i) {
            if (ReadLE32(window + i) == signature) {
                return start + i;
            }
        }
        if (budget <= WINDOW_STEP || windowEnd <= WINDOW_STEP) {
            return -1;
        }
        // Windows overlap by half, so a signature cut by the start of one window lies whole in the
        // next. The default budget of 8388608 allows 16384 windows.
        budget -= WINDOW_STEP;
        windowEnd -= WINDOW_STEP;
    }
}

bool CZIPFile::ReadDirectory() {
    m_fileSize = m_source.GetFileSize();
    if (m_fileSize < MINIMUM_ARCHIVE) {
        return false;
    }
    const int64_t endRecord = FindHeaderBackwards(m_fileSize, SEARCH_BUDGET, SIG_END);
    if (endRecord < 0) {
        return false;
    }
    // Sized for the ZIP64 end record, the largest of the three records read into it; each value is
    // taken out before the next read overwrites it.
    unsigned char record[56];
    if (ReadBytes(record, endRecord, 22) != 22) {
        return false;
    }
    int64_t directory = ReadLE32(record + 16);
    int64_t count = ReadLE16(record + 10);
    // An offset of all ones says that the real one is in the ZIP64 end record, which is reached
    // through a locator placed before the ordinary end record.
    if (directory == 0xFFFFFFFF) {
        if (endRecord == 0) {
            return false;
        }
        const int64_t locator = FindHeaderBackwards(endRecord, SEARCH_BUDGET, SIG_ZIP64_LOCATOR);
        if (locator < 0 || ReadBytes(record, locator, 20) != 20) {
            return false;
        }
        const uint64_t zip64End = ReadLE64(record + 8);
        // Compared as unsigned before the cast, because a value with its top bit set would turn
        // negative and pass a signed test.
        if (zip64End >= static_cast<uint64_t>(m_fileSize)) {
            return false;
        }
        if (ReadBytes(record, static_cast<int64_t>(zip64End), 56) != 56 || ReadLE32(record) != SIG_ZIP64_END) {
            return false;
        }
        count = ReadLE32(record + 32);
        const uint64_t offset = ReadLE64(record + 48);
        if (offset >= static_cast<uint64_t>(m_fileSize)) {
            return false;
        }
        directory = static_cast<int64_t>(offset);
    }
    return ReadEntries(directory, count);
}

bool CZIPFile::ReadEntries(int64_t directory, int64_t count) {
    // Every entry takes at least a header's bytes of the directory: a count
    // that the rest of the archive cannot hold is damage, and sizing the
    // table from it could ask for gigabytes.
    if (directory < 0 || directory > m_fileSize || count > (m_fileSize - directory) / CENTRAL_HEADER_SIZE ||
        count > 0x7FFFFFFF) {
        return false;
    }
    // The extra slot keeps the table from having zero length when the archive is empty. The member
    // owns the table from here on, so a failure below leaves it for FreeEntries.
    m_entries = new (std::nothrow) Entry*[static_cast<size_t>(count) + 1];
    if (m_entries == nullptr) {
        return false;
    }
    // Holds the longest extra field that a 16-bit length can give, 65535 bytes.
    unsigned char* scratch = new (std::nothrow) unsigned char[65536];
    if (scratch == nullptr) {
        return false;
    }
    bool ok = true;
    int64_t position = directory;
    for (int64_t i = 0; i < count && ok; ++i) {
        unsigned char header[CENTRAL_HEADER_SIZE];
        // Pessimistic until the entry is complete: every break below leaves the loop with a
        // failure.
        ok = false;
        if (ReadBytes(header, position, CENTRAL_HEADER_SIZE) != CENTRAL_HEADER_SIZE ||
            ReadLE32(header) != SIG_CENTRAL) {
            break;
        }
        const int nameLength = ReadLE16(header + 28);
        const int extraLength = ReadLE16(header + 30);
        const int commentLength = ReadLE16(header + 32);
        const uint32_t compressed = ReadLE32(header + 20);
        const uint32_t uncompressed = ReadLE32(header + 24);
        // The name needs room for its terminator in 512 bytes. A compression method other than 0
        // or unequal sizes mean the data is not simply stored, and a size of all ones would need
        // ZIP64 sizes, which Entry cannot hold.
        if (nameLength > 511 || ReadLE16(header + 10) != 0 || compressed != uncompressed ||
            compressed == 0xFFFFFFFF) {
            break;
        }
        Entry* entry = new (std::nothrow) Entry;
        if (entry == nullptr) {
            break;
        }
        // Entered in the table before its name is read, so that FreeEntries also deletes an entry
        // whose reading fails.
        m_entries[m_entryCount++] = entry;
        position += CENTRAL_HEADER_SIZE;
        if (ReadBytes(entry->name, position, nameLength) != nameLength) {
            break;
        }
        entry->name[nameLength] = 0;
        for (int c = 0; c < nameLength; ++c) {
            if (entry->name[c] == '/') {
                entry->name[c] = '\\';
            }
        }
        position += nameLength;
        if (extraLength > 0 && ReadBytes(scratch, position, extraLength) != extraLength) {
            break;
        }
        // The comment is stepped over unread; the sum must land exactly on the next central
        // header.
        position += extraLength + commentLength;
        entry->size = uncompressed;
        const uint32_t offset = ReadLE32(header + 42);
        if (offset != 0xFFFFFFFF) {
            entry->offset = offset;
            ok = true;
            continue;
        }
        entry->offset = -1;
        bool damaged = false;
        // Extra fields follow one another as a 2-byte id, a 2-byte size and the data: a field with
        // 5 data bytes moves at from 0 to 9.
        for (int at = 0; at + 4 <= extraLength;) {
            const int id = ReadLE16(scratch + at);
            const int size = ReadLE16(scratch + at + 2);
            if (id == EXTRA_ZIP64) {
                // The sizes were already found to fit in 32 bits, so the offset is the one value
                // expected here and the field must be 8 bytes.
                if (size != 8 || at + 4 + 8 > extraLength) {
                    damaged = true;
                    break;
                }
                // Clearing the top bit keeps the offset from becoming negative, which would mark
                // the entry as having none.
                entry->offset = static_cast<int64_t>(ReadLE64(scratch + at + 4) & 0x7FFFFFFFFFFFFFFFULL);
                break;
            }
            at += 4 + size;
        }
        // A missing ZIP64 field costs only this entry, which keeps offset -1; a malformed one
        // refuses the whole directory.
        ok = !damaged;
    }
    delete[] scratch;
    return ok;
}

bool CZIPFile::GetFileSpecs(const char* name, int64_t* dataOffset, uint32_t* size) {
    if (name == nullptr) {
        return false;
    }
    for (int i = 0; i < m_entryCount; ++i) {
        const Entry* entry = m_entries[i];
        if (!sameName(entry->name, name)) {
            continue;
        }
        if (entry->offset < 0) {
            return false;
        }
        unsigned char local[30];
        if (ReadBytes(local, entry->offset, 30) != 30 || ReadLE32(local) != SIG_LOCAL) {
            return false;
        }
        // The lengths come from the local header, as its extra field may differ from the central
        // one. An offset of 1000 with a 12-byte name and 4 extra bytes puts the data at 1046.
        const int64_t data = entry->offset + 30 + ReadLE16(local + 26) + ReadLE16(local + 28);
        if (data + static_cast<int64_t>(entry->size) > m_fileSize) {
            return false;
        }
        if (dataOffset != nullptr) {
            *dataOffset = data;
        }
        if (size != nullptr) {
            *size = entry->size;
        }
        return true;
    }
    return false;
}
