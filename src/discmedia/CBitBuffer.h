// A writer of big-endian values through a window: the first "skip" bytes
// produced are passed over, the next "capacity" bytes are stored, the rest
// is dropped. Writing any byte range of a box tree thus costs no buffer of
// the whole tree.
#pragma once

class CBitBuffer {
public:
    CBitBuffer() = default;

    void InitializeBuffer(unsigned char* out, int skip, int capacity);
    // Pads the byte being assembled with zero bits and puts it out.
    bool AlignBuffer();
    // The low count bits of value, most significant first.
    bool WriteBits(unsigned value, int count);
    bool WriteAlignedChars(const char* text, int count);
    bool WriteBinaryBuffer(const unsigned char* data, int count);
    bool WriteAlignedZeroBuffer(int count);
    bool Write32BitValueMotorola(int value);
    bool Write16BitValueMotorola(int value);
    bool Write8BitValue(int value);
    bool WriteVersionAndFlags(int version, int flags);
    // The size field of an ISO/IEC 14496-1 descriptor, always in four bytes.
    bool Write4BytesDescriptorLength(int n);

    int GetOffsetLeft() const { return m_skipLeft; }
    void ReduceOffset(int n) { m_skipLeft -= n; }
    int GetBufferLeft() const { return m_capacityLeft; }
    int GetBytesStored() const { return m_stored; }
    unsigned char* GetOutput() const { return m_out; }

private:
    bool PutByte(unsigned char byte);

    int m_bitsFree = 8;
    unsigned char m_assembled = 0;
    unsigned char* m_out = nullptr;
    int m_capacityLeft = 0;
    int m_skipLeft = 0;
    int m_stored = 0;
};
