#include "discmedia/CSubpictureDecoder.h"

#include "discmedia/ByteOrder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The palette a decoder starts with, as Y, Cr, Cb.
const unsigned char DEFAULT_PALETTE[16][3] = {
    {81, 240, 90},   {128, 196, 73},  {157, 185, 51},  {190, 161, 28}, {155, 124, 61},  {124, 99, 85},
    {145, 34, 54},   {170, 16, 166},  {41, 110, 240},  {46, 158, 156}, {80, 213, 142},  {235, 128, 128},
    {170, 128, 128}, {126, 128, 128}, {83, 128, 128},  {16, 128, 128}};

// A contrast (0 to 15) on the alpha scale of the frame.
int ContrastToAlpha(int contrast) { return (contrast & 0x0F) * 17; }

int ClampByte(double value) {
    const int v = static_cast<int>(value);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

uint32_t PackPixel(int red, int green, int blue, int alpha) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                    static_cast<unsigned char>(blue), static_cast<unsigned char>(alpha)};
    uint32_t pixel;
    std::memcpy(&pixel, bytes, sizeof(pixel));
    return pixel;
}

// The bit reader of the unit for the run-length codes of one line, in
// locals: a 64-bit window that a single load of eight bytes refills where
// the unit has them. Bytes past the unit's length read as 0, as for the
// decoder's own helpers; position counts the bytes taken into the window.
struct LineReader {
    uint64_t window;
    int count;
    int position;
    const unsigned char* unit;
    int length;

    LineReader(const unsigned char* data, int size, int start)
        : window(0), count(0), position(start), unit(data), length(size) {
        refill();
    }
    // Up to at least 56 valid bits. The eight bytes loaded may reach past
    // the bits counted; those are the bytes that follow, so the next load
    // writes the same bits over them.
    void refill() {
        if (position >= 0 && position <= length - 8) {
            uint64_t bytes;
            std::memcpy(&bytes, unit + position, sizeof(bytes));
            window |= __builtin_bswap64(bytes) >> count;
            const int taken = (63 - count) >> 3;
            position += taken;
            count += taken * 8;
            return;
        }
        while (count <= 56) {
            const uint64_t byte = position < length ? unit[position] : 0;
            ++position;
            window |= byte << (56 - count);
            count += 8;
        }
    }
    // A code takes at most 16 bits: the window is refilled only below.
    void flush(int n) {
        window <<= n;
        count -= n;
        if (count < 16) {
            refill();
        }
    }
    // The bits taken by the codes so far.
    int64_t consumed() const { return static_cast<int64_t>(position) * 8 - count; }
    bool exhausted() const { return consumed() > static_cast<int64_t>(length) * 8; }
    // One run-length code: its length (0 for the rest of the line) and
    // pixel value. The code's size follows from its leading zeros: 4 bits
    // when one of the first two is set, 8, 12, else 16.
    void code(int* run, int* value) {
        const uint32_t bits = static_cast<uint32_t>(window >> 48);
        if (bits & 0xC000) {
            *run = static_cast<int>(bits >> 14);
            *value = static_cast<int>((bits >> 12) & 3);
            flush(4);
        } else if (bits & 0x3000) {
            *run = static_cast<int>(bits >> 10);
            *value = static_cast<int>((bits >> 8) & 3);
            flush(8);
        } else if (bits & 0x0C00) {
            *run = static_cast<int>(bits >> 6);
            *value = static_cast<int>((bits >> 4) & 3);
            flush(12);
        } else {
            *run = static_cast<int>(bits >> 2);
            *value = static_cast<int>(bits & 3);
            flush(16);
        }
    }
};

