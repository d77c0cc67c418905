// The sample table of a track ("stbl") and its boxes: the sample entry, the
// durations, composition offsets, sample-to-chunk map (one sample per
// chunk), sizes, chunk offsets into the track's region and sync samples.
#pragma once

#include "discmedia/CBaseAtom.h"

class CAtomSTSD : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    uint32_t EntryLength() const;
    void WriteVideoEntry(CBitBuffer* buffer);
    void WriteAudioEntry(CBitBuffer* buffer);
    void WriteTextEntry(CBitBuffer* buffer);
};

class CAtomSTTS : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomCTTS : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomSTSC : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 28; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomSTSZ : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomSTCO : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomSTSS : public CBaseAtom {
public:
    uint32_t GetAtomLength() override;
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomSTBL : public CBaseAtom {
public:
    void SetTrackType(MyTrackType type, int trackNumber, int streamIndex) override;
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    CAtomSTSD m_stsd;
    CAtomSTTS m_stts;
    CAtomCTTS m_ctts;
    CAtomSTSC m_stsc;
    CAtomSTSZ m_stsz;
    CAtomSTCO m_stco;
    CAtomSTSS m_stss;
};
