// One program chain: its 236-byte header (PGC_GI) as stored, the three
// command lists, the program map and the cell playback and position
// records, in arrays of the DVD-Video limits.
#pragma once

#include "discmedia/CBinaryIfoObject.h"
#include "discmedia/IfoTypes.h"

#include <cstdint>

class CPGCI : public CBinaryIfoObject {
public:
    static const int HEADER_SIZE = 236;
    static const int MAX_COMMANDS = 128;
    static const int MAX_PROGRAMS = 99;
    static const int MAX_CELLS = 256;
    static const int COMMAND_SIZE = 8;

    // Header offsets of PGC_GI.
    enum HeaderField {
        PGC_NR_OF_PROGRAMS = 2,
        PGC_NR_OF_CELLS = 3,
        PGC_PLAYBACK_TIME = 4,
        PGC_AUDIO_CONTROL = 0x0C,
        PGC_SUBP_CONTROL = 0x1C,
        PGC_NEXT_PGC_NR = 0x9C,
        PGC_PREV_PGC_NR = 0x9E,
        PGC_GOUP_PGC_NR = 0xA0,
        PGC_PLAYBACK_MODE = 0xA2,
        PGC_STILL_TIME = 0xA3,
        PGC_PALETTE = 0xA4,
        PGC_COMMAND_TBL_OFFSET = 0xE4,
        PGC_PROGRAM_MAP_OFFSET = 0xE6,
        PGC_CELL_PLAYBACK_OFFSET = 0xE8,
        PGC_CELL_POSITION_OFFSET = 0xEA,
    };

    CPGCI();

    // False when a count lies beyond the arrays or a part beyond the bytes.
    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    bool GetSize(int* size) override;

    int GetNumberOfCells() const { return header[PGC_NR_OF_CELLS]; }
    int GetNumberOfPrograms() const { return header[PGC_NR_OF_PROGRAMS] & 0x7F; }
    // The records of cell n (1-based); false outside the cells.
    bool GetCell(int n, _C_PBI* playback, _C_POSIT* position) const;
    _PGC_PB_TM GetPlaybackTime() const;
    unsigned GetNextPgc() const;
    unsigned GetPrevPgc() const;
    unsigned GetGoUpPgc() const;
    // True when cell n (1-based) starts one of the programs.
    bool IsProgramStart(int cell) const;

    // Whether the stored PGC had each part (its offset was not 0).
    bool HasCommands() const { return m_hasCommands; }
    bool HasProgramMap() const { return m_hasProgramMap; }
    bool HasCellPlayback() const { return m_hasCellPlayback; }
    bool HasCellPosition() const { return m_hasCellPosition; }

    // Editing.
    bool SetCell(int n, const _C_PBI* playback, const _C_POSIT* position);
    bool AddCell(const _C_PBI* playback, const _C_POSIT* position);
    int GetCells(_CELL_INFO* cells) const;
    void DestroyPgc();

    unsigned char header[HEADER_SIZE];
    int preCommandCount = 0;
    int postCommandCount = 0;
    int cellCommandCount = 0;
    unsigned char preCommands[MAX_COMMANDS][COMMAND_SIZE];
    unsigned char postCommands[MAX_COMMANDS][COMMAND_SIZE];
    unsigned char cellCommands[MAX_COMMANDS][COMMAND_SIZE];
    unsigned char programMap[MAX_PROGRAMS];
    _C_PBI cellPlayback[MAX_CELLS];
    _C_POSIT cellPosition[MAX_CELLS];

private:
    int SerialisedSize() const;
    uint16_t HeaderU16(int offset) const;

    bool m_hasCommands = false;
    bool m_hasProgramMap = false;
    bool m_hasCellPlayback = false;
    bool m_hasCellPosition = false;
};
