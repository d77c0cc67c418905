// One cell record of a domain's cell index (".ASI", little-endian): the
// cell's ready-made MP4 sample tables per elementary stream, its codec
// configurations and the places of its bytes in the joined pack data.
// AddCell appends the cell to a title's movie description: on the title's
// time line and byte layout, with audio kept in step with the video across
// cell joins, leading non-sync pictures trimmed and a chapter sample per
// chapter. Lengths and counts of the index are checked against the record
// and the file: a record that does not hold what it claims is refused.
#pragma once

#include "discmedia/CMP4Parameters.h"
#include "discmedia/CVirtualFileSystem.h"

#include <cstdint>
#include <vector>

class CCellInformation {
public:
    static constexpr int HEADER_SIZE = 180;
    static constexpr int VIDEO_INFO_SIZE = 296;
    static constexpr int AUDIO_INFO_SIZE = 288;
    static constexpr int VIDEO_TABLES = 7;
    static constexpr int AUDIO_TABLES = 4;
    static constexpr int SUBPICTURE_TABLES = 4;

    // Reads the record at the index's current position, sets bit j of
    // *audioMask for every audio stream j with a part, and leaves the index
    // at the next record. A refused record (IsValid false) sets no bits and
    // leaves the index at its end, so that reading stops there. The integer
    // is not used.
    CCellInformation(CVirtualFileSystem* index, int, int* audioMask);

    bool IsValid() const { return m_valid; }
    uint32_t GetVobId() const;
    uint32_t GetCellId() const;

    // Appends the cell to the movie (see the file comment). False, leaving
    // the movie as it was, for a refused record, when the movie's virtual
    // file would reach 4 GiB, or when the cell's tables contradict its own
    // byte counts: blocks of a stream that do not hold exactly the stream's
    // bytes of the cell, NAL units shorter than their start code, not in
    // order one after the other or outside the cell's video (GetRefusal).
    bool AddCell(CMP4Parameters* movie, bool captureVideo, bool* captureAudio, bool chapterStart);
    // Why AddCell refused the cell, to follow "cell N of VOB M"; "" before.
    const char* GetRefusal() const { return m_refusal; }

    // Table readers: each seeks to a table's count word and appends its
    // entries (AddIntListAndAddVal adds value to every appended entry,
    // AddNALList adds offset to every appended unit's offset).
    bool AddIntList(int64_t position, std::vector<uint32_t>* list);
    bool AddRunList(int64_t position, std::vector<MP4Run>* list);
    bool AddIntListAndAddVal(int64_t position, uint32_t value, std::vector<uint32_t>* list);
    bool AddBlockList(int64_t position, std::vector<_BlockPosition>* list);
    bool AddNALList(int64_t position, std::vector<_NALUnit>* list, uint32_t offset);
    // Lengthens sample sampleIndex of a duration table by amount, splitting
    // its run; nothing when no run holds it.
    static void AddDuration(uint32_t sampleIndex, uint32_t amount, std::vector<MP4Run>* runs);

    CCellInformation* next = nullptr;

private:
    enum VideoTable { VideoDurations, VideoSync, VideoSizes, VideoChunks, VideoComposition, VideoNals, VideoBlocks };
    enum AudioTable { AudioDurations, AudioSizes, AudioChunks, AudioBlocks };
    enum SubpictureTable { SubpictureSizes, SubpictureOffsets, SubpictureTimes, SubpictureBlocks };

    // Reads the table positions of a part; false when a table does not fit
    // in the record.
    bool ReadTables(int64_t position, const int* entrySizes, int count, int64_t* positions);
    bool ReadAt(int64_t position, void* buffer, int length);
    uint32_t CountAt(int64_t position);
    uint32_t VideoInfo(int offset) const;
    uint32_t AudioInfo(int stream, int offset) const;
    bool AudioPresent(int stream) const { return m_audioPosition[stream] > 0; }
    bool SubpicturePresent(int stream) const { return m_subpicturePosition[stream] > 0; }
    void TrimLeadingNonSync(CMP4Parameters* movie);
    void RefuseCell(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Reads the cell's NAL units and the blocks of its video and audio and
    // checks them against the cell's byte counts.
    bool ReadCellData(std::vector<_NALUnit>* nals, std::vector<_BlockPosition>* videoBlocks,
                      std::vector<_BlockPosition>* audioBlocks);
    bool CheckBlocks(const std::vector<_BlockPosition>& blocks, uint32_t bytes, const char* stream);

    CVirtualFileSystem* m_index;
    bool m_valid = false;
    int64_t m_start = 0;
    int64_t m_end = 0;
    unsigned char m_header[HEADER_SIZE] = {};
    int64_t m_videoPosition = 0;
    int64_t m_audioPosition[CMP4Parameters::AUDIO_STREAMS] = {};
    int64_t m_subpicturePosition[CMP4Parameters::SUBPICTURE_STREAMS] = {};
    unsigned char m_videoInfo[VIDEO_INFO_SIZE] = {};
    unsigned char m_audioInfo[CMP4Parameters::AUDIO_STREAMS][AUDIO_INFO_SIZE] = {};
    int64_t m_videoTables[VIDEO_TABLES] = {};
    int64_t m_audioTables[CMP4Parameters::AUDIO_STREAMS][AUDIO_TABLES] = {};
    int64_t m_subpictureTables[CMP4Parameters::SUBPICTURE_STREAMS][SUBPICTURE_TABLES] = {};
    char m_refusal[160] = {};
};
