/*
 * Presents one stored archive entry, or several consecutively numbered ones, as a single run of
 * bytes. OpenFile asks the archive for the offset and size of each part and records them in order.
 * ReadBytes then has GetFile turn the current position into a part, and reads from the archive
 * part after part. The archive is borrowed, so it must stay open while the view is in use.
 */
#include "discmedia/CVirtualFileSystem.h"

#include <cstring>

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool CVirtualFileSystem::HasVideoSetExtension(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    if (length <= 6) {
        return false;
    }
    const char* tail = name + length - 6;
    return tail[0] == '_' && tail[1] == '1' && tail[2] == '.' && lowerAscii(tail[3]) == 'x' &&
           lowerAscii(tail[4]) == 'v' && lowerAscii(tail[5]) == 'o';
}

bool CVirtualFileSystem::OpenFile(const char* name) {
    // Cleared before the first test, so a failed open leaves an empty view at position 0 and not
    // the parts of the previous entry.
    m_position = 0;
    m_length = 0;
    m_partCount = 0;
    if (m_archive == nullptr || name == nullptr) {
        return false;
    }
    int64_t offset = 0;
    uint32_t size = 0;
    if (!m_archive->GetFileSpecs(name, &offset, &size)) {
        return false;
    }
    m_partOffset[0] = offset;
    m_partSize[0] = size;
    m_partCount = 1;
    if (HasVideoSetExtension(name)) {
        char next[512];
        const size_t length = std::strlen(name);
        if (length < sizeof(next)) {
            std::memcpy(next, name, length + 1);
            // The digit of "_1.XVO" stands five characters from the end; it is raised in the copy,
            // which leaves the caller's name as it was.
            char* digit = next + length - 5;
            while (m_partCount < MAX_PARTS) {
                ++*digit;
                if (!m_archive->GetFileSpecs(next, &offset, &size)) {
                    break;
                }
                m_partOffset[m_partCount] = offset;
                m_partSize[m_partCount] = size;
                ++m_partCount;
            }
        }
    }
    for (int i = 0; i < m_partCount; ++i) {
        m_length += m_partSize[i];
    }
    return true;
}

int CVirtualFileSystem::GetFile(int64_t* remaining, int64_t* partStart) const {
    int64_t start = 0;
    for (int i = 0; i < m_partCount; ++i) {
        // The range is half-open: with parts of 100 and 50 bytes, position 100 falls in the second
        // part with 50 left. An empty part never matches.
        if (m_position >= start && m_position < start + m_partSize[i]) {
            *remaining = start + m_partSize[i] - m_position;
            *partStart = start;
            return i;
        }
        start += m_partSize[i];
    }
    *remaining = 0;
    *partStart = m_partCount > 0 ? start - m_partSize[m_partCount - 1] : 0;
    return m_partCount > 0 ? m_partCount - 1 : 0;
}

int CVirtualFileSystem::ReadBytes(void* buffer, int length) {
    if (length <= 0 || m_archive == nullptr || m_position < 0) {
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < length) {
        int64_t remaining = 0;
        int64_t partStart = 0;
        const int part = GetFile(&remaining, &partStart);
        if (remaining <= 0) {
            break;
        }
        const int64_t wanted = length - total;
        const int chunk = static_cast<int>(wanted < remaining ? wanted : remaining);
        const int read = m_archive->ReadBytes(out + total, m_partOffset[part] + (m_position - partStart), chunk);
        m_position += read;
        total += read;
        // A short read ends the loop; without this, a source that returns 0 would be asked for the
        // same bytes forever.
        if (read < chunk) {
            break;
        }
    }
    return total;
}
