/*
 * Builds one track of an MP4 movie as a tree of boxes. SetTrackType on the track box attaches the
 * children that suit the track type, and has to run before SetParameters, which reaches only
 * children already attached. The base class then asks a box for its length, writes that, and calls
 * WriteAtomContent, so the two methods of a box must agree to the byte. Durations, delays and
 * languages come from the shared movie description at the time of the call.
 */
#include "discmedia/CAtomTRAK.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CLanguageCodes.h"

#include <cstring>

namespace {

// Three letters of five bits each, counted from a = 1: e, n, g are 5, 14, 7, and 5 * 1024 + 14 *
// 32 + 7 = 5575.
const int LANGUAGE_ENGLISH = 5575;     // "eng"
const int LANGUAGE_UNDEFINED = 21956;  // "und"
// Must match the id in the chapter track's own header, which is its track number plus one, so that
// track needs number 9.
const uint32_t CHAPTER_TRACK_ID = 10;

const unsigned char PROFILE_UUID_TAIL[12] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

uint32_t Larger(uint32_t a, uint32_t b) { return a > b ? a : b; }

// The duration of the track of a box: the video lasts at least as long as a
// still and, when it has data, audio stream 0.
uint32_t VideoTrackDuration(const CMP4Parameters& m) {
    uint32_t d = Larger(m.duration[TrackVideo][0], m.stillDuration);
    if (!m.blocks[TrackAudio][0].empty()) {
        d = Larger(d, m.duration[TrackAudio][0]);
    }
    return d;
}

} // namespace

// The clock is read once, so a header written through several windows carries the same time in
// each.
CAtomTKHD::CAtomTKHD() : m_time(GetSecondsFromJan1904()) {}

void CAtomTKHD::WriteAtomContent(CBitBuffer* buffer) {
    int flags = 7; // enabled, in the movie, in the preview
    if (m_trackType == TrackAudio) {
        // Bit 1 is enabled, bit 2 in the movie: the default audio track gets both, the others are
        // present but switched off.
        flags = m_default ? 3 : 2;
    } else if (m_trackType == TrackChapterText) {
        flags = 14;
    }
    uint32_t duration = 0;
    if (m_movie != nullptr) {
        duration = m_trackType == TrackVideo ? VideoTrackDuration(*m_movie)
                                             : m_movie->duration[m_trackType][m_streamIndex];
    }
    buffer->WriteAlignedChars("tkhd", 4);
    buffer->WriteVersionAndFlags(0, flags);
    buffer->Write32BitValueMotorola(static_cast<int>(m_time));
    buffer->Write32BitValueMotorola(static_cast<int>(m_time));
    buffer->Write32BitValueMotorola(m_trackNumber + 1);
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(static_cast<int>(duration));
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(0);
    buffer->Write16BitValueMotorola(0);                                // layer
    // Audio tracks share group 1, of which a player picks one; 0 means no group.
    buffer->Write16BitValueMotorola(m_trackType == TrackAudio ? 1 : 0); // alternate group
    buffer->Write16BitValueMotorola(m_trackType == TrackAudio ? 0x0100 : 0);
    buffer->Write16BitValueMotorola(0);
    WriteUnityMatrix(buffer);
    const bool video = m_trackType == TrackVideo && m_movie != nullptr;
    // Width and height are 16.16 fixed point: 1920 becomes 0x07800000.
    buffer->Write32BitValueMotorola(video ? static_cast<int>(m_movie->videoWidth << 16) : 0);
    buffer->Write32BitValueMotorola(video ? static_cast<int>(m_movie->videoHeight << 16) : 0);
}

