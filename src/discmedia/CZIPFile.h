// The disc-media code's read-only view of a movie package: the central
// directory of a ZIP archive whose entries are all stored (never
// compressed), with the ZIP64 records. Names are kept with "\" as the
// separator and looked up without regard to ASCII case. No exceptions:
// every refusal is a false result.
#pragma once

#include "discmedia/CNativeFile.h"

#include <cstdint>
#include <istream>

class CZIPFile {
public:
    // One entry of the directory. offset is -1 when the entry claims a
    // ZIP64 offset and carries none (it cannot be opened).
    struct Entry {
        char name[512];
        int64_t offset;
        uint32_t size;
    };

    // The budget of the backward searches for the end records.
    static const int64_t SEARCH_BUDGET = 8388608;

    CZIPFile() = default;
    ~CZIPFile();
    CZIPFile(const CZIPFile&) = delete;
    CZIPFile& operator=(const CZIPFile&) = delete;

    // Close what was open, open the source and read its directory; true
    // when the whole directory was read. A refused archive holds no entries.
    bool OpenFile(const char* path);
    bool OpenFile(std::istream* stream);
    void CloseFile();

    // The first entry of that name (ASCII case ignored, "\" separators):
    // the absolute offset of its data and its size, after checking its
    // local header. False for a missing entry, a damaged local header or
    // data that would reach beyond the archive.
    bool GetFileSpecs(const char* name, int64_t* dataOffset, uint32_t* size);
    // Reads at the absolute offset; the number of bytes read.
    int ReadBytes(void* buffer, int64_t offset, int length);
    // The offset of the last occurrence of signature before end, searched
    // backwards in 1024-byte windows 512 bytes apart; -1 when none.
    int64_t FindHeaderBackwards(int64_t end, int64_t budget, uint32_t signature);

    int GetEntryCount() const { return m_entryCount; }
    const Entry* GetEntry(int index) const;
    int64_t GetArchiveSize() const { return m_fileSize; }

private:
    bool ReadDirectory();
    bool ReadEntries(int64_t directory, int64_t count);
    void FreeEntries();

    CNativeFile m_source;
    int64_t m_fileSize = 0;
    int m_entryCount = 0;
    Entry** m_entries = nullptr;
};
