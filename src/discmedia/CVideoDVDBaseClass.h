// Conversions of the DVD-Video playback-time format.
#pragma once

#include "discmedia/IfoTypes.h"

class CVideoDVDBaseClass {
public:
    // rate × (h × 3600 + m × 60 + s) + frames; rate 25 for the rate bits
    // 01, 30 for 11, 1 otherwise.
    static int PGC_PB_TM2FrameCount(const _PGC_PB_TM* time);
    // 40 ms a frame at 25 frames per second, otherwise 1001/30 ms.
    static int64_t PGC_PB_TM2Milliseconds(const _PGC_PB_TM* time);
    // The BCD time of frames at rate (25 or 30, or 0 for the rate bits
    // already in out).
    static void FrameCount2PGC_PB_TM(int frames, int rate, _PGC_PB_TM* out);
    // h × 3600 + m × 60 + s, frames ignored.
    static int Seconds(const _PGC_PB_TM* time);
    static int FromBCD(unsigned char value) { return (value >> 4) * 10 + (value & 0x0F); }
    static unsigned char ToBCD(int value) { return static_cast<unsigned char>(((value / 10) % 10) << 4 | (value % 10)); }
    // One line of text for the 8-byte navigation command cmd (at least
    // DVD_COMMAND_TEXT_SIZE bytes), as DVDCommandText writes it.
    static void DisassembleInstruction(const unsigned char* cmd, char* text);
};