// Fills at most three entries, in playing order; the arrays of both callers have exactly that
// size.
int CAtomELST::Edits(Edit* edits) const {
    if (m_movie == nullptr) {
        return 0;
    }
    const CMP4Parameters& m = *m_movie;
    int n = 0;
    switch (m_trackType) {
    case TrackVideo: {
        if (m.videoDelay > 0) {
            // A media time of -1 marks an empty edit: nothing is shown for the length of the
            // delay.
            edits[n++] = {m.videoDelay, -1, 1};
        }
        uint32_t mediaEnd = 0;
        const int extension = GetVideoExtension(&mediaEnd);
        // The pictures are shown from the first composition offset on (the
        // audio waits as long): the edit lasts that much longer than the
        // samples, or the last pictures would fall outside it and never show.
        const uint32_t firstOffset = m.compositionOffsets.empty() ? 0 : m.compositionOffsets.front().value;
        // With a media end of 1040, an extension of 2040 and a first offset of 80, the media edit
        // lasts 1040 and the dwell 2040, together a movie of 3000 plus the offset. Without an
        // extension, a duration of 1000 gives one edit of 1080.
        edits[n++] = {extension > 0 ? mediaEnd : m.duration[TrackVideo][0] + firstOffset, 0, 1};
        if (extension > 0) {
            edits[n++] = {static_cast<uint32_t>(extension), static_cast<int32_t>(mediaEnd), 0};
        }
        break;
    }
    case TrackAudio:
        if (m_streamIndex < CMP4Parameters::AUDIO_STREAMS && m.audioDelay[m_streamIndex] > 0) {
            edits[n++] = {m.audioDelay[m_streamIndex], -1, 1};
        }
        edits[n++] = {m.duration[TrackAudio][m_streamIndex], 0, 1};
        break;
    default:
        edits[n++] = {m.duration[m_trackType][m_streamIndex], 0, 1};
        break;
    }
    return n;
}

uint32_t CAtomELST::GetAtomLength() {
    Edit edits[3];
    // Header, version and count take 16 bytes and an edit 12, so a delay and the media give 40.
    return 16 + 12 * static_cast<uint32_t>(Edits(edits));
}

void CAtomELST::WriteAtomContent(CBitBuffer* buffer) {
    Edit edits[3];
    const int n = Edits(edits);
    buffer->WriteAlignedChars("elst", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(n);
    for (int i = 0; i < n; ++i) {
        buffer->Write32BitValueMotorola(static_cast<int>(edits[i].duration));
        buffer->Write32BitValueMotorola(edits[i].mediaTime);
        buffer->Write16BitValueMotorola(edits[i].rate);
        buffer->Write16BitValueMotorola(0);
    }
}

void CAtomEDTS::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("edts", 4); }

CAtomMDHD::CAtomMDHD() : m_time(GetSecondsFromJan1904()) {}

int CAtomMDHD::Language() const {
    switch (m_trackType) {
    case TrackVideo:
        return LANGUAGE_ENGLISH;
    case TrackChapterText:
        return LANGUAGE_UNDEFINED;
    default:
        break;
    }
    // The fifth byte stays zero, so the code is terminated even when all four bytes of the field
    // are letters. A field of 0x6E65 gives "en".
    char code[5] = {};
    if (m_movie != nullptr && m_movie->audioLanguages != nullptr && m_trackType == TrackAudio &&
        m_streamIndex < CMP4Parameters::AUDIO_STREAMS) {
        // The language field holds the letters from its lowest byte on.
        const uint32_t field = static_cast<uint32_t>(m_movie->audioLanguages[m_streamIndex].language);
        for (int i = 0; i < 4; ++i) {
            code[i] = static_cast<char>(field >> (8 * i));
        }
    }
    return CLanguageCodes(code).GetQTLanguageCode();
}

