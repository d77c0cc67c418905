// A program chain information table (VTS_PGCIT, or the PGCIT of one menu
// language unit): per PGC its category as stored and the PGC itself.
#pragma once

#include "discmedia/CPGCI.h"

class CVTS_PGCITI : public CBinaryIfoObject {
public:
    static const int MAX_PGCS = 999;

    CVTS_PGCITI();
    ~CVTS_PGCITI() override;

    bool Set(const unsigned char* data, int size) override;
    // The table padded to whole sectors.
    bool Get(unsigned char* out, int* size) override;
    bool GetSize(int* size) override;
    // The table without the padding (as a language unit holds it).
    int SerialisedSize() const;
    void Write(unsigned char* out) const;

    // PGC n (1-based); null outside the table.
    CPGCI* GetPgc(int n) const;
    // Appends an empty PGC of category 0; its 0-based index, -1 when full.
    int AddEmptyPgc();

    int pgcCount = 0;
    unsigned char category[MAX_PGCS][4];
    CPGCI* pgc[MAX_PGCS];

private:
    void Clear();
};
