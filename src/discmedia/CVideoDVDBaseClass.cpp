/*
 * Converts the DVD playback time between its BCD fields and plain frame counts or milliseconds;
 * the top two bits of frame_u carry the rate and the low six the BCD frame number.
 */
#include "discmedia/CVideoDVDBaseClass.h"

namespace {

const unsigned char RATE_25 = 0x40;
const unsigned char RATE_30 = 0xC0;

int rateOf(const _PGC_PB_TM* time) {
    const unsigned char bits = time->frame_u & 0xC0;
    return bits == RATE_25 ? 25 : (bits == RATE_30 ? 30 : 1);
}

} // namespace

int CVideoDVDBaseClass::Seconds(const _PGC_PB_TM* time) {
    return FromBCD(time->hour) * 3600 + FromBCD(time->minute) * 60 + FromBCD(time->second);
}

int CVideoDVDBaseClass::PGC_PB_TM2FrameCount(const _PGC_PB_TM* time) {
    return rateOf(time) * Seconds(time) + FromBCD(time->frame_u & 0x3F);
}

int64_t CVideoDVDBaseClass::PGC_PB_TM2Milliseconds(const _PGC_PB_TM* time) {
    const int64_t frames = PGC_PB_TM2FrameCount(time);
    if ((time->frame_u & 0xC0) == RATE_25) {
        return frames * 40;
    }
    // Multiplying first leaves a single truncation, at the end: 30 frames give exactly 1001 ms.
    return frames * 1001 / 30;
}

void CVideoDVDBaseClass::FrameCount2PGC_PB_TM(int frames, int rate, _PGC_PB_TM* out) {
    if (rate == 0) {
        rate = (out->frame_u & 0xC0) == RATE_30 ? 30 : 25;
    }
    if (rate != 25 && rate != 30) {
        return;
    }
    if (frames < 0) {
        frames = 0;
    }
    // At rate 25, 90061 frames are 3602 seconds and 11 frames, stored as 01:00:02 with frame_u
    // 0x51.
    const int seconds = frames / rate;
    out->hour = ToBCD(seconds / 3600);
    out->minute = ToBCD((seconds / 60) % 60);
    out->second = ToBCD(seconds % 60);
    out->frame_u = static_cast<unsigned char>((rate == 25 ? RATE_25 : RATE_30) | (ToBCD(frames % rate) & 0x3F));
}