// Where the processor has them, 32-byte stores: the rows of a picture and
// of the area it replaces are most of what a rendering writes. Not under
// ThreadSanitizer: it instruments the clones' resolver, which the loader
// runs before the sanitizer's runtime is ready.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QERA_NO_TARGET_CLONES
#endif
#endif
#ifdef QERA_NO_TARGET_CLONES
void FillPixels(uint32_t* values, uint32_t value, int count) {
#else
__attribute__((target_clones("avx2", "default"))) void FillPixels(uint32_t* values, uint32_t value, int count) {
#endif
    // A whole frame is copied onto itself in doubling pieces past a start
    // of a few rows, which the C library's copy writes faster than stores.
    const int start = std::min(count, 4096);
    for (int i = 0; i < start; ++i) {
        values[i] = value;
    }
    for (int filled = start; filled < count;) {
        const int piece = std::min(filled, count - filled);
        std::memcpy(values + filled, values, static_cast<size_t>(piece) * sizeof(uint32_t));
        filled += piece;
    }
}

// A run's pixels: most runs are short, which a plain loop writes best.
inline void FillRun(uint32_t* values, uint32_t value, int count) {
    if (count <= 32) {
        for (int i = 0; i < count; ++i) {
            values[i] = value;
        }
    } else {
        FillPixels(values, value, count);
    }
}

const uint32_t TRANSPARENT_PIXEL = PackPixel(CSubpictureDecoder::TRANSPARENT_GREY, CSubpictureDecoder::TRANSPARENT_GREY,
                                             CSubpictureDecoder::TRANSPARENT_GREY, 0);

} // namespace

// The memory of the last decoder deleted is kept for the next one, with
// the rows of its frame that may not be transparent: the next unit's
// frame then costs only those rows and its own, not a whole frame. The
// navigation helper creates a decoder for every unit.
namespace {

struct RecycledFrame {
    const void* block = nullptr;
    bool valid = false;
    int dirtyFirst = 0;
    int dirtyLast = -1;
    int dirtyFirstColumn = 0;
    int dirtyLastColumn = -1;
};

std::mutex g_spareLock;
void* g_spare = nullptr;
RecycledFrame g_spareFrame;
// From a new to its constructor, and from a destructor to its delete, on
// the same thread. A decoder made in other memory (placement, stack)
// finds neither and starts from a frame of undefined pixels.
thread_local RecycledFrame t_allocated;
thread_local RecycledFrame t_destroyed;

struct ConvertedPalette {
    unsigned char rgb[16][4];
};

// Sixteen entries of Y, Cr, Cb, stride bytes apart.
ConvertedPalette ConvertPalette(const unsigned char* entries, int stride);

} // namespace

void YUVToRGB(int Y, int Cr, int Cb, int* red, int* green, int* blue) {
    const float y = static_cast<float>(Y - 16) / 219.0f;
    const float r = static_cast<float>(Cr - 128) / 224.0f;
    const float b = static_cast<float>(Cb - 128) / 224.0f;
    const float redSum = static_cast<float>(y + 1.4017 * r - 0.000927 * b);
    const float greenSum = static_cast<float>(y - 0.71417 * r - 0.3436954 * b);
    const float blueSum = static_cast<float>(y + 0.00099 * r + 1.77216 * b);
    *red = ClampByte(static_cast<double>(redSum) * 255.0);
    *green = ClampByte(static_cast<double>(greenSum) * 255.0);
    *blue = ClampByte(static_cast<double>(blueSum) * 255.0);
}

namespace {

ConvertedPalette ConvertPalette(const unsigned char* entries, int stride) {
    ConvertedPalette palette;
    for (int i = 0; i < 16; ++i) {
        const unsigned char* e = entries + i * stride;
        int red = 0;
        int green = 0;
        int blue = 0;
        YUVToRGB(e[0], e[1], e[2], &red, &green, &blue);
        palette.rgb[i][0] = static_cast<unsigned char>(red);
        palette.rgb[i][1] = static_cast<unsigned char>(green);
        palette.rgb[i][2] = static_cast<unsigned char>(blue);
        palette.rgb[i][3] = 0;
    }
    return palette;
}

} // namespace

CSubpictureDecoder::CSubpictureDecoder(const unsigned char* unit, int length, bool pal, int64_t startTime)
    : m_height(pal ? PAL_HEIGHT : NTSC_HEIGHT), m_startTime(startTime) {
    static const ConvertedPalette defaults = ConvertPalette(&DEFAULT_PALETTE[0][0], 3);
    std::memcpy(m_palette, defaults.rgb, sizeof(m_palette));
    m_unitLength = unit == nullptr ? 0 : std::max(0, std::min(length, UNIT_CAPACITY));
    if (m_unitLength > 0) {
        std::memcpy(m_unit, unit, static_cast<size_t>(m_unitLength));
    }
    if (m_unitLength >= 4) {
        m_unitSize = ReadBE16(m_unit);
        m_nextSequence = ReadBE16(m_unit + 2);
    } else {
        // No room for a header: the chain is over before it starts.
        m_nextSequence = OFFSET_LIMIT;
    }
    if (t_allocated.block == this && t_allocated.valid) {
        m_frameValid = true;
        m_dirtyFirst = t_allocated.dirtyFirst;
        m_dirtyLast = t_allocated.dirtyLast;
        m_dirtyFirstColumn = t_allocated.dirtyFirstColumn;
        m_dirtyLastColumn = t_allocated.dirtyLastColumn;
    }
    t_allocated = RecycledFrame();
    initbitsspu(4);
    m_prepared = true;
}

