/*
 * Parses, edits and writes back one PGC: a fixed header followed by up to four tables, for
 * commands, program map, cell playback and cell position. Set copies the tables into fixed arrays
 * and notes in a flag whether each was present; Get lays the present ones out again right behind
 * the header, so offsets may differ from the source. The program and cell counts live in the
 * header bytes, and the loops and sizes here depend on them. Cell sectors are held in host order,
 * while the header, playback times and cell positions stay as raw bytes.
 */
#include "discmedia/CPGCI.h"

#include "discmedia/ByteOrder.h"

#include <cstring>

namespace {

const int COMMAND_TABLE_HEADER = 8;
const int CELL_PLAYBACK_SIZE = 24;
const int CELL_POSITION_SIZE = 4;
const unsigned char RATE_25 = 0x40;

// Subtracting avoids the overflow that offset + length could cause. With size 100 and length 10,
// offset 90 passes and offset 91 does not.
bool within(int offset, int length, int size) { return offset >= 0 && length >= 0 && offset <= size - length; }

} // namespace

CPGCI::CPGCI() {
    std::memset(header, 0, sizeof(header));
    std::memset(preCommands, 0, sizeof(preCommands));
    std::memset(postCommands, 0, sizeof(postCommands));
    std::memset(cellCommands, 0, sizeof(cellCommands));
    std::memset(programMap, 0, sizeof(programMap));
    std::memset(cellPlayback, 0, sizeof(cellPlayback));
    std::memset(cellPosition, 0, sizeof(cellPosition));
    // An empty PGC still states a frame rate in its playing time: the top bits 01 of this byte
    // mean 25 frames per second.
    header[PGC_PLAYBACK_TIME + 3] = RATE_25;
}

uint16_t CPGCI::HeaderU16(int offset) const { return ReadBE16(header + offset); }

bool CPGCI::Set(const unsigned char* data, int size) {
    if (data == nullptr || size < HEADER_SIZE) {
        return false;
    }
    // The header goes first because both counts are read from it. A later false therefore leaves
    // the new header in place with tables that may be old.
    std::memcpy(header, data, HEADER_SIZE);
    const int programs = GetNumberOfPrograms();
    const int cells = GetNumberOfCells();
    if (programs > MAX_PROGRAMS) {
        return false;
    }
    // Reset here so that a PGC without a command table does not keep the counts of an earlier Set.
    preCommandCount = postCommandCount = cellCommandCount = 0;
    // An offset of 0 means the table is absent, here and for the three tables below.
    const int commands = HeaderU16(PGC_COMMAND_TBL_OFFSET);
    m_hasCommands = commands != 0;
    if (m_hasCommands) {
        if (!within(commands, COMMAND_TABLE_HEADER, size)) {
            return false;
        }
        const int pre = ReadBE16(data + commands);
        const int post = ReadBE16(data + commands + 2);
        const int cell = ReadBE16(data + commands + 4);
        // Each count is bounded before they are summed and multiplied, which protects the fixed
        // arrays as well as the product.
        if (pre > MAX_COMMANDS || post > MAX_COMMANDS || cell > MAX_COMMANDS ||
            !within(commands + COMMAND_TABLE_HEADER, (pre + post + cell) * COMMAND_SIZE, size)) {
            return false;
        }
        const unsigned char* at = data + commands + COMMAND_TABLE_HEADER;
        std::memcpy(preCommands, at, static_cast<size_t>(pre * COMMAND_SIZE));
        at += pre * COMMAND_SIZE;
        std::memcpy(postCommands, at, static_cast<size_t>(post * COMMAND_SIZE));
        at += post * COMMAND_SIZE;
        std::memcpy(cellCommands, at, static_cast<size_t>(cell * COMMAND_SIZE));
        preCommandCount = pre;
        postCommandCount = post;
        cellCommandCount = cell;
    }
    const int map = HeaderU16(PGC_PROGRAM_MAP_OFFSET);
    m_hasProgramMap = map != 0;
    if (m_hasProgramMap) {
        if (!within(map, programs, size)) {
            return false;
        }
        std::memcpy(programMap, data + map, static_cast<size_t>(programs));
    }
    const int playback = HeaderU16(PGC_CELL_PLAYBACK_OFFSET);
    m_hasCellPlayback = playback != 0;
    if (m_hasCellPlayback) {
        if (!within(playback, cells * CELL_PLAYBACK_SIZE, size)) {
            return false;
        }
        for (int i = 0; i < cells; ++i) {
            const unsigned char* at = data + playback + i * CELL_PLAYBACK_SIZE;
            _C_PBI& cell = cellPlayback[i];
            std::memcpy(cell.category, at, 4);
            std::memcpy(&cell.playback_time, at + 4, 4);
            cell.first_sector = ReadBE32(at + 8);
            cell.first_ilvu_end_sector = ReadBE32(at + 12);
            cell.last_vobu_start_sector = ReadBE32(at + 16);
            cell.last_sector = ReadBE32(at + 20);
        }
    }
    const int position = HeaderU16(PGC_CELL_POSITION_OFFSET);
    m_hasCellPosition = position != 0;
    if (m_hasCellPosition) {
        if (!within(position, cells * CELL_POSITION_SIZE, size)) {
            return false;
        }
        // Copied raw, so vob_id stays in disc byte order and needs converting when read; this
        // relies on _C_POSIT being exactly 4 bytes.
        std::memcpy(cellPosition, data + position, static_cast<size_t>(cells * CELL_POSITION_SIZE));
    }
    return true;
}

