// The root of the virtual MP4's box tree: "ftyp", the profile "uuid",
// "moov", the "free" padding and the "mdat" head, together exactly the
// header size of the movie description. Has no header of its own; its
// length is that of the whole virtual file.
#pragma once

#include "discmedia/CAtomMOOV.h"
#include "discmedia/CBaseAtom.h"

class CMP4File : public CBaseAtom {
public:
    // Tracks for the audio streams whose bits are set in audioMask, the
    // preferred stream's first.
    CMP4File(int audioMask, int preferredAudio);
    ~CMP4File() override = default;

    uint32_t GetAtomLength() override { return GetSubAtomsTotalLength(); }
    // Hands the movie to the tree and pads the header to its size.
    void SetParameters(CMP4Parameters* movie) override;
    void WriteAtomToBufferInternal(CBitBuffer* buffer) override { WriteSubAtomsToBuffer(buffer); }
    void WriteAtomContent(CBitBuffer*) override {}

    // The lengths of "ftyp" and "uuid" together, of "moov", their sum (where
    // "free" starts) and of "free".
    void GetHeaderSizes(int& ftypAndUuid, int& moov, int& endOfMoov, int& free);
    // False when "ftyp", "uuid" and "moov" leave no room for the "free" and
    // "mdat" heads before the header size: the media would not start where
    // the chunk offsets point, and the movie must be refused.
    bool HeaderFits();

private:
    uint32_t UsedSpace();

    CAtomFTYP m_ftyp;
    CAtomUUIDMain m_uuid;
    CAtomMOOV m_moov;
    CAtomFREE m_free;
    CAtomMDAT m_mdat;
};