void CSubpictureDecoder::SetPalette(const unsigned char* palette) {
    // A title's units all come with its one palette: the last conversion
    // is kept.
    thread_local unsigned char lastInput[64];
    thread_local ConvertedPalette last;
    thread_local bool converted = false;
    if (!converted || std::memcmp(lastInput, palette, sizeof(lastInput)) != 0) {
        last = ConvertPalette(palette, 4);
        std::memcpy(lastInput, palette, sizeof(lastInput));
        converted = true;
    }
    std::memcpy(m_palette, last.rgb, sizeof(m_palette));
}

void CSubpictureDecoder::GetPaletteEntry(int entry, int* red, int* green, int* blue) const {
    *red = m_palette[entry & 0x0F][0];
    *green = m_palette[entry & 0x0F][1];
    *blue = m_palette[entry & 0x0F][2];
}

bool CSubpictureDecoder::ChainEnded() const {
    // A sequence needs its delay and its link inside the unit; a link back
    // to an earlier sequence would run the chain in a circle.
    return m_nextSequence >= OFFSET_LIMIT || m_nextSequence == m_lastSequence || m_nextSequence + 4 > m_unitLength ||
           m_nextSequence < m_lastSequence;
}

int64_t CSubpictureDecoder::GetNextEventTimestamp() {
    if (!m_prepared) {
        return -2;
    }
    if (ChainEnded()) {
        return -1;
    }
    const uint64_t delay = ReadBE16(m_unit + m_nextSequence);
    const int64_t ticks = static_cast<int64_t>(delay * 1024000u / 9u);
    return (ticks + m_startTime) / 10000;
}

bool CSubpictureDecoder::ProceedToNextSubpic(unsigned char** pixels, int* width, int* height) {
    if (DecodeSubtitle() < 0) {
        return false;
    }
    *pixels = const_cast<unsigned char*>(GetFrame());
    *width = WIDTH;
    *height = m_height;
    return m_visible;
}

int CSubpictureDecoder::DecodeSubtitle() {
    if (!m_prepared) {
        return -2;
    }
    if (ChainEnded()) {
        return -1;
    }
    m_lastSequence = m_nextSequence;
    m_nextSequence = ReadBE16(m_unit + m_lastSequence + 2);
    m_executed = true;
    if (ExecuteCommands(m_lastSequence + 4)) {
        DecompressSubpicture();
    }
    return 0;
}

bool CSubpictureDecoder::ExecuteCommands(int position) {
    bool render = false;
    while (position < OFFSET_LIMIT && position < m_unitLength) {
        const int command = m_unit[position++];
        const int left = m_unitLength - position;
        switch (command) {
        case ForcedStartDisplay:
        case StartDisplay:
            m_visible = true;
            render = true;
            break;
        case StopDisplay:
            // A menu's picture stays up while it has a button.
            if (m_buttonFirstColumn < 0) {
                m_visible = false;
            }
            break;
        case SetColour:
        case SetContrast: {
            if (left < 2) {
                return render;
            }
            const unsigned char* p = m_unit + position;
            const int values[4] = {p[1] & 0x0F, p[1] >> 4, p[0] & 0x0F, p[0] >> 4};
            for (int i = 0; i < 4; ++i) {
                if (command == SetColour) {
                    m_colour[i] = values[i];
                } else {
                    m_alpha[i] = ContrastToAlpha(values[i]);
                }
            }
            position += 2;
            render = true;
            break;
        }
        case SetDisplayArea: {
            if (left < 6) {
                return render;
            }
            const unsigned char* p = m_unit + position;
            m_areaFirstColumn = ((p[0] << 4) | (p[1] >> 4)) & 0x3FF;
            m_areaLastColumn = (((p[1] & 0x0F) << 8) | p[2]) & 0x3FF;
            m_areaFirstLine = ((p[3] << 4) | (p[4] >> 4)) & 0x3FF;
            m_areaLastLine = (((p[4] & 0x0F) << 8) | p[5]) & 0x3FF;
            SetDisplayAreaTables();
            position += 6;
            render = true;
            break;
        }
        case SetFieldOffsets:
            if (left < 4) {
                return render;
            }
            m_topField = ReadBE16(m_unit + position);
            m_bottomField = ReadBE16(m_unit + position + 2);
            position += 4;
            break;
        case ChangeColourContrast: {
            // The size counts its own two bytes; a size that does not cover
            // them, or that passes the unit, leaves nothing to read after.
            if (left < 2) {
                return render;
            }
            const int size = ReadBE16(m_unit + position);
            if (size < 2 || size > left) {
                return render;
            }
            ReadChangeRecords(position + 2, position + size);
            position += size;
            render = true;
            break;
        }
        case EndOfSequence:
            return render;
        default:
            break;
        }
    }
    return render;
}