// Has to add up the same parts as Get writes, as Get checks the caller's room against it. A map of
// three programs and both tables of five cells add 3 + 120 + 20 = 143 bytes to the header.
int CPGCI::SerialisedSize() const {
    int size = HEADER_SIZE;
    if (m_hasCommands) {
        size += COMMAND_TABLE_HEADER + (preCommandCount + postCommandCount + cellCommandCount) * COMMAND_SIZE;
    }
    if (m_hasProgramMap) {
        size += GetNumberOfPrograms();
    }
    if (m_hasCellPlayback) {
        size += GetNumberOfCells() * CELL_PLAYBACK_SIZE;
    }
    if (m_hasCellPosition) {
        size += GetNumberOfCells() * CELL_POSITION_SIZE;
    }
    return size;
}

bool CPGCI::GetSize(int* size) {
    if (size == nullptr) {
        return false;
    }
    *size = SerialisedSize();
    return true;
}

bool CPGCI::Get(unsigned char* out, int* size) {
    if (!HasRoom(out, size, SerialisedSize())) {
        return false;
    }
    std::memcpy(out, header, HEADER_SIZE);
    int at = HEADER_SIZE;
    // The copied header still carries the source offsets; each is zeroed and then set only if its
    // table is written.
    WriteBE16(out + PGC_COMMAND_TBL_OFFSET, 0);
    if (m_hasCommands) {
        const int total = preCommandCount + postCommandCount + cellCommandCount;
        WriteBE16(out + PGC_COMMAND_TBL_OFFSET, static_cast<uint32_t>(at));
        WriteBE16(out + at, static_cast<uint32_t>(preCommandCount));
        WriteBE16(out + at + 2, static_cast<uint32_t>(postCommandCount));
        WriteBE16(out + at + 4, static_cast<uint32_t>(cellCommandCount));
        // Last byte of the table, counted from its start, hence the - 1: a table without commands
        // gives 8 - 1 = 7.
        WriteBE16(out + at + 6, static_cast<uint32_t>(COMMAND_TABLE_HEADER + total * COMMAND_SIZE - 1));
        at += COMMAND_TABLE_HEADER;
        std::memcpy(out + at, preCommands, static_cast<size_t>(preCommandCount * COMMAND_SIZE));
        at += preCommandCount * COMMAND_SIZE;
        std::memcpy(out + at, postCommands, static_cast<size_t>(postCommandCount * COMMAND_SIZE));
        at += postCommandCount * COMMAND_SIZE;
        std::memcpy(out + at, cellCommands, static_cast<size_t>(cellCommandCount * COMMAND_SIZE));
        at += cellCommandCount * COMMAND_SIZE;
    }
    WriteBE16(out + PGC_PROGRAM_MAP_OFFSET, 0);
    if (m_hasProgramMap) {
        WriteBE16(out + PGC_PROGRAM_MAP_OFFSET, static_cast<uint32_t>(at));
        std::memcpy(out + at, programMap, static_cast<size_t>(GetNumberOfPrograms()));
        at += GetNumberOfPrograms();
    }
    WriteBE16(out + PGC_CELL_PLAYBACK_OFFSET, 0);
    if (m_hasCellPlayback) {
        WriteBE16(out + PGC_CELL_PLAYBACK_OFFSET, static_cast<uint32_t>(at));
        for (int i = 0; i < GetNumberOfCells(); ++i) {
            const _C_PBI& cell = cellPlayback[i];
            std::memcpy(out + at, cell.category, 4);
            std::memcpy(out + at + 4, &cell.playback_time, 4);
            WriteBE32(out + at + 8, cell.first_sector);
            WriteBE32(out + at + 12, cell.first_ilvu_end_sector);
            WriteBE32(out + at + 16, cell.last_vobu_start_sector);
            WriteBE32(out + at + 20, cell.last_sector);
            at += CELL_PLAYBACK_SIZE;
        }
    }
    WriteBE16(out + PGC_CELL_POSITION_OFFSET, 0);
    if (m_hasCellPosition) {
        WriteBE16(out + PGC_CELL_POSITION_OFFSET, static_cast<uint32_t>(at));
        std::memcpy(out + at, cellPosition, static_cast<size_t>(GetNumberOfCells() * CELL_POSITION_SIZE));
        at += GetNumberOfCells() * CELL_POSITION_SIZE;
    }
    return true;
}

