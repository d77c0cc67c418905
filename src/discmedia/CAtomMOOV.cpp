/*
 * Writes the top-level boxes of the movie and builds its track list. The values come from the
 * shared CMP4Parameters behind m_movie; the boxes that read it have fallbacks for a null pointer.
 * CAtomMOOV attaches the header, the object descriptor and the video track when constructed, while
 * the audio and chapter tracks wait for InitializeAudioTracks. CAtomFREE is sized last, by
 * SetUsedSpace, once the length of the boxes before it is known.
 */
#include "discmedia/CAtomMOOV.h"

#include "discmedia/ByteOrder.h"

namespace {

// The last 12 bytes of the 16-byte UUID; the characters "PROF" written before them are its first
// four.
const unsigned char PROFILE_UUID_TAIL[12] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

// The frame rate of a frame-rate code in 16.16 fixed point.
int FrameRateFixed(uint32_t code) {
    // Each value is the rate times 65536, rounded: 25 * 65536 = 1638400, and 30000/1001 * 65536
    // gives 1964116. A code other than 1 or 2, 0 included, counts as 23.976.
    switch (code) {
    case 1:
        return 1638400; // 25
    case 2:
        return 1964116; // 29.97
    default:
        return 1571293; // 23.976
    }
}

} // namespace

void CAtomFTYP::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("ftyp", 4);
    buffer->WriteAlignedChars("MSNV", 4);
    buffer->Write32BitValueMotorola(512);
    // Four compatible brands of four characters each; the space belongs to "M4V ".
    buffer->WriteAlignedChars("MSNVM4V mp41isom", 16);
}

void CAtomUUIDMain::WriteAtomContent(CBitBuffer* buffer) {
    // Stands in when there is no movie, so that the box keeps its 148 bytes: 32 up to the first
    // section, then sections of 20, 44 and 52. The audio section describes stream 0, whichever
    // stream is preferred.
    static const CMP4Parameters EMPTY;
    const CMP4Parameters& m = m_movie != nullptr ? *m_movie : EMPTY;
    buffer->WriteAlignedChars("uuid", 4);
    buffer->WriteAlignedChars("PROF", 4);
    buffer->WriteBinaryBuffer(PROFILE_UUID_TAIL, 12);
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(3);

    buffer->Write32BitValueMotorola(20);
    buffer->WriteAlignedChars("FPRF", 4);
    buffer->WriteAlignedZeroBuffer(12);

    buffer->Write32BitValueMotorola(44);
    buffer->WriteAlignedChars("APRF", 4);
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(2);
    buffer->WriteAlignedChars("mp4a", 4);
    buffer->Write32BitValueMotorola(527);
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioBitRate[0]));
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioBitRate[0]));
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioSampleRate[0]));
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioChannels[0]));

    buffer->Write32BitValueMotorola(52);
    buffer->WriteAlignedChars("VPRF", 4);
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(1);
    buffer->WriteAlignedChars("avc1", 4);
    buffer->Write16BitValueMotorola(333);
    buffer->Write16BitValueMotorola(21);
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(static_cast<int>(m.videoBitRate));
    buffer->Write32BitValueMotorola(static_cast<int>(m.videoBitRate));
    buffer->Write32BitValueMotorola(FrameRateFixed(m.frameRateCode));
    buffer->Write32BitValueMotorola(FrameRateFixed(m.frameRateCode));
    buffer->Write16BitValueMotorola(static_cast<int>(m.videoWidth));
    buffer->Write16BitValueMotorola(static_cast<int>(m.videoHeight));
    buffer->Write32BitValueMotorola(65537);
}

CAtomMVHD::CAtomMVHD() : m_time(GetSecondsFromJan1904()) {}

