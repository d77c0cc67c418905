/*
 * Writes the sample table of a track: how its samples are coded, how long they last, how large
 * they are and where they lie. CAtomSTBL::SetTrackType picks the child boxes for the kind of
 * track, and each child then takes its data from the shared movie by track type and stream index.
 * Every GetAtomLength here must agree with what the matching WriteAtomContent puts out plus the
 * 4-byte size field, because the sizes and offsets of other boxes build on it.
 */
#include "discmedia/CAtomSTBL.h"

namespace {

// A configuration length that the buffer of CONFIG_ROOM bytes can hold; a
// longer one is written as empty, in the length as in the contents.
uint32_t StoredLength(uint32_t length) { return length <= CMP4Parameters::CONFIG_ROOM ? length : 0; }

// Euclid's algorithm. The result is 0 only when both arguments are 0; with one of them 0 it is the
// other.
uint32_t PixelAspectGcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

} // namespace

// The length of the one sample entry, its own size field included. For video, 110 is 86 bytes of
// fixed fields, 16 of "pasp" and the 8-byte head of "avcC"; for audio, 82 is 36 bytes of fixed
// fields and 46 of "esds" around the configuration. A field added to an entry has to be added here
// as well.
uint32_t CAtomSTSD::EntryLength() const {
    if (m_movie == nullptr) {
        return 8;
    }
    switch (m_trackType) {
    case TrackVideo:
        return StoredLength(m_movie->avcConfigLength) + 110;
    case TrackAudio:
        return m_streamIndex < CMP4Parameters::AUDIO_STREAMS
                   ? StoredLength(m_movie->audioConfigLength[m_streamIndex]) + 82
                   : 82;
    case TrackChapterText:
        return 59;
    default:
        return 8;
    }
}

uint32_t CAtomSTSD::GetAtomLength() { return 16 + EntryLength(); }

void CAtomSTSD::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("stsd", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(1);
    // Without a movie there is nothing to describe: an empty 8-byte entry keeps the count of 1
    // true and matches EntryLength.
    if (m_movie == nullptr) {
        buffer->Write32BitValueMotorola(8);
        buffer->WriteAlignedChars("meta", 4);
        return;
    }
    switch (m_trackType) {
    case TrackVideo:
        WriteVideoEntry(buffer);
        break;
    case TrackAudio:
        WriteAudioEntry(buffer);
        break;
    case TrackChapterText:
        WriteTextEntry(buffer);
        break;
    default:
        buffer->Write32BitValueMotorola(8);
        buffer->WriteAlignedChars("meta", 4);
        break;
    }
}

void CAtomSTSD::WriteVideoEntry(CBitBuffer* buffer) {
    const CMP4Parameters& m = *m_movie;
    buffer->Write32BitValueMotorola(static_cast<int>(EntryLength()));
    buffer->WriteAlignedChars("avc1", 4);
    buffer->WriteAlignedZeroBuffer(6);
    buffer->Write16BitValueMotorola(1); // data reference index
    buffer->Write16BitValueMotorola(0);
    buffer->Write16BitValueMotorola(0);
    buffer->WriteAlignedZeroBuffer(12);
    buffer->Write16BitValueMotorola(static_cast<int>(m.videoWidth));
    buffer->Write16BitValueMotorola(static_cast<int>(m.videoHeight));
    buffer->Write32BitValueMotorola(0x00480000); // 72 dpi
    buffer->Write32BitValueMotorola(0x00480000);
    buffer->Write32BitValueMotorola(0);
    buffer->Write16BitValueMotorola(1); // frames per sample
    buffer->WriteAlignedZeroBuffer(32);  // no compressor name
    buffer->Write16BitValueMotorola(24);
    buffer->Write16BitValueMotorola(0xFFFF);

    // The pixel aspect ratio is the display ratio divided by the ratio of width to height, kept in
    // integers. For 16:9 shown from 1440x1080, a = 16 * 1080 = 17280 and b = 9 * 1440 = 12960;
    // their divisor 4320 reduces them to 4:3.
    uint32_t a = m.aspectX * m.videoHeight;
    uint32_t b = m.aspectY * m.videoWidth;
    uint32_t g = b == 0 ? 1 : PixelAspectGcd(a, b);
    if (g == 0) {
        g = 1;
    }
    buffer->Write32BitValueMotorola(16);
    buffer->WriteAlignedChars("pasp", 4);
    buffer->Write32BitValueMotorola(static_cast<int>(a / g));
    buffer->Write32BitValueMotorola(static_cast<int>(b / g));

    // The same clamped length serves the size field and the copy, so an oversized configuration
    // leaves an "avcC" of just 8 bytes.
    const uint32_t length = StoredLength(m.avcConfigLength);
    buffer->Write32BitValueMotorola(static_cast<int>(length + 8));
    buffer->WriteAlignedChars("avcC", 4);
    buffer->WriteBinaryBuffer(m.avcConfig, static_cast<int>(length));
}