void CSubpictureDecoder::ReadChangeRecords(int position, int end) {
    // A new change command replaces the table of the one before.
    m_changeCount = 0;
    while (position + 4 <= end) {
        const uint32_t lineControl = ReadBE32(m_unit + position);
        position += 4;
        if (lineControl == 0x0FFFFFFF) {
            return;
        }
        const int startLine = static_cast<int>((lineControl >> 16) & 0x3FF);
        const int entries = static_cast<int>((lineControl >> 12) & 0x0F);
        const int endLine = static_cast<int>(lineControl & 0x3FF);
        for (int i = 0; i < entries; ++i) {
            if (position + 6 > end) {
                return;
            }
            const unsigned char* p = m_unit + position;
            position += 6;
            if (m_changeCount >= MAX_CHANGE_RECORDS) {
                continue;
            }
            ChangeRecord& record = m_changes[m_changeCount++];
            record.startLine = startLine;
            record.endLine = endLine;
            record.startColumn = ReadBE16(p) & 0x3FF;
            const int colours[4] = {p[3] & 0x0F, p[3] >> 4, p[2] & 0x0F, p[2] >> 4};
            const int contrasts[4] = {p[5] & 0x0F, p[5] >> 4, p[4] & 0x0F, p[4] >> 4};
            for (int v = 0; v < 4; ++v) {
                record.colours[v] = colours[v];
                record.contrasts[v] = contrasts[v];
            }
        }
    }
}

void CSubpictureDecoder::SetDisplayAreaTables() {
    // Only the lines of an area are ever read: the last area's lines are
    // cleared, the others were never set.
    for (int line = m_tableFirstLine; line <= m_tableLastLine; ++line) {
        m_lineWidth[line] = 0;
        m_lineFirstColumn[line] = 0;
    }
    const int width = std::max(0, m_areaLastColumn - m_areaFirstColumn + 1);
    for (int line = m_areaFirstLine; line <= m_areaLastLine; ++line) {
        m_lineWidth[line] = width;
        m_lineFirstColumn[line] = m_areaFirstColumn;
    }
    m_tableFirstLine = m_areaFirstLine;
    m_tableLastLine = m_areaLastLine;
    m_linesToRender = std::min(FRAME_LINES, std::max(m_height, m_areaLastLine + 5));
}

void CSubpictureDecoder::SetHighlightColors(const int* colours, const int* contrasts) {
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        const int colour = colours[i] & 0x0F;
        const int alpha = ContrastToAlpha(contrasts[i]);
        changed = changed || colour != m_highlightColour[i] || alpha != m_highlightAlpha[i];
        m_highlightColour[i] = colour;
        m_highlightAlpha[i] = alpha;
    }
    // A selected button takes other colours in the same rectangle.
    if (changed && m_rendered && m_buttonFirstColumn >= 0) {
        DecompressSubpicture();
    }
}

void CSubpictureDecoder::SetButtonArea(int firstColumn, int firstLine, int lastColumn, int lastLine) {
    if (firstColumn == m_buttonFirstColumn && firstLine == m_buttonFirstLine && lastColumn == m_buttonLastColumn &&
        lastLine == m_buttonLastLine) {
        return;
    }
    m_buttonFirstColumn = firstColumn;
    m_buttonFirstLine = firstLine;
    m_buttonLastColumn = lastColumn;
    m_buttonLastLine = lastLine;
    DecompressSubpicture();
}

