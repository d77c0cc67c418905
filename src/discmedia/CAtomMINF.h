// The media information of a track ("minf"): the media header of its kind
// ("vmhd" video, "smhd" sound and subpicture, "gmhd" chapter text), the data
// reference (data in this file) and the sample table.
#pragma once

#include "discmedia/CAtomSTBL.h"
#include "discmedia/CBaseAtom.h"

class CAtomVMHD : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 20; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomSMHD : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 16; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomGMHD : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 76; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomDREF : public CBaseAtom {
public:
    uint32_t GetAtomLength() override { return 28; }
    void WriteAtomContent(CBitBuffer* buffer) override;
};

class CAtomDINF : public CBaseAtom {
public:
    CAtomDINF() { AddSubAtom(&m_dref); }
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    CAtomDREF m_dref;
};

class CAtomMINF : public CBaseAtom {
public:
    void SetTrackType(MyTrackType type, int trackNumber, int streamIndex) override;
    void WriteAtomContent(CBitBuffer* buffer) override;

private:
    CAtomVMHD m_vmhd;
    CAtomSMHD m_smhd;
    CAtomGMHD m_gmhd;
    CAtomDINF m_dinf;
    CAtomSTBL m_stbl;
};
