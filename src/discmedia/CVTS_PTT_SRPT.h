// The part-of-title search pointer table (VTS_PTT_SRPT) of a title set.
#pragma once

#include "discmedia/CBinaryIfoObject.h"
#include "discmedia/IfoTypes.h"

class CVTS_PTT_SRPT : public CBinaryIfoObject {
public:
    static const int MAX_TITLES = 99;
    static const int MAX_PTTS = 999;

    CVTS_PTT_SRPT();
    ~CVTS_PTT_SRPT() override;

    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    // The serialised size in whole sectors.
    bool GetSize(int* size) override;

    int GetTitleCount() const { return titleCount; }
    // The PGC number of the last PTT of title t (1-based); -1 when none.
    int GetLastPgcOfTitle(int t) const;

    int titleCount = 0;
    int pttCount[MAX_TITLES];
    // Per title its pttCount entries (at most MAX_PTTS), sized from the file.
    _PTT* ptt[MAX_TITLES];

private:
    int SerialisedSize() const;
    void Clear();
};
