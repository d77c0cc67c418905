// Host forms of the DVD-Video information-table records that the
// navigation, the title chooser and the remuxer read.
#pragma once

#include <cstdint>

// The playback time of a PGC or a cell, as stored: hours, minutes and
// seconds as two BCD digits each; the frame byte holds the frame rate in
// bits 7-6 (01 = 25 frames per second, 11 = 30) and the BCD frame number.
struct _PGC_PB_TM {
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
    unsigned char frame_u;
};

// A cell playback record: the category and the playback time as stored,
// the four sectors in host order.
struct _C_PBI {
    unsigned char category[4]; // [0] block mode 7-6, block type 5-4; [2] still time; [3] cell command
    _PGC_PB_TM playback_time;
    uint32_t first_sector;        // first VOBU start sector
    uint32_t first_ilvu_end_sector;
    uint32_t last_vobu_start_sector;
    uint32_t last_sector;         // last VOBU end sector
};

// A cell position record, as stored: VOB id big-endian, cell id.
struct _C_POSIT {
    unsigned char vob_id[2];
    unsigned char reserved;
    unsigned char cell_nr;
};

// One title of TT_SRPT.
struct _ATT_SRP {
    unsigned char pb_ty;
    unsigned char nr_of_angles;
    uint16_t nr_of_ptts;
    uint16_t parental_id;
    unsigned char title_set_nr;
    unsigned char vts_ttn;
    uint32_t title_set_sector;
};

// One C_ADT entry: VOB id and cell id as stored, sectors in host order.
struct _VTS_CPI {
    unsigned char vob_id[2];
    unsigned char cell_id;
    unsigned char reserved;
    uint32_t start_sector;
    uint32_t last_sector;
};

// One PTT of VTS_PTT_SRPT.
struct _PTT {
    uint16_t pgcn;
    unsigned char pgn;
};

// One cell as the editing operations list it (20 bytes).
struct _CELL_INFO {
    unsigned char vob_id[2];
    unsigned char cell_id;
    unsigned char reserved;
    uint32_t first_sector;
    uint32_t first_sector_again;
    uint32_t bit1;
    uint32_t bit2;
};

// A navigation pack as the pack-list editing takes it: the sector first.
struct _NAVIGATION_PACK {
    uint32_t sector;
    unsigned char rest[28];
};

inline unsigned VobIdOf(const unsigned char* stored) { return (static_cast<unsigned>(stored[0]) << 8) | stored[1]; }
