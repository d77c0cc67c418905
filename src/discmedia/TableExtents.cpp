#include "discmedia/TableExtents.h"

bool ComputeTableExtents(const uint32_t* pointers, int count, int64_t fileLength, int64_t* extents) {
    const int64_t fileSectors = (fileLength + IFO_SECTOR - 1) / IFO_SECTOR;
    for (int i = 0; i < count; ++i) {
        extents[i] = 0;
        if (pointers[i] == 0) {
            continue;
        }
        if (static_cast<int64_t>(pointers[i]) >= fileSectors) {
            return false;
        }
        int64_t extent = fileSectors - pointers[i];
        for (int k = i + 1; k < count; ++k) {
            // A later table below this one (tables out of the MAT's order)
            // bounds nothing: the file's end still does.
            const int64_t difference = static_cast<int64_t>(pointers[k]) - pointers[i];
            if (pointers[k] != 0 && difference >= 0 && difference < extent) {
                extent = difference;
            }
        }
        extents[i] = extent > MAX_TABLE_EXTENT ? MAX_TABLE_EXTENT : extent;
    }
    return true;
}
