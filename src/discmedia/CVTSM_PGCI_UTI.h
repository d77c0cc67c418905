// The menu PGCI unit table (VMGM_PGCI_UT, VTSM_PGCI_UT): per language unit
// its language code as stored, the menu-existence byte and its PGCIT.
#pragma once

#include "discmedia/CVTS_PGCITI.h"

class CVTSM_PGCI_UTI : public CBinaryIfoObject {
public:
    static const int MAX_UNITS = 99;
    // The PGCs of all units together: units may share their PGCITs' bytes,
    // and a PGC costs kilobytes of arrays, so the whole table is bounded
    // (twice the PGCs of one PGCIT).
    static const int MAX_TOTAL_PGCS = 2 * CVTS_PGCITI::MAX_PGCS;

    CVTSM_PGCI_UTI();
    ~CVTSM_PGCI_UTI() override;

    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    bool GetSize(int* size) override;

    int unitCount = 0;
    unsigned char language[MAX_UNITS][2];
    unsigned char menuExistence[MAX_UNITS];
    CVTS_PGCITI* pgcit[MAX_UNITS];

private:
    int SerialisedSize() const;
    void Clear();
};
