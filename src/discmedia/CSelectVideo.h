// What the remuxer asks the DVD navigation to play: the title set, the cells
// in play order, the streams and the picture of the current piece.
#pragma once

#include "discmedia/CNavigation.h"

class CSelectVideo {
public:
    virtual ~CSelectVideo() = default;
    // Appends the cells to play at cells[*count] and raises *count; the
    // title set (0 = the video manager), the 16:9 flag, whether the piece
    // is a title (with streams), its audio and subpicture stream and its
    // still time in seconds (255 = endless). Returns 0.
    virtual int SelectVideoToPlay(int* vts, _CellIdentifier* cells, int* count, bool* wide, bool* streams, int* audio,
                                  int* subpicture, int* still) = 0;
    // Audio stream i of the current domain: its language (two letters as a
    // little-endian u16) and code extension; true when it has a language.
    virtual bool GetAudioInformation(int i, int* language, int* extension) = 0;
    virtual bool IsPAL() = 0;
    // The 16 colours of the current PGC as Y, Cr, Cb, 0.
    virtual void GetPalette(unsigned char* out) = 0;
};