void CAtomMDHD::WriteAtomContent(CBitBuffer* buffer) {
    uint32_t duration = 0;
    if (m_movie != nullptr) {
        // The media's own length: unlike the duration in the track header, it does not grow with
        // audio stream 0.
        duration = m_trackType == TrackVideo ? Larger(m_movie->duration[TrackVideo][0], m_movie->stillDuration)
                                             : m_movie->duration[m_trackType][m_streamIndex];
    }
    buffer->WriteAlignedChars("mdhd", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(static_cast<int>(m_time));
    buffer->Write32BitValueMotorola(static_cast<int>(m_time));
    buffer->Write32BitValueMotorola(static_cast<int>(CMP4Parameters::TIME_SCALE));
    buffer->Write32BitValueMotorola(static_cast<int>(duration));
    buffer->Write16BitValueMotorola(Language());
    buffer->Write16BitValueMotorola(0);
}

namespace {

struct Handler {
    const char* type;
    const char* name;
};

Handler HandlerOf(MyTrackType type) {
    switch (type) {
    case TrackVideo:
        return {"vide", "YEX Video Media Handler"};
    case TrackAudio:
        return {"soun", "YEX Audio Media Handler"};
    case TrackChapterText:
        return {"text", "YEX Chapter Media Handler"};
    default:
        return {"meta", "YEX Meta Media Handler"};
    }
}

} // namespace

uint32_t CAtomHDLR::GetAtomLength() {
    // 32 bytes of fixed fields, the name and its closing zero: the 23 characters of the video name
    // give 56.
    return 32 + static_cast<uint32_t>(std::strlen(HandlerOf(m_trackType).name)) + 1;
}

void CAtomHDLR::WriteAtomContent(CBitBuffer* buffer) {
    const Handler handler = HandlerOf(m_trackType);
    buffer->WriteAlignedChars("hdlr", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(0);
    buffer->WriteAlignedChars(handler.type, 4);
    buffer->WriteAlignedZeroBuffer(12);
    buffer->WriteAlignedChars(handler.name, static_cast<int>(std::strlen(handler.name)) + 1);
}

uint32_t CAtomTREF::GetAtomLength() {
    // Only a chapter track that the movie holds is referred to: a reference
    // to a track left out makes readers report an error on every open.
    return m_movie != nullptr && m_movie->chapterCount > 0 ? 20 : 0;
}

void CAtomTREF::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("tref", 4);
    // The inner box counts itself: size, type and one track id make 12, and the outer header
    // brings that to 20.
    buffer->Write32BitValueMotorola(12);
    buffer->WriteAlignedChars("chap", 4);
    buffer->Write32BitValueMotorola(static_cast<int>(CHAPTER_TRACK_ID));
}

void CAtomUDTA::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("udta", 4);
    buffer->Write32BitValueMotorola(14);
    buffer->WriteAlignedChars("name", 4);
    buffer->WriteAlignedChars("Stereo", 6);
}

void CAtomUUIDTrack::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("uuid", 4);
    buffer->WriteAlignedChars("USMT", 4);
    buffer->WriteBinaryBuffer(PROFILE_UUID_TAIL, 12);
    // The inner box is size, type and five 32-bit values, 28 bytes; with the 24 before it that
    // makes the fixed length of 52.
    buffer->Write32BitValueMotorola(28);
    buffer->WriteAlignedChars("MTDT", 4);
    buffer->Write32BitValueMotorola(0x00010012);
    buffer->Write32BitValueMotorola(10);
    buffer->Write32BitValueMotorola(0x55C40000);
    buffer->Write32BitValueMotorola(1);
    buffer->Write32BitValueMotorola(0);
}

CAtomMDIA::CAtomMDIA() {
    AddSubAtom(&m_mdhd);
    AddSubAtom(&m_hdlr);
    AddSubAtom(&m_minf);
}

void CAtomMDIA::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("mdia", 4); }

// Length 0 makes the base pass over the track with its whole subtree, and adds nothing to the
// parent's total.
uint32_t CAtomTRAK::GetAtomLength() { return TrackPresent() ? CBaseAtom::GetAtomLength() : 0; }

void CAtomTRAK::SetTrackType(MyTrackType type, int trackNumber, int streamIndex) {
    // Clearing first keeps a second call from listing a child twice.
    ClearSubAtoms();
    AddSubAtom(&m_tkhd);
    AddSubAtom(&m_edts);
    AddSubAtom(&m_mdia);
    if (type == TrackVideo) {
        AddSubAtom(&m_tref);
    } else if (type == TrackAudio) {
        AddSubAtom(&m_udta);
    }
    AddSubAtom(&m_uuid);
    // Comes last because the base hands the track on only to children already attached; called
    // earlier, they would keep their old track.
    CBaseAtom::SetTrackType(type, trackNumber, streamIndex);
}

void CAtomTRAK::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("trak", 4); }
