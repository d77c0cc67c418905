// The video title set information (VTSI, "VTS_nn_0.IFO"): its MAT as
// stored and its eight tables, each null when absent.
#pragma once

#include "discmedia/CCADT.h"
#include "discmedia/CVOBU_AD_MAP.h"
#include "discmedia/CVOBU_TMAPTI.h"
#include "discmedia/CVTSM_PGCI_UTI.h"
#include "discmedia/CVTS_PGCITI.h"
#include "discmedia/CVTS_PTT_SRPT.h"

class CVirtualFileSystem;

class CVTSI {
public:
    enum MatField {
        VTS_PTT_SRPT_SECTOR = 0xC8,
        MENU_VIDEO_ATTR = 0x100,
        MENU_AUDIO_COUNT = 0x103,
        MENU_AUDIO_ATTR = 0x104,
        MENU_SUBP_COUNT = 0x155,
        MENU_SUBP_ATTR = 0x156,
        TITLE_VIDEO_ATTR = 0x200,
        TITLE_AUDIO_COUNT = 0x203,
        TITLE_AUDIO_ATTR = 0x204,
        TITLE_SUBP_COUNT = 0x255,
        TITLE_SUBP_ATTR = 0x256,
    };
    static const int TABLE_COUNT = 8;

    CVTSI();
    ~CVTSI();
    CVTSI(const CVTSI&) = delete;
    CVTSI& operator=(const CVTSI&) = delete;

    // Parses the whole file; false (and no tables) when a table claims more
    // than the file or the model's arrays hold.
    bool Set(const unsigned char* data, int length);
    bool LoadFromFile(CVirtualFileSystem* file);
    void Release();
    // Table index i of the MAT's order (0 = VTS_PTT_SRPT ... 7 =
    // VTS_VOBU_ADMAP); null when absent.
    CBinaryIfoObject* GetTable(int index) const;

    unsigned char matArea[8192];
    unsigned char* mat = nullptr;
    CVTS_PTT_SRPT* vtsPttSrpt = nullptr;
    CVTS_PGCITI* vtsPgcit = nullptr;
    CVTSM_PGCI_UTI* vtsmPgciUt = nullptr;
    CVOBU_TMAPTI* vtsTmapti = nullptr;
    CCADT* vtsmCAdt = nullptr;
    CVOBU_AD_MAP* vtsmVobuAdmap = nullptr;
    CCADT* vtsCAdt = nullptr;
    CVOBU_AD_MAP* vtsVobuAdmap = nullptr;
};

// Reads a whole information file entry into a buffer sized from it (new[],
// the caller deletes it); null when it cannot be read or is too large.
unsigned char* ReadInformationFile(CVirtualFileSystem* file, int* length);