void CSubpictureDecoder::DisplayFullSubpic() {
    if (m_buttonFirstColumn < 0 && m_buttonFirstLine < 0 && m_buttonLastColumn < 0 && m_buttonLastLine < 0) {
        return;
    }
    m_buttonFirstColumn = m_buttonFirstLine = m_buttonLastColumn = m_buttonLastLine = -1;
    DecompressSubpicture();
}

void CSubpictureDecoder::FillBlock(uint32_t* values, uint32_t value, int count) { FillPixels(values, value, count); }

const unsigned char* CSubpictureDecoder::GetFrame() {
    // Before its first rendering a decoder's frame is transparent, also
    // when its memory held another decoder's picture.
    if (!m_rendered) {
        ClearFrame();
    }
    return reinterpret_cast<const unsigned char*>(m_frame);
}

void CSubpictureDecoder::ClearFrame() {
    if (!m_frameValid) {
        FillBlock(m_frame, TRANSPARENT_PIXEL, FRAME_LINES * WIDTH);
    } else {
        for (int line = m_dirtyFirst; line <= m_dirtyLast; ++line) {
            ClearDirtyColumns(m_frame + line * m_stride, 0, WIDTH);
        }
    }
    m_frameValid = true;
    m_dirtyFirst = 0;
    m_dirtyLast = -1;
    m_dirtyFirstColumn = 0;
    m_dirtyLastColumn = -1;
}

void CSubpictureDecoder::ClearDirtyColumns(uint32_t* row, int from, int to) {
    const int a = std::max(from, m_dirtyFirstColumn);
    const int b = std::min(to, m_dirtyLastColumn + 1);
    if (a < b) {
        FillBlock(row + a, TRANSPARENT_PIXEL, b - a);
    }
}


void* CSubpictureDecoder::operator new(std::size_t size) noexcept {
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
        if (g_spare != nullptr && size == sizeof(CSubpictureDecoder)) {
            void* block = g_spare;
            g_spare = nullptr;
            t_allocated = g_spareFrame;
            return block;
        }
    }
    t_allocated = RecycledFrame();
    return std::malloc(size);
}

void CSubpictureDecoder::operator delete(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    const RecycledFrame frame = t_destroyed;
    t_destroyed = RecycledFrame();
    if (frame.block == block && frame.valid) {
        std::lock_guard<std::mutex> lock(g_spareLock);
        if (g_spare == nullptr) {
            g_spare = block;
            g_spareFrame = frame;
            return;
        }
    }
    std::free(block);
}

CSubpictureDecoder::~CSubpictureDecoder() {
    t_destroyed.block = this;
    t_destroyed.valid = m_frameValid;
    t_destroyed.dirtyFirst = m_dirtyFirst;
    t_destroyed.dirtyLast = m_dirtyLast;
    t_destroyed.dirtyFirstColumn = m_dirtyFirstColumn;
    t_destroyed.dirtyLastColumn = m_dirtyLastColumn;
}

uint32_t CSubpictureDecoder::Pixel(int colourIndex, int alpha) const {
    const unsigned char* rgb = m_palette[colourIndex & 0x0F];
    return PackPixel(rgb[0], rgb[1], rgb[2], alpha);
}

int CSubpictureDecoder::DecompressSubpicture() {
    if (!m_executed) {
        return -1;
    }
    for (int v = 0; v < 4; ++v) {
        m_normalPixels[v] = Pixel(m_colour[v], m_alpha[v]);
        m_highlightPixels[v] = Pixel(m_highlightColour[v], m_highlightAlpha[v]);
    }
    for (int r = 0; r < m_changeCount; ++r) {
        for (int v = 0; v < 4; ++v) {
            // The change table's contrasts are on the scale of the
            // set-contrast command: 15 is opaque, as for every other pixel.
            m_changePixels[r][v] = Pixel(m_changes[r].colours[v], ContrastToAlpha(m_changes[r].contrasts[v]));
        }
    }
    // The rows of the display area that lie in the frame; the fields
    // interleave from the area's first line: its top field holds that line,
    // the bottom field the next.
    const int first = m_areaFirstLine;
    const int last = std::min(m_areaLastLine, m_linesToRender - 1);
    // Everything else is transparent: written only where the frame may
    // hold something else (the last rendering's area, or everything while
    // the frame holds nothing defined).
    if (!m_frameValid) {
        m_dirtyFirst = 0;
        m_dirtyLast = FRAME_LINES - 1;
        m_dirtyFirstColumn = 0;
        m_dirtyLastColumn = WIDTH - 1;
    }
    for (int line = m_dirtyFirst; line <= m_dirtyLast; ++line) {
        if (line < first || line > last) {
            ClearDirtyColumns(m_frame + line * m_stride, 0, WIDTH);
        }
    }
    RenderField(m_topField, first, last);
    RenderField(m_bottomField, first + 1, last);
    m_dirtyFirst = first;
    m_dirtyLast = last;
    m_dirtyFirstColumn = std::min(m_areaFirstColumn, WIDTH);
    m_dirtyLastColumn = std::min(m_areaLastColumn, WIDTH - 1);
    if (m_dirtyFirstColumn > m_dirtyLastColumn) {
        m_dirtyLast = m_dirtyFirst - 1;
    }
    m_frameValid = true;
    m_rendered = true;
    return 0;
}

