// The virtual MP4 of one title of one domain of a movie package: a header
// region of fixed size holding the boxes, then one region per elementary
// stream with that stream's data in sample order, zero-filled gaps between
// them and the chapter-name samples at the end. Nothing of it is stored:
// Read serves any byte range from the box tree, the cell index's block lists
// over the joined pack data and the chapter text buffer.
//
// The index and the pack data come from outside: a record that does not
// hold what it claims, a block that leaves its pack or lies beyond the pack
// data, a title whose boxes outgrow the header or whose file would reach
// 4 GiB refuse the movie (GetError says why, Read then fails), and a pack
// read that comes back short fails the read instead of serving zeros.
#pragma once

#include "discmedia/CCellInformation.h"
#include "discmedia/CMP4File.h"
#include "discmedia/CMP4Parameters.h"
#include "discmedia/CSubpictureDecoder.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <cstdint>
#include <memory>

class CInfoFile {
public:
    static constexpr int PACK_SIZE = 2048;
    static constexpr int SUBPICTURE_BUFFER = 65536;
    static constexpr int CACHED_TYPES = 3;
    static constexpr int ENDLESS_STILL = 255;
    static constexpr int LONGEST_STILL = 7200;

    CInfoFile();
    ~CInfoFile();
    CInfoFile(const CInfoFile&) = delete;
    CInfoFile& operator=(const CInfoFile&) = delete;

    // Reads the cell index indexPath of the container and opens its pack
    // data (the name with "xvo" in place of its last three letters, which
    // are replaced in indexPath too), then creates the box tree with the
    // audio streams that the index holds, the preferred one first. A missing
    // index or pack file gives an empty movie (the domain's cells are then
    // not found). False, with GetError, for an index with a refused record
    // or pack data of 4 GiB or more.
    bool OpenFile(CZIPFile* container, char* indexPath, int preferredAudio, int value);
    void SetAudioInformation(const _AudioLanguage* languages);
    // Seconds; the endless still (255) and longer ones become two hours.
    void SetStillTime(int seconds);
    void SetSubpicInfo(bool isPAL, const unsigned char* palette);
    // Appends the cell of the index with these ids. False when the index
    // has no such cell (the movie is unchanged), or when the cell would take
    // the file to 4 GiB or its tables contradict its own byte counts (the
    // movie is refused).
    bool AddCell(int vobId, int cellId, bool chapterStart);
    // Completes the movie after its last cell: the aspect, the block
    // indexes, the subpicture units' offsets, the still and the audio delay.
    // False, refusing the movie, when the boxes do not fit the header or a
    // block list does not describe its stream.
    bool Finalize(bool is169);
    // Fills buffer with the bytes of the virtual file from position on: the
    // count placed, 0 at or past the end, -1 when the movie is refused or
    // the pack data could not be read (GetError).
    int Read(unsigned char* buffer, unsigned position, unsigned length);
    // Below 4 GiB: a movie that would reach it is refused.
    uint32_t FileLen() const;
    void GetHeaderSizes(int& ftypAndUuid, int& moov, int& endOfMoov, int& free);
    // The first unit of the subpicture stream shown at or after ms, as a
    // decoder the caller owns; null when there is none.
    CSubpictureDecoder* GetSubpictureAfterTime(int stream, unsigned ms);
    // Frees the records, the readers and the movie's tables; the box tree
    // stays.
    void CloseFile();

    // Why the movie was refused, or why the last read or subpicture look-up
    // failed; "" when neither.
    const char* GetError() const { return m_error; }
    bool IsRefused() const { return m_refused; }
    // Forgets the failure of the last read or look-up (not a refusal).
    void ClearFailure();
    const CMP4Parameters& GetMovie() const { return *m_movie; }

private:
    struct BlockCache {
        int64_t block = -1;
        unsigned char bytes[PACK_SIZE];
    };

    void Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool CheckBlocks();
    // Bytes of a stream's data from offset on, gathered from its blocks:
    // the count copied (fewer when the blocks end), -1 on a short pack read.
    int ReadFromFile(unsigned char* buffer, uint32_t offset, int length, int type, int stream);
    // At least needed bytes of the pack data from packStart on, from the
    // span of packs last read or a new span read there; nullptr when the
    // pack data end before them.
    const unsigned char* PackBytes(int64_t packStart, int needed);
    // Writes the big-endian sizes of the NAL units over their start codes,
    // where they fall inside [offset, offset + length) of the video data.
    void AdaptNALHeaders(unsigned char* buffer, uint32_t offset, uint32_t length) const;

    CCellInformation* m_records = nullptr;
    std::unique_ptr<CVirtualFileSystem> m_index;
    std::unique_ptr<CVirtualFileSystem> m_packs;
    int m_value = 0;
    std::unique_ptr<CMP4File> m_tree;
    std::unique_ptr<CMP4Parameters> m_movie;
    std::unique_ptr<BlockCache[]> m_cache;
    std::unique_ptr<unsigned char[]> m_subpicture;
    // Packs one after another, read in one go during one walk through a
    // stream's blocks: they lie mostly in consecutive packs, so that a run
    // of them costs one seek and read of the pack data rather than one per
    // pack.
    static constexpr int SPAN_SIZE = 16 * PACK_SIZE;
    std::unique_ptr<unsigned char[]> m_span;
    int64_t m_spanStart = -1;
    int m_spanLength = 0;
    bool m_isPAL = true;
    unsigned char m_palette[64] = {};
    const _AudioLanguage* m_languages = nullptr;
    bool m_refused = false;
    char m_error[256] = {};
};
