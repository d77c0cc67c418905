// A cell address table (VTSM_C_ADT, VTS_C_ADT, VMGM_C_ADT): the sectors of
// every cell of every VOB of the domain.
#pragma once

#include "discmedia/CBinaryIfoObject.h"
#include "discmedia/IfoTypes.h"

class CCADT : public CBinaryIfoObject {
public:
    CCADT() = default;
    ~CCADT() override;

    // data holds the table's whole extent; the entries must lie in it.
    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    bool GetSize(int* size) override;

    int GetEntryCount() const { return entryCount; }
    bool GetCell(int n, _VTS_CPI* cell) const;
    bool SetCell(int n, const _VTS_CPI* cell);
    // The 1-based number of the first entry with these sectors; -1 when none.
    int GetCellEntryNo(unsigned start, unsigned last) const;
    // Moves entries n and above up by one and stores the entry at n.
    bool InsertEntry(int n, const _VTS_CPI* cell);

    int vobCount = 0;
    int entryCount = 0;
    _VTS_CPI* entries = nullptr;

private:
    int SerialisedSize() const { return 8 + entryCount * 12; }
};
