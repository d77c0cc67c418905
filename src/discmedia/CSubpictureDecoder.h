// One DVD subpicture unit (a subtitle or a menu's button picture): its
// display control sequences executed one at a time as playback reaches
// their times, and its run-length coded fields rendered into an RGBA frame
// of 720 pixels per line that the player shows over the video. A plain
// class without exceptions; it holds its frame and a copy of the unit
// inline, so create it on the heap.
//
// Everything the unit says is checked against the unit's own length and
// the frame: control sequences, command parameters and pixel data that
// would lie past the end of the unit are not read, and no run is written
// outside the frame. A damaged unit gives a damaged picture, nothing worse.
#pragma once

#include <cstddef>
#include <cstdint>

// The conversion of a palette entry (studio-range Y, Cr, Cb) to red, green
// and blue, 0 to 255 each.
void YUVToRGB(int Y, int Cr, int Cb, int* red, int* green, int* blue);

class CSubpictureDecoder {
public:
    static constexpr int WIDTH = 720;
    static constexpr int PAL_HEIGHT = 576;
    static constexpr int NTSC_HEIGHT = 480;
    // Lines below the PAL picture that a display area may still reach.
    static constexpr int SPARE_LINES = 12;
    static constexpr int FRAME_LINES = PAL_HEIGHT + SPARE_LINES;
    static constexpr int UNIT_CAPACITY = 65536;
    static constexpr int MAX_CHANGE_RECORDS = 256;
    // Control sequence offsets and command positions at or beyond this end
    // the chain.
    static constexpr int OFFSET_LIMIT = 65000;
    // The pixel value of a frame outside the display area: grey, alpha 0.
    static constexpr unsigned char TRANSPARENT_GREY = 128;

    enum Command {
        ForcedStartDisplay = 0,
        StartDisplay = 1,
        StopDisplay = 2,
        SetColour = 3,
        SetContrast = 4,
        SetDisplayArea = 5,
        SetFieldOffsets = 6,
        ChangeColourContrast = 7,
        EndOfSequence = 255
    };

    // Copies length bytes of the unit (at most UNIT_CAPACITY are kept);
    // pal chooses 576 lines, else 480; startTime is the unit's presentation
    // time in 100 ns units. Reads the header: the unit size and the offset
    // of the first control sequence.
    CSubpictureDecoder(const unsigned char* unit, int length, bool pal, int64_t startTime);
    ~CSubpictureDecoder();
    CSubpictureDecoder(const CSubpictureDecoder&) = delete;
    CSubpictureDecoder& operator=(const CSubpictureDecoder&) = delete;

    // On the heap: the memory of the decoder deleted last is used again,
    // with what its frame held (null when there is no memory).
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // 16 entries of 4 bytes each: Y, Cr, Cb and an ignored byte.
    void SetPalette(const unsigned char* palette);
    // -2 when no unit is prepared, -1 when the chain has ended, else the
    // time of the next control sequence in milliseconds.
    int64_t GetNextEventTimestamp();
    // Executes the next control sequence; false when there is none. Else
    // hands out the frame (4 bytes a pixel: red, green, blue, alpha; rows
    // WIDTH pixels apart), its width and height, and returns whether the
    // picture is visible.
    bool ProceedToNextSubpic(unsigned char** pixels, int* width, int* height);
    // Executes one control sequence: -2 not prepared, -1 no further
    // sequence, 0 done.
    int DecodeSubtitle();
    // The colour indices (0 to 15) and contrasts (0 to 15) per pixel value
    // (background, pattern, emphasis 1, emphasis 2) used inside the button
    // area.
    void SetHighlightColors(const int* colours, const int* contrasts);
    // The highlighted button's rectangle (inclusive); renders again when it
    // differs from the current one.
    void SetButtonArea(int firstColumn, int firstLine, int lastColumn, int lastLine);
    // Removes the button area (and renders again) when one is set.
    void DisplayFullSubpic();
    // Renders the frame: -1 when no control sequence has been executed yet.
    int DecompressSubpicture();

