// A positioned, readable view of one package entry, or of a numbered set
// of title pack entries ("..._1.XVO", "..._2.XVO", up to ten) seen as one
// byte sequence. No exceptions.
#pragma once

#include "discmedia/CZIPFile.h"

#include <cstdint>

class CVirtualFileSystem {
public:
    static const int MAX_PARTS = 10;

    explicit CVirtualFileSystem(CZIPFile* archive) : m_archive(archive) {}

    // Opens the entry, and with a name ending in "_1.XVO" the parts that
    // follow it up to the first missing one. True when the first name was
    // found; otherwise the view is empty.
    bool OpenFile(const char* name);
    void Seek(int64_t position) { m_position = position; }
    // Reads from the position across part boundaries; the bytes read.
    int ReadBytes(void* buffer, int length);
    // The part that holds the position, the bytes left in it and the view
    // offset where it starts; beyond the end the last part and 0 left.
    int GetFile(int64_t* remaining, int64_t* partStart) const;
    int64_t FileLength() const { return m_length; }
    int64_t CurrentFilePosition() const { return m_position; }
    int PartCount() const { return m_partCount; }

    // Longer than 6 characters and ending in "_1." with "xvo" in any case.
    static bool HasVideoSetExtension(const char* name);

private:
    int64_t m_position = 0;
    int64_t m_length = 0;
    uint32_t m_partSize[MAX_PARTS] = {};
    int64_t m_partOffset[MAX_PARTS] = {};
    CZIPFile* m_archive;
    int m_partCount = 0;
};
