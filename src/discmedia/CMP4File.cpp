/*
 * Builds the top level of the box tree in file order and sizes the padding so that the media
 * starts at a fixed offset.
 */
#include "discmedia/CMP4File.h"

CMP4File::CMP4File(int audioMask, int preferredAudio) {
    AddSubAtom(&m_ftyp);
    AddSubAtom(&m_uuid);
    m_moov.InitializeAudioTracks(audioMask, preferredAudio);
    AddSubAtom(&m_moov);
    AddSubAtom(&m_free);
    AddSubAtom(&m_mdat);
}

void CMP4File::SetParameters(CMP4Parameters* movie) {
    CBaseAtom::SetParameters(movie);
    // The padding depends on the other lengths, so it is set after the movie has reached the tree.
    m_free.SetUsedSpace(UsedSpace());
}

uint32_t CMP4File::UsedSpace() {
    return m_ftyp.GetAtomLength() + m_uuid.GetAtomLength() + m_moov.GetAtomLength();
}

bool CMP4File::HeaderFits() {
    const uint32_t header = m_movie != nullptr ? m_movie->headerSize : CMP4Parameters::HEADER_SIZE;
    // 16 is the two 8-byte box heads; under the default header size the other boxes may take
    // 16,777,200 bytes.
    return UsedSpace() + 16 <= header;
}

void CMP4File::GetHeaderSizes(int& ftypAndUuid, int& moov, int& endOfMoov, int& free) {
    ftypAndUuid = static_cast<int>(m_ftyp.GetAtomLength() + m_uuid.GetAtomLength());
    moov = static_cast<int>(m_moov.GetAtomLength());
    endOfMoov = ftypAndUuid + moov;
    free = static_cast<int>(m_free.GetAtomLength());
}
