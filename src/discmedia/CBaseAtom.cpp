/*
 * Carries the movie description and the track down a tree of boxes, and writes the tree through a
 * window. WriteAtomToBuffer sets up the window, then WriteAtomToBufferInternal recurses: length,
 * own fields, children in the order they were added. Children are held as plain pointers and not
 * freed here, so they must outlive their parent's use of them. The movie description must not
 * change between the windows of one header, as lengths are computed afresh each time.
 */
#include "discmedia/CBaseAtom.h"

uint32_t CBaseAtom::GetAtomLength() { return 8 + GetSubAtomsTotalLength(); }

void CBaseAtom::SetParameters(CMP4Parameters* movie) {
    m_movie = movie;
    for (int i = 0; i < m_childCount; ++i) {
        m_children[i]->SetParameters(movie);
    }
}

void CBaseAtom::SetTrackType(MyTrackType type, int trackNumber, int streamIndex) {
    m_trackType = type;
    m_trackNumber = trackNumber;
    m_streamIndex = streamIndex;
    for (int i = 0; i < m_childCount; ++i) {
        m_children[i]->SetTrackType(type, trackNumber, streamIndex);
    }
}

void CBaseAtom::WriteAtomToBufferInternal(CBitBuffer* buffer) {
    const uint32_t length = GetAtomLength();
    if (length == 0) {
        return;
    }
    // A box of 92 bytes with 100 still to skip is passed over unwritten and leaves a skip of 8.
    // This holds only if GetAtomLength equals the bytes the box would produce; otherwise what
    // follows would shift between one window and another.
    if (static_cast<uint32_t>(buffer->GetOffsetLeft()) >= length) {
        buffer->ReduceOffset(static_cast<int>(length));
        return;
    }
    buffer->Write32BitValueMotorola(static_cast<int>(length));
    WriteAtomContent(buffer);
    WriteSubAtomsToBuffer(buffer);
    buffer->AlignBuffer();
}

void CBaseAtom::WriteAtomContent(CBitBuffer*) {}

uint32_t CBaseAtom::GetSubAtomsTotalLength() {
    uint32_t total = 0;
    for (int i = 0; i < m_childCount; ++i) {
        total += m_children[i]->GetAtomLength();
    }
    return total;
}

bool CBaseAtom::AddSubAtom(CBaseAtom* child) {
    if (m_childCount >= MAX_CHILDREN || child == nullptr) {
        return false;
    }
    // Only the stream: a subtree's track is set as a whole by SetTrackType.
    child->m_streamIndex = m_streamIndex;
    m_children[m_childCount++] = child;
    return true;
}

// With a skip of 900 and a capacity of 64, a box of 1000 bytes stores its bytes 900 to 963. With a
// skip of 1200 it stores none and hands back 200, so that the next box can carry on in the same
// window.
int CBaseAtom::WriteAtomToBuffer(unsigned char** out, int* skip, int* capacity) {
    m_buffer.InitializeBuffer(*out, *skip, *capacity);
    WriteAtomToBufferInternal(&m_buffer);
    const int stored = m_buffer.GetBytesStored();
    *out += stored;
    *skip = m_buffer.GetOffsetLeft();
    *capacity = m_buffer.GetBufferLeft();
    return stored;
}

void CBaseAtom::WriteSubAtomsToBuffer(CBitBuffer* buffer) {
    for (int i = 0; i < m_childCount; ++i) {
        buffer->AlignBuffer();
        m_children[i]->WriteAtomToBufferInternal(buffer);
    }
}

int CBaseAtom::GetVideoExtension(uint32_t* mediaEnd) const {
    *mediaEnd = 0;
    if (m_movie == nullptr) {
        return 0;
    }
    const std::vector<MP4Run>& runs = m_movie->sampleDurations[TrackVideo][0];
    uint32_t end = CMP4Parameters::TotalDuration(runs);
    if (!runs.empty()) {
        end += runs.back().value;
    }
    *mediaEnd = end;
    uint32_t target = m_movie->duration[TrackVideo][0];
    if (m_movie->stillDuration > target) {
        target = m_movie->stillDuration;
    }
    if (!m_movie->blocks[TrackAudio][0].empty() && m_movie->duration[TrackAudio][0] > target) {
        target = m_movie->duration[TrackAudio][0];
    }
    if (target <= end) {
        return 0;
    }
    const uint32_t firstOffset =
        m_movie->compositionOffsets.empty() ? 0 : m_movie->compositionOffsets.front().value;
    // A target of 3000, a media end of 1040 and a first offset of 80 give 2040: the pictures start
    // 80 late, so the dwell must also end 80 later.
    return static_cast<int>(target - end + firstOffset);
}

bool CBaseAtom::TrackPresent() const {
    if (m_movie == nullptr || m_streamIndex < 0 || m_streamIndex >= CMP4Parameters::STREAMS) {
        return false;
    }
    if (m_trackType == TrackChapterText) {
        return m_movie->chapterCount > 0;
    }
    return !m_movie->blocks[m_trackType][m_streamIndex].empty();
}

namespace {
// Empty lists that live as long as the program, so the accessors below can return a reference even
// without a movie or with a stream out of range.
const std::vector<MP4Run> NO_RUNS;
const std::vector<uint32_t> NO_VALUES;
} // namespace

const std::vector<MP4Run>& CBaseAtom::TrackDurations() const {
    if (m_movie == nullptr || m_streamIndex < 0 || m_streamIndex >= CMP4Parameters::STREAMS) {
        return NO_RUNS;
    }
    return m_movie->sampleDurations[m_trackType][m_streamIndex];
}

const std::vector<uint32_t>& CBaseAtom::TrackSizes() const {
    if (m_movie == nullptr || m_streamIndex < 0 || m_streamIndex >= CMP4Parameters::STREAMS) {
        return NO_VALUES;
    }
    return m_movie->sampleSizes[m_trackType][m_streamIndex];
}

const std::vector<uint32_t>& CBaseAtom::TrackChunkOffsets() const {
    if (m_movie == nullptr || m_streamIndex < 0 || m_streamIndex >= CMP4Parameters::STREAMS) {
        return NO_VALUES;
    }
    return m_movie->chunkOffsets[m_trackType][m_streamIndex];
}

void CBaseAtom::WriteUnityMatrix(CBitBuffer* buffer) {
    // The entries are 16.16 fixed point except the last column, which is 2.30: 0x00010000 and
    // 0x40000000 both stand for 1.
    const int matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (int value : matrix) {
        buffer->Write32BitValueMotorola(value);
    }
}