void CAtomSTSD::WriteAudioEntry(CBitBuffer* buffer) {
    const CMP4Parameters& m = *m_movie;
    const int j = m_streamIndex < CMP4Parameters::AUDIO_STREAMS ? m_streamIndex : 0;
    const uint32_t s = StoredLength(m.audioConfigLength[j]);
    buffer->Write32BitValueMotorola(static_cast<int>(s + 82));
    buffer->WriteAlignedChars("mp4a", 4);
    buffer->WriteAlignedZeroBuffer(6);
    buffer->Write16BitValueMotorola(1); // data reference index
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(0);
    buffer->Write16BitValueMotorola(static_cast<int>(m.audioChannels[j]));
    buffer->Write16BitValueMotorola(static_cast<int>(m.audioSampleSize[j]));
    buffer->Write16BitValueMotorola(0);
    buffer->Write16BitValueMotorola(0);
    // The rate is 16.16 fixed point: 48000 is 0xBB80 and goes out as 0xBB800000. The integer part
    // has 16 bits, so the field holds rates up to 65535.
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioSampleRate[j] << 16));

    // Descriptors nest, and each length counts what follows it inside that descriptor. A 2-byte
    // configuration gives 48 for "esds", 31 for the ES descriptor, 20 for the decoder
    // configuration and 2 for the innermost one. The 29 is 3 bytes of ES fields, 5 + 13 of decoder
    // configuration, 5 of the inner head and 3 of the closing SL descriptor.
    const int size = static_cast<int>(s);
    buffer->Write32BitValueMotorola(size + 46);
    buffer->WriteAlignedChars("esds", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write8BitValue(3); // ES descriptor
    buffer->Write4BytesDescriptorLength(size + 29);
    buffer->Write16BitValueMotorola(1); // ES id
    buffer->Write8BitValue(0);
    buffer->Write8BitValue(4); // decoder configuration descriptor
    buffer->Write4BytesDescriptorLength(size + 18);
    buffer->Write8BitValue(0x40); // MPEG-4 audio
    buffer->Write8BitValue(0x15); // audio stream
    buffer->Write8BitValue(0);    // buffer size, 24 bits
    buffer->Write16BitValueMotorola(0);
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioBitRate[j])); // maximum
    buffer->Write32BitValueMotorola(static_cast<int>(m.audioBitRate[j])); // average
    buffer->Write8BitValue(5); // decoder-specific information
    buffer->Write4BytesDescriptorLength(size);
    buffer->WriteBinaryBuffer(m.audioConfig[j], size);
    buffer->Write8BitValue(6); // SL configuration descriptor
    buffer->Write8BitValue(1);
    buffer->Write8BitValue(2); // predefined for MP4 files
}

void CAtomSTSD::WriteTextEntry(CBitBuffer* buffer) {
    buffer->Write32BitValueMotorola(59);
    buffer->WriteAlignedChars("text", 4);
    // Six reserved bytes and the 16-bit index make 8 bytes, written here as two 32-bit values;
    // big-endian order puts the 1 in the index.
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(1); // data reference index
    buffer->Write32BitValueMotorola(1); // display flags
    buffer->Write32BitValueMotorola(1); // justification
    buffer->WriteAlignedZeroBuffer(32);
    buffer->Write16BitValueMotorola(0);
    buffer->Write8BitValue(0);
}

uint32_t CAtomSTTS::GetAtomLength() { return 16 + 8 * static_cast<uint32_t>(TrackDurations().size()); }

// Durations are run-length coded: 300 samples of 1001 units each are the single run (300, 1001),
// and the box is then 24 bytes long.
void CAtomSTTS::WriteAtomContent(CBitBuffer* buffer) {
    const std::vector<MP4Run>& runs = TrackDurations();
    buffer->WriteAlignedChars("stts", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(static_cast<int>(runs.size()));
    for (const MP4Run& run : runs) {
        // A full buffer ends the loop early, as in the other tables below. The count already
        // written and GetAtomLength still describe the whole table.
        if (buffer->GetBufferLeft() == 0) {
            break;
        }
        buffer->Write32BitValueMotorola(static_cast<int>(run.count));
        buffer->Write32BitValueMotorola(static_cast<int>(run.value));
    }
}

uint32_t CAtomCTTS::GetAtomLength() {
    // Matches CAtomSTBL::SetTrackType, which attaches this box to video tracks only.
    if (m_trackType != TrackVideo) {
        return 0;
    }
    return 16 + 8 * static_cast<uint32_t>(m_movie != nullptr ? m_movie->compositionOffsets.size() : 0);
}

void CAtomCTTS::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("ctts", 4);
    buffer->WriteVersionAndFlags(0, 0);
    if (m_movie == nullptr) {
        buffer->Write32BitValueMotorola(0);
        return;
    }
    buffer->Write32BitValueMotorola(static_cast<int>(m_movie->compositionOffsets.size()));
    for (const MP4Run& run : m_movie->compositionOffsets) {
        if (buffer->GetBufferLeft() == 0) {
            break;
        }
        buffer->Write32BitValueMotorola(static_cast<int>(run.count));
        buffer->Write32BitValueMotorola(static_cast<int>(run.value));
    }
}