    // Read access for the overlay and the checks: the frame (WIDTH x
    // GetHeight() pixels; FRAME_LINES rows are kept), the visible flag.
    const unsigned char* GetFrame();
    int GetHeight() const { return m_height; }
    bool IsVisible() const { return m_visible; }
    bool IsRendered() const { return m_rendered; }
    int GetChangeRecordCount() const { return m_changeCount; }
    // The palette's red, green and blue of entry (0 to 15).
    void GetPaletteEntry(int entry, int* red, int* green, int* blue) const;

    // Fills count 32-bit values with value.
    static void FillBlock(uint32_t* values, uint32_t value, int count);

private:
    struct ChangeRecord {
        int startLine;
        int endLine;
        int startColumn;
        int colours[4];
        int contrasts[4];
    };

    // Big-endian bit fields of the unit through a 32-bit window refilled a
    // byte at a time; bytes past the unit's length read as 0 and mark the
    // reader exhausted.
    void initbitsspu(int offset);
    uint32_t getbitsspu(int n);
    uint32_t showbitsspu(int n);
    void flushbitsspu(int n);
    uint32_t getbits1spu();
    uint32_t getbytespu();
    uint32_t getwordspu();
    uint32_t getlongspu();
    uint32_t getbits32spu();
    void flushbits32spu();
    void refillbitsspu();
    bool bitsExhausted() const;
    void alignbitsspu();

    bool ChainEnded() const;
    // Executes the commands of a sequence from position; true when one of
    // them asks for the frame to be rendered.
    bool ExecuteCommands(int position);
    void ReadChangeRecords(int position, int end);
    void SetDisplayAreaTables();
    void RenderField(int offset, int firstLine, int lastLine);
    void RenderLine(uint32_t* row, int line);
    void ClearFrame();
    // Makes the columns [from, to) of a row transparent where they may
    // not be.
    void ClearDirtyColumns(uint32_t* row, int from, int to);
    uint32_t Pixel(int colourIndex, int alpha) const;

    int m_height;
    int m_colour[4] = {};
    int m_highlightColour[4] = {};
    int m_alpha[4] = {};
    int m_highlightAlpha[4] = {};
    bool m_prepared = false;
    bool m_rendered = false;
    bool m_executed = false;
    bool m_frameValid = false;
    ChangeRecord m_changes[MAX_CHANGE_RECORDS];
    int m_changeCount = 0;
    int m_unitSize = 0;
    int m_unitLength = 0;
    int m_lastSequence = -1;
    int m_nextSequence = 0;
    int m_topField = 0;
    int m_bottomField = 0;
    int m_areaFirstColumn = 0;
    int m_areaLastColumn = -1;
    int m_areaFirstLine = 0;
    int m_areaLastLine = -1;
    int m_linesToRender = 0;
    unsigned char m_palette[16][4];
    int64_t m_startTime;
    // Per frame line (a 10-bit line number reaches 1023); set for the
    // lines of the display area, from the first to the last table line.
    int m_lineWidth[1024];
    int m_lineFirstColumn[1024];
    int m_tableFirstLine = 0;
    int m_tableLastLine = -1;
    bool m_visible = false;
    int m_stride = WIDTH;
    int m_buttonFirstColumn = -1;
    int m_buttonLastColumn = -1;
    int m_buttonFirstLine = -1;
    int m_buttonLastLine = -1;
    int m_readPosition = 0;
    uint32_t m_bitWindow = 0;
    int m_bitCount = 0;
    // The pixels of one rendering: per pixel value the normal and the
    // highlighted colour, and per change record its colours.
    uint32_t m_normalPixels[4] = {};
    uint32_t m_highlightPixels[4] = {};
    uint32_t m_changePixels[MAX_CHANGE_RECORDS][4];
    // The change record that decides each column of the line being
    // rendered, -1 for none.
    int16_t m_columnRecord[WIDTH];
    bool m_fieldExhausted = false;
    // The rectangle of the frame that may hold other pixels than
    // transparent ones (none when the first row is past the last); with
    // m_frameValid false, the frame holds nothing defined yet.
    int m_dirtyFirst = 0;
    int m_dirtyLast = FRAME_LINES - 1;
    int m_dirtyFirstColumn = 0;
    int m_dirtyLastColumn = WIDTH - 1;
    uint32_t m_frame[FRAME_LINES * WIDTH];
    unsigned char m_unit[UNIT_CAPACITY];
};
