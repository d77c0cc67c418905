// The time map table (VTS_TMAPTI) of a title set: per map its time unit
// and the sectors of the VOBUs at each multiple of it.
#pragma once

#include "discmedia/CBinaryIfoObject.h"

#include <cstdint>

class CVOBU_TMAPTI : public CBinaryIfoObject {
public:
    static const int MAX_ENTRIES = 4096;

    // One map. Its entries are sized from the file (a map claims up to
    // MAX_ENTRIES): a table of many maps costs what its bytes hold.
    struct Map {
        unsigned char timeUnit = 0;
        int entryCount = 0;
        int capacity = 0;
        unsigned char* discontinuity = nullptr;
        uint32_t* sector = nullptr;
        ~Map();
        bool Reserve(int entries);
    };

    CVOBU_TMAPTI() = default;
    ~CVOBU_TMAPTI() override;

    bool Set(const unsigned char* data, int size) override;
    bool Get(unsigned char* out, int* size) override;
    // The serialised size in whole sectors.
    bool GetSize(int* size) override;

    int GetMapCount() const { return mapCount; }
    // The time unit of map (0-based); 8 when there is no such map.
    int GetTMU(int map) const;
    bool AddPgc(int map);
    void SetTableEntry(int map, int index, int flag, uint32_t sector);
    void SetTableLength(int map, int length);

    int mapCount = 0;
    Map** maps = nullptr;

private:
    int SerialisedSize() const;
    void Clear();
};