void CSubpictureDecoder::RenderField(int offset, int firstLine, int lastLine) {
    initbitsspu(offset);
    m_fieldExhausted = offset >= m_unitLength;
    for (int line = firstLine; line <= lastLine; line += 2) {
        RenderLine(m_frame + line * m_stride, line);
    }
}

inline void CSubpictureDecoder::refillbitsspu() {
    while (m_bitCount <= 24) {
        const uint32_t byte = m_readPosition < m_unitLength ? m_unit[m_readPosition] : 0;
        ++m_readPosition;
        m_bitWindow |= byte << (24 - m_bitCount);
        m_bitCount += 8;
    }
}

inline bool CSubpictureDecoder::bitsExhausted() const {
    return static_cast<int64_t>(m_readPosition) * 8 - m_bitCount > static_cast<int64_t>(m_unitLength) * 8;
}

inline uint32_t CSubpictureDecoder::showbitsspu(int n) { return m_bitWindow >> (32 - n); }

inline void CSubpictureDecoder::flushbitsspu(int n) {
    m_bitWindow <<= n;
    m_bitCount -= n;
    refillbitsspu();
}

void CSubpictureDecoder::RenderLine(uint32_t* row, int line) {
    const int width = m_lineWidth[line];
    const bool dirty = line >= m_dirtyFirst && line <= m_dirtyLast;
    if (width == 0 || m_fieldExhausted) {
        FillBlock(row, TRANSPARENT_PIXEL, WIDTH);
        return;
    }
    const int first = m_lineFirstColumn[line];
    if (dirty) {
        ClearDirtyColumns(row, 0, std::min(first, WIDTH));
    }

    bool changed = false;
    for (int r = 0; r < m_changeCount; ++r) {
        const ChangeRecord& record = m_changes[r];
        if (line < record.startLine || line > record.endLine || record.startColumn >= WIDTH) {
            continue;
        }
        if (!changed) {
            std::fill_n(m_columnRecord, WIDTH, static_cast<int16_t>(-1));
            changed = true;
        }
        // The last record that starts at or before a column decides it.
        std::fill(m_columnRecord + record.startColumn, m_columnRecord + WIDTH, static_cast<int16_t>(r));
    }
    const bool buttonRow = m_buttonFirstColumn >= 0 && line >= m_buttonFirstLine && line <= m_buttonLastLine;
    const int buttonStart = std::max(0, m_buttonFirstColumn);
    const int buttonEnd = std::min(WIDTH, m_buttonLastColumn + 1);
    // The reader and the pixels in locals: the row's stores could
    // otherwise be taken to change them.
    const uint32_t normal[4] = {m_normalPixels[0], m_normalPixels[1], m_normalPixels[2], m_normalPixels[3]};
    const uint32_t highlight[4] = {m_highlightPixels[0], m_highlightPixels[1], m_highlightPixels[2],
                                   m_highlightPixels[3]};
    // Lines start on a byte: the decoder's reader stands at a whole byte.
    LineReader bits(m_unit, m_unitLength, static_cast<int>((static_cast<int64_t>(m_readPosition) * 8 - m_bitCount) / 8));

    const int lineEnd = std::min(WIDTH, first + width);
    int column = 0;
    if (!changed && !buttonRow) {
        // The line of every subtitle and of a menu outside its button: each
        // run of one colour. Two codes of 4 bits in a byte (runs of 1 to 3
        // pixels, what a drawn picture's edges are made of) are taken at
        // once where neither ends the line. Codes take multiples of 4 bits
        // from a byte boundary, so a pair never reaches past the unit's
        // data: the bits past it read as 0, which no 4-bit code is.
        while (column < width) {
            const uint32_t byte = static_cast<uint32_t>(bits.window >> 56);
            if ((byte & 0xC0) != 0 && (byte & 0x0C) != 0) {
                const int firstRun = static_cast<int>(byte >> 6);
                const int secondRun = static_cast<int>((byte >> 2) & 3);
                const int start = first + column;
                if (column + firstRun + secondRun <= width && start + firstRun + 8 <= lineEnd) {
                    const uint32_t firstPixel = normal[(byte >> 4) & 3];
                    const uint32_t secondPixel = normal[byte & 3];
                    for (int i = 0; i < 8; ++i) {
                        row[start + i] = firstPixel;
                    }
                    for (int i = 0; i < 8; ++i) {
                        row[start + firstRun + i] = secondPixel;
                    }
                    column += firstRun + secondRun;
                    bits.flush(8);
                    continue;
                }
            }
            int run;
            int value;
            bits.code(&run, &value);
            if (bits.exhausted()) {
                // The field's data ends inside the unit's last bytes: what
                // is left of it stays transparent.
                m_fieldExhausted = true;
                break;
            }
            if (run == 0 || run > width - column) {
                run = width - column;
            }
            const int start = first + column;
            column += run;
            if (start >= WIDTH) {
                continue;
            }
            const uint32_t pixel = normal[value];
            if (run <= 8 && start + 8 <= lineEnd) {
                // A short run inside the line: eight pixels at once, of
                // which the following runs write over those past its end.
                for (int i = 0; i < 8; ++i) {
                    row[start + i] = pixel;
                }
            } else {
                FillRun(row + start, pixel, std::min(WIDTH, start + run) - start);
            }
        }
    } else {
        while (column < width) {
            int run;
            int value;
            bits.code(&run, &value);
            if (bits.exhausted()) {
                m_fieldExhausted = true;
                break;
            }
            if (run == 0 || run > width - column) {
                run = width - column;
            }
            const int start = first + column;
            const int end = std::min(WIDTH, start + run);
            column += run;
            if (start >= WIDTH) {
                continue;
            }
            if (changed) {
                for (int x = start; x < end; ++x) {
                    const int record = m_columnRecord[x];
                    const bool inButton = buttonRow && x >= buttonStart && x < buttonEnd;
                    row[x] = record >= 0 ? m_changePixels[record][value] : (inButton ? highlight[value] : normal[value]);
                }
            } else if (start < buttonEnd && end > buttonStart) {
                const int a = std::max(start, buttonStart);
                const int b = std::min(end, buttonEnd);
                FillRun(row + start, normal[value], a - start);
                FillRun(row + a, highlight[value], b - a);
                FillRun(row + b, normal[value], end - b);
            } else {
                FillRun(row + start, normal[value], end - start);
            }
        }
    }
    // The next line starts on the byte after this one's last code.
    initbitsspu(static_cast<int>((bits.consumed() + 7) / 8));
    const int filled = std::min(WIDTH, first + width);
    if (m_fieldExhausted) {
        const int drawn = std::min(WIDTH, first + column);
        FillBlock(row + drawn, TRANSPARENT_PIXEL, filled - drawn);
    }
    if (dirty) {
        ClearDirtyColumns(row, filled, WIDTH);
    }
}

void CSubpictureDecoder::initbitsspu(int offset) {
    m_readPosition = std::max(0, offset);
    m_bitWindow = 0;
    m_bitCount = 0;
    refillbitsspu();
}





uint32_t CSubpictureDecoder::getbitsspu(int n) {
    const uint32_t value = showbitsspu(n);
    flushbitsspu(n);
    return value;
}

uint32_t CSubpictureDecoder::getbits1spu() { return getbitsspu(1); }
uint32_t CSubpictureDecoder::getbytespu() { return getbitsspu(8); }
uint32_t CSubpictureDecoder::getwordspu() { return getbitsspu(16); }
uint32_t CSubpictureDecoder::getlongspu() { return getbits32spu(); }

uint32_t CSubpictureDecoder::getbits32spu() {
    const uint32_t high = getbitsspu(16);
    return (high << 16) | getbitsspu(16);
}

void CSubpictureDecoder::flushbits32spu() {
    flushbitsspu(16);
    flushbitsspu(16);
}

void CSubpictureDecoder::alignbitsspu() {
    const int partial = m_bitCount % 8;
    if (partial != 0) {
        flushbitsspu(partial);
    }
}
