// The title search pointer table (TT_SRPT) of the video manager.
#pragma once

#include "discmedia/CBinaryIfoObject.h"
#include "discmedia/IfoTypes.h"

class CTTSRPT : public CBinaryIfoObject {
public:
    static const int MAX_TITLES = 99;

    CTTSRPT();

    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    bool GetSize(int* size) override;

    int GetTitleCount() const { return titleCount; }
    // Copies title n (1-based); 0, or -1 outside the table.
    int GetTitleInformation(int n, _ATT_SRP* title) const;
    // Appends a title; false when the table is full.
    bool AppendTitle(const _ATT_SRP* title);

    int titleCount = 0;
    unsigned endAddress = 0;
    _ATT_SRP titles[MAX_TITLES];
};
