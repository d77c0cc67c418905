/*
 * Swaps byte order by masks and shifts, and turns byte counts into sectors.
 */
#include "discmedia/ByteOrder.h"

unsigned ByteSwap32(unsigned value) {
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

unsigned short ByteSwap16(unsigned short value) {
    return static_cast<unsigned short>(((value & 0xFFu) << 8) | (value >> 8));
}

// Rounds up without overflow: 2049 gives 1 + 1 = 2.
unsigned Bytes2Sectors(unsigned n) { return n / 2048 + (n % 2048 != 0 ? 1 : 0); }

// 2009-09-10 14:55:12 UTC.
unsigned GetSecondsFromJan1904() { return 3335439312u; }
