// The extents of the tables of an information file: each present table
// reaches to the nearest later table in the MAT's order (or the file's
// end), in sectors, at most MAX_EXTENT.
#pragma once

#include <cstdint>

const int64_t MAX_TABLE_EXTENT = 200000;
const int IFO_SECTOR = 2048;
// Information files above this size are refused: the largest tables of a
// disc (time maps of 4096 entries per PGC, 999 PGCs) stay far below it.
const int64_t MAX_IFO_SIZE = 16 << 20;

// pointers: the sector pointers in the MAT's order (0 = absent); extents:
// the extent of each in sectors (0 for an absent or empty table). False
// when a present pointer lies outside the file.
bool ComputeTableExtents(const uint32_t* pointers, int count, int64_t fileLength, int64_t* extents);