void CAtomMVHD::WriteAtomContent(CBitBuffer* buffer) {
    uint32_t duration = 0;
    uint32_t nextTrack = CMP4Parameters::FIRST_TRACK_COUNTER + 1;
    if (m_movie != nullptr) {
        // The movie lasts as long as the longest of the still duration, the video and the audio
        // streams: 0, 900 and 950 give 950. The chapter-text track has no say in it.
        duration = m_movie->stillDuration;
        if (m_movie->duration[TrackVideo][0] > duration) {
            duration = m_movie->duration[TrackVideo][0];
        }
        for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
            if (m_movie->duration[TrackAudio][j] > duration) {
                duration = m_movie->duration[TrackAudio][j];
            }
        }
        nextTrack = m_movie->trackCounter + 1;
    }
    buffer->WriteAlignedChars("mvhd", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(static_cast<int>(m_time));
    buffer->Write32BitValueMotorola(static_cast<int>(m_time));
    buffer->Write32BitValueMotorola(static_cast<int>(CMP4Parameters::TIME_SCALE));
    buffer->Write32BitValueMotorola(static_cast<int>(duration));
    buffer->Write32BitValueMotorola(0x00010000); // rate 1.0
    buffer->Write16BitValueMotorola(0x0100);     // volume 1.0
    buffer->Write16BitValueMotorola(0);
    buffer->WriteAlignedZeroBuffer(8);
    WriteUnityMatrix(buffer);
    buffer->WriteAlignedZeroBuffer(24);
    buffer->Write32BitValueMotorola(static_cast<int>(nextTrack));
}

void CAtomIODS::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("iods", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write8BitValue(0x10); // MP4 initial object descriptor
    // The 7 bytes are the 2-byte value and the 5 profile bytes that follow.
    buffer->Write4BytesDescriptorLength(7);
    buffer->Write16BitValueMotorola(0x004F);
    const unsigned char profiles[5] = {0xFF, 0xFF, 0x00, 0x00, 0xFF};
    buffer->WriteBinaryBuffer(profiles, 5);
}

void CAtomFREE::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("free", 4);
    buffer->WriteAlignedZeroBuffer(static_cast<int>(m_payload));
}

void CAtomFREE::SetUsedSpace(uint32_t used) {
    const uint32_t header = m_movie != nullptr ? m_movie->headerSize : CMP4Parameters::HEADER_SIZE;
    // With a header size of 1000 and 700 bytes used, the payload is 284: 700 + (8 + 284) + 8 =
    // 1000. Testing before subtracting keeps the unsigned result from wrapping.
    m_payload = header >= used + 16 ? header - used - 16 : 0;
}

uint32_t CAtomMDAT::GetAtomLength() { return m_movie != nullptr ? m_movie->mdatPayload + 8 : 8; }

void CAtomMDAT::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("mdat", 4);
    const uint32_t payload = GetAtomLength() - 8;
    // The size field announces the whole payload, but at most ZERO_TAIL zero bytes of it are
    // written here.
    buffer->WriteAlignedZeroBuffer(static_cast<int>(payload < ZERO_TAIL ? payload : ZERO_TAIL));
}

// Slot 0 of m_tracks is the video track, slot 1 + j belongs to audio stream j and slot 9 to the
// chapter text.
CAtomMOOV::CAtomMOOV() {
    AddSubAtom(&m_mvhd);
    AddSubAtom(&m_iods);
    AddTrack(m_tracks[0], TrackVideo, 0, 0);
}

void CAtomMOOV::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("moov", 4); }

// Numbers follow the order of adding, not the stream index: mask 5 with stream 2 preferred gives
// stream 2 number 1 and stream 0 number 2. If the preferred stream is out of range or not in the
// mask, the lowest stream in the mask becomes the default. Nothing is cleared here, so call it
// once per object.
void CAtomMOOV::InitializeAudioTracks(int audioMask, int preferredAudio) {
    int number = 1;
    bool haveDefault = false;
    if (preferredAudio >= 0 && preferredAudio < CMP4Parameters::AUDIO_STREAMS && (audioMask >> preferredAudio) & 1) {
        CAtomTRAK& track = m_tracks[1 + preferredAudio];
        AddTrack(track, TrackAudio, number++, preferredAudio);
        track.SetDefaultTrack();
        haveDefault = true;
    }
    for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        if (j == preferredAudio || ((audioMask >> j) & 1) == 0) {
            continue;
        }
        CAtomTRAK& track = m_tracks[1 + j];
        AddTrack(track, TrackAudio, number++, j);
        if (!haveDefault) {
            track.SetDefaultTrack();
            haveDefault = true;
        }
    }
    AddTrack(m_tracks[CHAPTER_TRACK], TrackChapterText, CHAPTER_TRACK, 0);
}

void CAtomMOOV::AddTrack(CAtomTRAK& track, MyTrackType type, int number, int stream) {
    // A child takes the stream of the box it is added to: the track's own
    // comes after.
    AddSubAtom(&track);
    track.SetTrackType(type, number, stream);
}
