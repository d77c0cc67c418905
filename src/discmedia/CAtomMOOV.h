// The top-level boxes of the virtual MP4 other than the root: the file type,
// the profile box, the movie ("moov" with its header, the object descriptor
// and the tracks), the padding that ends the header at its fixed size, and
// the head of the media data box.
#pragma once

#include "discmedia/CAtomTRAK.h"
#include "discmedia/CBaseAtom.h"

class CAtomFTYP : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 32; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomUUIDMain : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 148; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomMVHD : public CBaseAtom {
public:
    CAtomMVHD();
    uint32_t GetAtomLength() override { return 108; }
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    uint32_t m_time;
};

class CAtomIODS : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 24; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomFREE : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 8 + m_payload; }
    void WriteAtomContent(CBitBuffer* buffer) override;
    // Pads the header to the movie's header size: the payload is what the
    // boxes before this one (used bytes) and the two 8-byte heads of this
    // box and "mdat" leave; 0 when they leave nothing.
    void SetUsedSpace(uint32_t used);

private:
    uint32_t m_payload = 0;
};

class CAtomMDAT : public CBaseAtom {
public:
    static const int ZERO_TAIL = 8000;
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomMOOV : public CBaseAtom {
public:
    static const int TRACKS = 10;
    static const int CHAPTER_TRACK = 9;

    CAtomMOOV();
    void WriteAtomContent(CBitBuffer* buffer) override;
    // The audio tracks of the streams in audioMask, the preferred stream's
    // first (and default), then the chapter-text track.
    void InitializeAudioTracks(int audioMask, int preferredAudio);

private:
    void AddTrack(CAtomTRAK& track, MyTrackType type, int number, int stream);

    CAtomMVHD m_mvhd;
    CAtomIODS m_iods;
    CAtomTRAK m_tracks[TRACKS];
};
