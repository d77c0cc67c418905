/*
 * Writes the boxes that stand between a track and its sample table. Each WriteAtomContent starts
 * at the box type: the 4-byte size in front of it is counted by GetAtomLength but not written
 * here, so a changed field needs a changed length too. CAtomMINF has no children until
 * SetTrackType attaches them.
 */
#include "discmedia/CAtomMINF.h"

void CAtomVMHD::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("vmhd", 4);
    buffer->WriteVersionAndFlags(0, 1);
    buffer->WriteAlignedZeroBuffer(8); // graphics mode and op colour
}

void CAtomSMHD::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("smhd", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write16BitValueMotorola(0); // balance
    buffer->Write16BitValueMotorola(0);
}

// The 76 bytes are 8 for this box's size and type, 24 for "gmin" and 44 for "text", of which the
// matrix takes 36.
void CAtomGMHD::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("gmhd", 4);
    buffer->Write32BitValueMotorola(24);
    buffer->WriteAlignedChars("gmin", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write16BitValueMotorola(64); // graphics mode: dither copy
    buffer->Write16BitValueMotorola(0x8000);
    buffer->Write16BitValueMotorola(0x8000);
    buffer->Write16BitValueMotorola(0x8000);
    buffer->Write16BitValueMotorola(0);
    buffer->Write16BitValueMotorola(0);
    buffer->Write32BitValueMotorola(44);
    buffer->WriteAlignedChars("text", 4);
    WriteUnityMatrix(buffer);
}

void CAtomDREF::WriteAtomContent(CBitBuffer* buffer) {
    buffer->WriteAlignedChars("dref", 4);
    buffer->WriteVersionAndFlags(0, 0);
    buffer->Write32BitValueMotorola(1);
    buffer->Write32BitValueMotorola(12);
    buffer->WriteAlignedChars("url ", 4);
    buffer->WriteVersionAndFlags(0, 1); // the data is in this file
}

void CAtomDINF::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("dinf", 4); }

void CAtomMINF::SetTrackType(MyTrackType type, int trackNumber, int streamIndex) {
    // Clearing first lets a repeated call replace the media header rather than add a second one.
    ClearSubAtoms();
    if (type == TrackVideo) {
        AddSubAtom(&m_vmhd);
    } else if (type == TrackChapterText) {
        AddSubAtom(&m_gmhd);
    } else {
        AddSubAtom(&m_smhd);
    }
    AddSubAtom(&m_dinf);
    AddSubAtom(&m_stbl);
    CBaseAtom::SetTrackType(type, trackNumber, streamIndex);
}

void CAtomMINF::WriteAtomContent(CBitBuffer* buffer) { buffer->WriteAlignedChars("minf", 4); }