// One entry covers the whole track: from chunk 1 on, every chunk holds one sample. Sample and
// chunk numbers are therefore the same, and "stco" needs exactly one offset for each size in
// "stsz".
void CAtomSTSC::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("stsc", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(1);
    buffer->Write32BitValueMotorola(1); // first chunk
    buffer->Write32BitValueMotorola(1); // samples per chunk
    buffer->Write32BitValueMotorola(1); // sample description
}

uint32_t CAtomSTSZ::GetAtomLength() { return 20 + 4 * static_cast<uint32_t>(TrackSizes().size()); }

void CAtomSTSZ::WriteAtomContent(CBitBuffer* buffer) {
    const std::vector<uint32_t>& sizes = TrackSizes();
    buffer->WriteAlignedChars("stsz", 4);
    buffer->WriteVersionAndFlags(0, 0);
    // A common sample size of 0 says that a table with one size per sample follows.
    buffer->Write32BitValueMotorola(0);
    buffer->Write32BitValueMotorola(static_cast<int>(sizes.size()));
    for (uint32_t size : sizes) {
        if (buffer->GetBufferLeft() == 0) {
            break;
        }
        buffer->Write32BitValueMotorola(static_cast<int>(size));
    }
}

uint32_t CAtomSTCO::GetAtomLength() { return 16 + 4 * static_cast<uint32_t>(TrackChunkOffsets().size()); }

void CAtomSTCO::WriteAtomContent(CBitBuffer* buffer) {
    const std::vector<uint32_t>& offsets = TrackChunkOffsets();
    // The stored offsets count from the start of the track's own region, while the box needs
    // positions in the file: a region at 1000000 and an offset of 2048 give 1002048. Entries have
    // 32 bits, so the sums must stay below 4 GiB.
    const uint32_t start = m_movie != nullptr ? m_movie->RegionStart(m_trackType, m_streamIndex) : 0;
    buffer->WriteAlignedChars("stco", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(static_cast<int>(offsets.size()));
    for (uint32_t offset : offsets) {
        if (buffer->GetBufferLeft() == 0) {
            break;
        }
        buffer->Write32BitValueMotorola(static_cast<int>(start + offset));
    }
}

uint32_t CAtomSTSS::GetAtomLength() {
    if (m_trackType != TrackVideo) {
        return 0;
    }
    return 16 + 4 * static_cast<uint32_t>(m_movie != nullptr ? m_movie->syncSamples.size() : 0);
}

void CAtomSTSS::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("stss", 4);
    buffer->WriteVersionAndFlags(0, 0);
    if (m_movie == nullptr) {
        buffer->Write32BitValueMotorola(0);
        return;
    }
    buffer->Write32BitValueMotorola(static_cast<int>(m_movie->syncSamples.size()));
    // The box numbers samples from 1, and the values go out as stored, so syncSamples must already
    // count that way.
    for (uint32_t sample : m_movie->syncSamples) {
        if (buffer->GetBufferLeft() == 0) {
            break;
        }
        buffer->Write32BitValueMotorola(static_cast<int>(sample));
    }
}

// Rebuilds the child list, so a track can change its kind without keeping boxes of the old one.
// Audio and text get no "stss", which in MP4 means that every sample is a sync sample. The base
// call comes last, when the list is complete.
void CAtomSTBL::SetTrackType(MyTrackType type, int trackNumber, int streamIndex) {
    ClearSubAtoms();
    AddSubAtom(&m_stsd);
    AddSubAtom(&m_stts);
    if (type == TrackVideo) {
        AddSubAtom(&m_ctts);
    }
    AddSubAtom(&m_stsc);
    AddSubAtom(&m_stsz);
    AddSubAtom(&m_stco);
    if (type == TrackVideo) {
        AddSubAtom(&m_stss);
    }
    CBaseAtom::SetTrackType(type, trackNumber, streamIndex);
}

void CAtomSTBL::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("stbl", 4); }
