// One track of the movie ("trak"): its header, edit list, media (header,
// handler, media information), the chapter reference of the video or the
// name of an audio track, and the track profile box. A track whose stream
// has no data in the movie is left out, and so is the chapter-text track of
// a movie without chapter samples.
#pragma once

#include "discmedia/CAtomMINF.h"
#include "discmedia/CBaseAtom.h"

class CAtomTKHD : public CBaseAtom {
public:
    CAtomTKHD();
    uint32_t GetAtomLength() override { return 92; }
    void WriteAtomContent(CBitBuffer* buffer) override;
    // Marks the track as the one a player picks first of its group.
    void SetDefaultTrack() { m_default = true; }

private:
    uint32_t m_time;
    bool m_default = false;
};

class CAtomELST : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    struct Edit {
        uint32_t duration;
        int32_t mediaTime;
        int rate;
    };
    // The edits of the track: an empty edit for an initial delay, the media,
    // and for the video a dwell on its last picture. Returns the count.
    int Edits(Edit* edits) const;
};

class CAtomEDTS : public CBaseAtom {
public:
    CAtomEDTS() { AddSubAtom(&m_elst); }
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    CAtomELST m_elst;
};

class CAtomMDHD : public CBaseAtom {
public:
    CAtomMDHD();
    uint32_t GetAtomLength() override { return 32; }
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    int Language() const;
    uint32_t m_time;
};

class CAtomHDLR : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

// The video's reference to the chapter-text track, left out with that track.
class CAtomTREF : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomUDTA : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 22; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomUUIDTrack : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 52; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomMDIA : public CBaseAtom {
public:
    CAtomMDIA();
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    CAtomMDHD m_mdhd;
    CAtomHDLR m_hdlr;
    CAtomMINF m_minf;
};

class CAtomTRAK : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void SetTrackType(MyTrackType type, int trackNumber, int streamIndex) override;
    void WriteAtomContent(CBitBuffer* buffer) override;
    void SetDefaultTrack() { m_tkhd.SetDefaultTrack(); }

private:
    CAtomTKHD m_tkhd;
    CAtomEDTS m_edts;
    CAtomMDIA m_mdia;
    CAtomTREF m_tref;
    CAtomUDTA m_udta;
    CAtomUUIDTrack m_uuid;
};
