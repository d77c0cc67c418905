/*
 * Keeps an owned copy of a table's bytes and hands it out again, with two helpers for derived
 * classes: a room check and padding to whole sectors.
 */
#include "discmedia/CBinaryIfoObject.h"

#include <cstring>
#include <new>

CBinaryIfoObject::~CBinaryIfoObject() { delete[] m_data; }

bool CBinaryIfoObject::Set(const unsigned char* data, int size) {
    delete[] m_data;
    // The old table goes before the checks, so a failed Set leaves the object empty, not with its
    // former content.
    m_data = nullptr;
    m_size = 0;
    if (size < 0 || (size > 0 && data == nullptr)) {
        return false;
    }
    if (size > 0) {
        m_data = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
        if (m_data == nullptr) {
            return false;
        }
        std::memcpy(m_data, data, static_cast<size_t>(size));
    }
    m_size = size;
    return true;
}

bool CBinaryIfoObject::Get(unsigned char* out, int* size) {
    if (!HasRoom(out, size, m_size)) {
        return false;
    }
    if (m_size > 0) {
        std::memcpy(out, m_data, static_cast<size_t>(m_size));
    }
    return true;
}

bool CBinaryIfoObject::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = m_size;
    return true;
}

bool CBinaryIfoObject::HasRoom(unsigned char* out, int* size, int needed) {
    if (out == nullptr || size == nullptr || *size < needed) {
        return false;
    }
    *size = needed;
    return true;
}

int CBinaryIfoObject::PadToSector(unsigned char* out, int length) {
    // Rounds up to 2048: 2049 gives 4096, while 2048 stays. The caller must have room for the
    // rounded length, not just for length.
    const int padded = (length + 2047) / 2048 * 2048;
    std::memset(out + length, 0, static_cast<size_t>(padded - length));
    return padded;
}
