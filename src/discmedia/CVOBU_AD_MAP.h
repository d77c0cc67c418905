// A VOBU address map (VTSM_VOBU_ADMAP, VTS_VOBU_ADMAP, VMGM_VOBU_ADMAP):
// the start sector of every VOBU of the domain, ascending.
#pragma once

#include "discmedia/CBinaryIfoObject.h"
#include "discmedia/IfoTypes.h"

#include <cstdint>

class CVOBU_AD_MAP : public CBinaryIfoObject {
public:
    CVOBU_AD_MAP() = default;
    ~CVOBU_AD_MAP() override;

    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    bool GetSize(int* size) override;

    // The largest entry below sector; -1 when there is none.
    int64_t GetLastVOBUStartPriorTo(int sector) const;
    // The entries become the sectors of the navigation packs.
    bool SetNavigationPackList(const _NAVIGATION_PACK* packs, int count);

    int entryCount = 0;
    uint32_t* entries = nullptr;

private:
    int SerialisedSize() const { return 4 + entryCount * 4; }
};
