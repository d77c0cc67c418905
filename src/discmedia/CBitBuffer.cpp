/*
 * Turns values into big-endian bytes and stores only those that fall inside the window.
 * InitializeBuffer must come first, as it sets the output, skip and capacity that all writes then
 * use up. Bits gather in one partial byte, and the byte-wise writers flush it through AlignBuffer
 * before adding their own. Past the end of the window, writing goes on without storing, so callers
 * need not stop.
 */
#include "discmedia/CBitBuffer.h"

#include <cstring>

void CBitBuffer::InitializeBuffer(unsigned char* out, int skip, int capacity) {
    m_bitsFree = 8;
    m_assembled = 0;
    m_out = out;
    m_skipLeft = skip > 0 ? skip : 0;
    m_capacityLeft = capacity > 0 ? capacity : 0;
    m_stored = 0;
}

bool CBitBuffer::PutByte(unsigned char byte) {
    if (m_skipLeft > 0) {
        --m_skipLeft;
    } else if (m_capacityLeft > 0) {
        *m_out++ = byte;
        ++m_stored;
        --m_capacityLeft;
    }
    // Tells whether room is left, not whether this byte was stored: the byte that fills the window
    // returns false.
    return m_capacityLeft > 0;
}

bool CBitBuffer::AlignBuffer() {
    if (m_bitsFree == 8) {
        return m_capacityLeft > 0;
    }
    const unsigned char byte = m_assembled;
    m_bitsFree = 8;
    m_assembled = 0;
    return PutByte(byte);
}

bool CBitBuffer::WriteBits(unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        // Bits fill the byte from the top: the value 5 in 3 bits on a fresh byte gives 0xA0 once
        // aligned.
        m_assembled = static_cast<unsigned char>(m_assembled | (((value >> i) & 1u) << (m_bitsFree - 1)));
        if (--m_bitsFree == 0) {
            AlignBuffer();
        }
    }
    return m_capacityLeft > 0;
}

bool CBitBuffer::WriteAlignedChars(const char* text, int count) {
    return WriteBinaryBuffer(reinterpret_cast<const unsigned char*>(text), count);
}

bool CBitBuffer::WriteBinaryBuffer(const unsigned char* data, int count) {
    AlignBuffer();
    if (count <= 0) {
        return m_capacityLeft > 0;
    }
    // The part before the window is passed over and the part after it
    // dropped as a whole, as byte by byte.
    const int skipped = count < m_skipLeft ? count : m_skipLeft;
    m_skipLeft -= skipped;
    const int stored = count - skipped < m_capacityLeft ? count - skipped : m_capacityLeft;
    if (stored > 0) {
        std::memcpy(m_out, data + skipped, static_cast<size_t>(stored));
        m_out += stored;
        m_stored += stored;
        m_capacityLeft -= stored;
    }
    return m_capacityLeft > 0;
}

bool CBitBuffer::WriteAlignedZeroBuffer(int count) {
    AlignBuffer();
    // Whole runs of the window are skipped or dropped without a loop.
    if (count > 0 && m_skipLeft > 0) {
        const int skipped = count < m_skipLeft ? count : m_skipLeft;
        m_skipLeft -= skipped;
        count -= skipped;
    }
    // The header's padding is megabytes of zeros: one fill, not a byte at a
    // time.
    const int stored = count < m_capacityLeft ? count : m_capacityLeft;
    if (stored > 0) {
        std::memset(m_out, 0, static_cast<size_t>(stored));
        m_out += stored;
        m_stored += stored;
        m_capacityLeft -= stored;
    }
    return m_capacityLeft > 0;
}

bool CBitBuffer::Write32BitValueMotorola(int value) {
    // As unsigned, a negative value shifts out its two's complement bytes: -1 is written as four
    // bytes of 0xFF.
    const unsigned v = static_cast<unsigned>(value);
    AlignBuffer();
    PutByte(static_cast<unsigned char>(v >> 24));
    PutByte(static_cast<unsigned char>(v >> 16));
    PutByte(static_cast<unsigned char>(v >> 8));
    return PutByte(static_cast<unsigned char>(v));
}

bool CBitBuffer::Write16BitValueMotorola(int value) {
    const unsigned v = static_cast<unsigned>(value);
    AlignBuffer();
    PutByte(static_cast<unsigned char>(v >> 8));
    return PutByte(static_cast<unsigned char>(v));
}

bool CBitBuffer::Write8BitValue(int value) {
    AlignBuffer();
    return PutByte(static_cast<unsigned char>(value));
}

bool CBitBuffer::WriteVersionAndFlags(int version, int flags) {
    // Only the low 24 bits of the flags are written, after one byte of version.
    const unsigned f = static_cast<unsigned>(flags);
    Write8BitValue(version);
    PutByte(static_cast<unsigned char>(f >> 16));
    PutByte(static_cast<unsigned char>(f >> 8));
    return PutByte(static_cast<unsigned char>(f));
}

bool CBitBuffer::Write4BytesDescriptorLength(int n) {
    const unsigned v = static_cast<unsigned>(n);
    AlignBuffer();
    // Seven bits to a byte, with the top bit set on all but the last: 300 becomes 80 80 82 2C in
    // hex. Four bytes hold 28 bits, so higher bits of n are lost.
    PutByte(static_cast<unsigned char>(0x80 | ((v >> 21) & 0x7F)));
    PutByte(static_cast<unsigned char>(0x80 | ((v >> 14) & 0x7F)));
    PutByte(static_cast<unsigned char>(0x80 | ((v >> 7) & 0x7F)));
    return PutByte(static_cast<unsigned char>(v & 0x7F));
}
