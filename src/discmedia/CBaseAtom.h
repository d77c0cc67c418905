// The base of every MP4 box: its children in order, the movie description
// it describes and the track it belongs to. A box computes its length from
// the movie description whenever it is asked, and writes itself through a
// window (CBitBuffer), so that any byte range of the header can be produced
// without producing what lies before it.
#pragma once

#include "discmedia/CBitBuffer.h"
#include "discmedia/CMP4Parameters.h"

#include <cstdint>

class CBaseAtom {
public:
    static const int MAX_CHILDREN = 256;

    CBaseAtom() = default;
    virtual ~CBaseAtom() = default;
    CBaseAtom(const CBaseAtom&) = delete;
    CBaseAtom& operator=(const CBaseAtom&) = delete;

    // The full length with the header and the children; 0 leaves the box out.
    virtual uint32_t GetAtomLength();
    // Hands the movie description to this box and its whole subtree.
    virtual void SetParameters(CMP4Parameters* movie);
    // The track of this box and its whole subtree; the track id written is
    // trackNumber + 1.
    virtual void SetTrackType(MyTrackType type, int trackNumber, int streamIndex);
    // Length, content and children through the window; a box that lies
    // wholly before the window only lowers the skip by its length.
    virtual void WriteAtomToBufferInternal(CBitBuffer* buffer);
    // The 4-character type and the box's own fields.
    virtual void WriteAtomContent(CBitBuffer* buffer);

    uint32_t GetSubAtomsTotalLength();
    // False when the box already has MAX_CHILDREN children.
    bool AddSubAtom(CBaseAtom* child);
    // Writes this box into a window that skips *skip bytes and stores at most
    // *capacity bytes at *out; advances *out by the bytes stored and hands
    // back the skip and capacity left. Returns the bytes stored.
    int WriteAtomToBuffer(unsigned char** out, int* skip, int* capacity);
    void WriteSubAtomsToBuffer(CBitBuffer* buffer);
    // The time by which the video must dwell on its last picture to last as
    // long as the movie (0 when it need not), and the end of its media.
    int GetVideoExtension(uint32_t* mediaEnd) const;

protected:
    void ClearSubAtoms() { m_childCount = 0; }
    // Whether the movie has the track of this box: a stream with blocks, or
    // the chapter text once a chapter sample exists.
    bool TrackPresent() const;
    // The sample-duration runs, sample sizes and chunk offsets of this
    // box's track.
    const std::vector<MP4Run>& TrackDurations() const;
    const std::vector<uint32_t>& TrackSizes() const;
    const std::vector<uint32_t>& TrackChunkOffsets() const;
    static void WriteUnityMatrix(CBitBuffer* buffer);

    CBitBuffer m_buffer;
    CBaseAtom* m_children[MAX_CHILDREN] = {};
    int m_childCount = 0;
    CMP4Parameters* m_movie = nullptr;
    MyTrackType m_trackType = TrackVideo;
    int m_trackNumber = 0;
    int m_streamIndex = 0;
};