// Cells are numbered from 1, array slots from 0. Either output may be null when the caller wants
// just the other.
bool CPGCI::GetCell(int n, _C_PBI* playback, _C_POSIT* position) const {
    if (n < 1 || n > GetNumberOfCells()) {
        return false;
    }
    if (playback != nullptr) {
        *playback = cellPlayback[n - 1];
    }
    if (position != nullptr) {
        *position = cellPosition[n - 1];
    }
    return true;
}

_PGC_PB_TM CPGCI::GetPlaybackTime() const {
    _PGC_PB_TM time;
    std::memcpy(&time, header + PGC_PLAYBACK_TIME, 4);
    return time;
}

unsigned CPGCI::GetNextPgc() const { return HeaderU16(PGC_NEXT_PGC_NR); }
unsigned CPGCI::GetPrevPgc() const { return HeaderU16(PGC_PREV_PGC_NR); }
unsigned CPGCI::GetGoUpPgc() const { return HeaderU16(PGC_GOUP_PGC_NR); }

bool CPGCI::IsProgramStart(int cell) const {
    for (int p = 0; p < GetNumberOfPrograms(); ++p) {
        // The map holds the 1-based first cell of each program: with entries 1 and 4, cells 1 and
        // 4 start one.
        if (programMap[p] == cell) {
            return true;
        }
    }
    return false;
}

bool CPGCI::SetCell(int n, const _C_PBI* playback, const _C_POSIT* position) {
    if (n < 1 || n > GetNumberOfCells() || playback == nullptr || position == nullptr) {
        return false;
    }
    cellPlayback[n - 1] = *playback;
    cellPosition[n - 1] = *position;
    return true;
}

bool CPGCI::AddCell(const _C_PBI* playback, const _C_POSIT* position) {
    const int cells = GetNumberOfCells();
    // The cell count is one byte: 255 cells at most.
    if (cells >= 255 || playback == nullptr || position == nullptr) {
        return false;
    }
    // The old count is the index of the first free slot. The header count is raised afterwards,
    // and both flags are set so that Get writes the new cell into both tables.
    cellPlayback[cells] = *playback;
    cellPosition[cells] = *position;
    header[PGC_NR_OF_CELLS] = static_cast<unsigned char>(cells + 1);
    m_hasCellPlayback = m_hasCellPosition = true;
    return true;
}

int CPGCI::GetCells(_CELL_INFO* cells) const {
    const int count = GetNumberOfCells();
    // With a null array just the count is returned, so a caller can size its array first.
    for (int i = 0; cells != nullptr && i < count; ++i) {
        std::memcpy(cells[i].vob_id, cellPosition[i].vob_id, 2);
        cells[i].cell_id = cellPosition[i].cell_nr;
        cells[i].reserved = 0;
        cells[i].first_sector = cellPlayback[i].first_sector;
        cells[i].first_sector_again = cellPlayback[i].first_sector;
        // Bits 1 and 2 of the first category byte: 0x04 gives bit1 = 0 and bit2 = 1.
        cells[i].bit1 = (cellPlayback[i].category[0] >> 1) & 1;
        cells[i].bit2 = (cellPlayback[i].category[0] >> 2) & 1;
    }
    return count;
}

// Overwrites the sector fields of the counted cells in place with fixed values; the cell count and
// positions stay, so the PGC still serialises to the same size.
void CPGCI::DestroyPgc() {
    for (int i = 0; i < GetNumberOfCells(); ++i) {
        cellPlayback[i].first_sector = 0;
        cellPlayback[i].last_vobu_start_sector = 99;
        cellPlayback[i].last_sector = 100;
        // Sets the two low bits and keeps the rest, so the block mode and type in the top four
        // bits survive: 0x50 becomes 0x53.
        cellPlayback[i].category[0] |= 0x03;
    }
}
