// The video manager information (VMGI, "VIDEO_TS.IFO"): its MAT as
// stored, the first-play PGC, TT_SRPT, VMGM_PGCI_UT and the other tables
// as raw copies. Absent tables are null.
#pragma once

#include "discmedia/CBinaryIfoObject.h"
#include "discmedia/CPGCI.h"
#include "discmedia/CTTSRPT.h"
#include "discmedia/CVTSM_PGCI_UTI.h"

class CVirtualFileSystem;

class CVTSM {
public:
    enum MatField {
        VMGI_LAST_SECTOR = 0x1C,
        VMGI_FIRST_PLAY_PGC = 0x84,
        VMGM_VOBS = 0xC0,
        TT_SRPT_SECTOR = 0xC4,
        FIRST_PLAY_PGC_OFFSET = 0x400,
    };
    static const int TABLE_COUNT = 7;

    CVTSM();
    ~CVTSM();
    CVTSM(const CVTSM&) = delete;
    CVTSM& operator=(const CVTSM&) = delete;

    // Parses the whole file; false (and no tables) when a table claims more
    // than the file or the model's arrays hold.
    bool Set(const unsigned char* data, int length);
    // Lays the file out again: MAT, first-play PGC at 0x400, TT_SRPT at
    // sector 1, the others on the next free sectors.
    bool Get(unsigned char* out, int* size);
    bool GetSize(int* size);
    // Reads the opened entry whole and parses it.
    bool LoadFromFile(CVirtualFileSystem* file);
    void Release();
    // Table index i of the MAT's order (0 = TT_SRPT ... 6 =
    // VMGM_VOBU_ADMAP); null when absent.
    CBinaryIfoObject* GetTable(int index) const;

    unsigned char* mat = nullptr;
    unsigned char vmgiMat[2048];
    CPGCI* firstPlayPgc = nullptr;
    CTTSRPT* ttSrpt = nullptr;
    CVTSM_PGCI_UTI* vmgmPgciUt = nullptr;
    CBinaryIfoObject* ptlMait = nullptr;
    CBinaryIfoObject* vtsAtrt = nullptr;
    CBinaryIfoObject* txtdtMg = nullptr;
    CBinaryIfoObject* vmgmCAdt = nullptr;
    CBinaryIfoObject* vmgmVobuAdmap = nullptr;
};
