/*
 * Checks one cell record of a little-endian index and splices its sample tables onto a movie. The
 * constructor copies the header and the fixed information blocks and notes where each table
 * starts, but leaves the entries in the index. AddCell reads them later through the same
 * CVirtualFileSystem, which must therefore outlive the object and whose position it moves. AddCell
 * first makes the checks that can refuse the cell, working on local lists, then appends the cell's
 * own numbers to the movie and shifts them by the totals of the cells before. Those totals advance
 * only after the shifts.
 */
#include "discmedia/CCellInformation.h"

#include "discmedia/ByteOrder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Offsets in the record header.
const int RECORD_LENGTH = 4;
const int RECORD_VOB_ID = 8;
const int RECORD_CELL_ID = 12;
const int RECORD_VIDEO_PART = 16;
// Up to 52 there is room for eight 4-byte offsets, and from there for 32 more up to the 180 bytes
// of the header. Each offset counts from the start of the record.
const int RECORD_AUDIO_PARTS = 20;
const int RECORD_SUBPICTURE_PARTS = 52;

// Offsets in the video information.
const int VIDEO_WIDTH = 4;
const int VIDEO_HEIGHT = 8;
const int VIDEO_START = 12;
const int VIDEO_FRAME_RATE = 16;
const int VIDEO_DURATION = 20;
const int VIDEO_BIT_RATE = 24;
const int VIDEO_CONFIG_LENGTH = 28;
const int VIDEO_BYTES = 32;
const int VIDEO_CONFIG = 36;

// Offsets in the audio information.
const int AUDIO_USABLE = 0;
const int AUDIO_SAMPLE_RATE = 4;
const int AUDIO_CHANNELS = 8;
const int AUDIO_START = 12;
const int AUDIO_DURATION = 16;
const int AUDIO_BIT_RATE = 20;
const int AUDIO_BYTES = 24;
const int AUDIO_CONFIG_LENGTH = 28;
const int AUDIO_CONFIG = 32;

// Bytes per entry, in the order of VideoTable, AudioTable and SubpictureTable: 8 for a pair of
// words, 4 for one word, 6 for a block's 32-bit position and 16-bit length. ReadTables measures
// the tables with these, while the Add readers pass their own sizes to ReadEntries, so the two
// must change together.
const int VIDEO_ENTRY_SIZES[CCellInformation::VIDEO_TABLES] = {8, 4, 4, 4, 8, 8, 6};
const int AUDIO_ENTRY_SIZES[CCellInformation::AUDIO_TABLES] = {8, 4, 4, 6};
const int SUBPICTURE_ENTRY_SIZES[CCellInformation::SUBPICTURE_TABLES] = {4, 4, 4, 6};

// Words before the information of a part.
const int VIDEO_LEAD = 4;
const int AUDIO_LEAD = 8;
const int SUBPICTURE_LEAD = 16;

const uint64_t FILE_LIMIT = 0x100000000ull;

int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

} // namespace

CCellInformation::CCellInformation(CVirtualFileSystem* index, int, int* audioMask) : m_index(index) {
    if (index == nullptr) {
        return;
    }
    const int64_t fileLength = index->FileLength();
    m_start = index->CurrentFilePosition();
    m_end = fileLength;
    if (m_start < 0 || !ReadAt(m_start, m_header, HEADER_SIZE)) {
        index->Seek(fileLength);
        return;
    }
    const uint32_t length = ReadLE32(m_header + RECORD_LENGTH);
    // A record shorter than its header would never advance the reading; one
    // longer than the file claims bytes that are not there.
    if (length < static_cast<uint32_t>(HEADER_SIZE) || m_start + length > fileLength) {
        index->Seek(fileLength);
        return;
    }
    // From here on ReadAt refuses whatever crosses the record's end, so no part can reach into the
    // next record.
    m_end = m_start + length;

    bool ok = true;
    const int32_t videoOffset = Signed(ReadLE32(m_header + RECORD_VIDEO_PART));
    m_videoPosition = m_start + videoOffset;
    // The video part is required: an offset of 0, or one pointing into the header, refuses the
    // record, whereas audio and subpicture parts may be absent. The information block has to be
    // read before its configuration length can be tested, and AddCell later uses that length as
    // the size of a memcpy.
    ok = videoOffset >= HEADER_SIZE && ReadAt(m_videoPosition + VIDEO_LEAD, m_videoInfo, VIDEO_INFO_SIZE) &&
         ReadTables(m_videoPosition + VIDEO_LEAD + VIDEO_INFO_SIZE, VIDEO_ENTRY_SIZES, VIDEO_TABLES, m_videoTables) &&
         ReadLE32(m_videoInfo + VIDEO_CONFIG_LENGTH) <= static_cast<uint32_t>(CMP4Parameters::CONFIG_LIMIT);

    int mask = 0;
    for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS && ok; ++j) {
        const int32_t offset = Signed(ReadLE32(m_header + RECORD_AUDIO_PARTS + 4 * j));
        if (offset <= 0) {
            // Reads as -1 in AddCell's AUDIO_USABLE test. m_audioPosition stays 0, which
            // AudioPresent takes as absent.
            std::memset(m_audioInfo[j], 0xFF, 4); // not usable
            continue;
        }
        m_audioPosition[j] = m_start + offset;
        ok = offset >= HEADER_SIZE && ReadAt(m_audioPosition[j] + AUDIO_LEAD, m_audioInfo[j], AUDIO_INFO_SIZE) &&
             ReadTables(m_audioPosition[j] + AUDIO_LEAD + AUDIO_INFO_SIZE, AUDIO_ENTRY_SIZES, AUDIO_TABLES,
                        m_audioTables[j]) &&
             AudioInfo(j, AUDIO_CONFIG_LENGTH) <= static_cast<uint32_t>(CMP4Parameters::CONFIG_LIMIT);
        mask |= 1 << j;
    }
    for (int k = 0; k < CMP4Parameters::SUBPICTURE_STREAMS && ok; ++k) {
        const int32_t offset = Signed(ReadLE32(m_header + RECORD_SUBPICTURE_PARTS + 4 * k));
        if (offset <= 0) {
            continue;
        }
        m_subpicturePosition[k] = m_start + offset;
        ok = offset >= HEADER_SIZE && ReadTables(m_subpicturePosition[k] + SUBPICTURE_LEAD, SUBPICTURE_ENTRY_SIZES,
                                                 SUBPICTURE_TABLES, m_subpictureTables[k]);
    }
    // Reading the parts has moved the index about inside the record; this puts it at the record's
    // end, where the next one begins.
    index->Seek(m_end);
    if (!ok) {
        return;
    }
    m_valid = true;
    if (audioMask != nullptr) {
        *audioMask |= mask;
    }
}

uint32_t CCellInformation::GetVobId() const { return ReadLE32(m_header + RECORD_VOB_ID); }

uint32_t CCellInformation::GetCellId() const { return ReadLE32(m_header + RECORD_CELL_ID); }

uint32_t CCellInformation::VideoInfo(int offset) const { return ReadLE32(m_videoInfo + offset); }

uint32_t CCellInformation::AudioInfo(int stream, int offset) const { return ReadLE32(m_audioInfo[stream] + offset); }

// Reads exactly length bytes that lie between m_start and m_end, or fails; a short read is a
// failure too. Positions are absolute in the index, and each successful check moves the index's
// own position.
bool CCellInformation::ReadAt(int64_t position, void* buffer, int length) {
    if (position < m_start || position + length > m_end) {
        return false;
    }
    m_index->Seek(position);
    return m_index->ReadBytes(buffer, length) == length;
}

// Gives 0 when the word cannot be read, which the readers below take as an empty table.
uint32_t CCellInformation::CountAt(int64_t position) {
    unsigned char word[4];
    return ReadAt(position, word, 4) ? ReadLE32(word) : 0;
}

// The tables follow one another without gaps, each a count word and then its entries, so every
// count must be read to find the next table. A run table of 3 entries takes 4 + 3 * 8 = 28 bytes,
// and the next table begins right after them.
bool CCellInformation::ReadTables(int64_t position, const int* entrySizes, int count, int64_t* positions) {
    for (int t = 0; t < count; ++t) {
        unsigned char word[4];
        if (!ReadAt(position, word, 4)) {
            return false;
        }
        const uint64_t entries = ReadLE32(word);
        const uint64_t bytes = entries * static_cast<uint64_t>(entrySizes[t]);
        // ReadAt has just shown that the count word fits, so the difference is not negative before
        // the cast. The 64-bit product keeps a huge count from wrapping to a small size that would
        // pass.
        if (bytes > static_cast<uint64_t>(m_end - position - 4)) {
            return false;
        }
        positions[t] = position;
        position += 4 + static_cast<int64_t>(bytes);
    }
    return true;
}

namespace {

// The entries of a table that ReadTables found to fit in the record.
bool ReadEntries(CVirtualFileSystem* index, int64_t position, uint32_t count, int entrySize,
                 std::vector<unsigned char>* bytes) {
    bytes->resize(static_cast<size_t>(count) * static_cast<size_t>(entrySize));
    if (count == 0) {
        return true;
    }
    index->Seek(position + 4);
    return index->ReadBytes(bytes->data(), static_cast<int>(bytes->size())) == static_cast<int>(bytes->size());
}

} // namespace

bool CCellInformation::AddIntList(int64_t position, std::vector<uint32_t>* list) {
    return AddIntListAndAddVal(position, 0, list);
}

bool CCellInformation::AddIntListAndAddVal(int64_t position, uint32_t value, std::vector<uint32_t>* list) {
    const uint32_t count = CountAt(position);
    std::vector<unsigned char> bytes;
    if (!ReadEntries(m_index, position, count, 4, &bytes)) {
        return false;
    }
    list->reserve(list->size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        list->push_back(ReadLE32(&bytes[4 * i]) + value);
    }
    return true;
}

bool CCellInformation::AddRunList(int64_t position, std::vector<MP4Run>* list) {
    const uint32_t count = CountAt(position);
    std::vector<unsigned char> bytes;
    if (!ReadEntries(m_index, position, count, 8, &bytes)) {
        return false;
    }
    list->reserve(list->size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        list->push_back({ReadLE32(&bytes[8 * i]), ReadLE32(&bytes[8 * i + 4])});
    }
    return true;
}

bool CCellInformation::AddBlockList(int64_t position, std::vector<_BlockPosition>* list) {
    const uint32_t count = CountAt(position);
    std::vector<unsigned char> bytes;
    if (!ReadEntries(m_index, position, count, 6, &bytes)) {
        return false;
    }
    list->reserve(list->size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        // A stored length above 32767 turns negative here, 0xFFFE into -2, and for video and audio
        // CheckBlocks then refuses the cell.
        list->push_back({ReadLE32(&bytes[6 * i]), static_cast<int16_t>(ReadLE16(&bytes[6 * i + 4]))});
    }
    return true;
}

bool CCellInformation::AddNALList(int64_t position, std::vector<_NALUnit>* list, uint32_t offset) {
    const uint32_t count = CountAt(position);
    std::vector<unsigned char> bytes;
    if (!ReadEntries(m_index, position, count, 8, &bytes)) {
        return false;
    }
    list->reserve(list->size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        list->push_back({ReadLE32(&bytes[8 * i]) + offset, ReadLE32(&bytes[8 * i + 4])});
    }
    return true;
}

// sampleIndex counts from 0, and first is the index of the current run's first sample. Lengthening
// sample 2 of {5, 3003} by 100 gives before = 2 and after = 2, so the run becomes {2, 3003}, {1,
// 3103}, {2, 3003}. The number of samples stays the same; only the total duration grows.
void CCellInformation::AddDuration(uint32_t sampleIndex, uint32_t amount, std::vector<MP4Run>* runs) {
    uint64_t first = 0;
    for (size_t r = 0; r < runs->size(); ++r) {
        MP4Run& run = (*runs)[r];
        if (sampleIndex >= first + run.count) {
            first += run.count;
            continue;
        }
        if (run.count == 1) {
            run.value += amount;
            return;
        }
        const uint32_t before = static_cast<uint32_t>(sampleIndex - first);
        const uint32_t after = run.count - before - 1;
        // run refers into the vector and an insert may move its elements, so the new run and the
        // old value are copied first, and run.count is written before the insert.
        const MP4Run lengthened = {1, run.value + amount};
        const uint32_t value = run.value;
        if (before == 0) {
            run.count -= 1;
            runs->insert(runs->begin() + static_cast<std::ptrdiff_t>(r), lengthened);
        } else if (after == 0) {
            run.count -= 1;
            runs->insert(runs->begin() + static_cast<std::ptrdiff_t>(r) + 1, lengthened);
        } else {
            run.count = before;
            const MP4Run rest = {after, value};
            runs->insert(runs->begin() + static_cast<std::ptrdiff_t>(r) + 1, {lengthened, rest});
        }
        return;
    }
}

namespace {

// Removes n samples from the front of a run table; their values summed.
uint32_t DropFrontSamples(std::vector<MP4Run>* runs, uint32_t n) {
    // Dropping 5 samples from {3, 10}, {4, 20} sums 3 * 10 + 2 * 20 = 70 and leaves {2, 20}.
    // Used-up runs are erased together at the end; when n exceeds the samples held, the table ends
    // up empty.
    uint32_t sum = 0;
    size_t r = 0;
    while (n > 0 && r < runs->size()) {
        MP4Run& run = (*runs)[r];
        const uint32_t taken = run.count < n ? run.count : n;
        sum += taken * run.value;
        run.count -= taken;
        n -= taken;
        if (run.count == 0) {
            ++r;
        }
    }
    runs->erase(runs->begin(), runs->begin() + static_cast<std::ptrdiff_t>(r));
    return sum;
}

template <class T>
void DropFront(std::vector<T>* list, uint32_t n) {
    list->erase(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(n < list->size() ? n : list->size()));
}

} // namespace

// Sync samples are numbered from 1, so a first sync picture 4 means that 3 pictures go and that 4,
// 16 become 1, 13. With durations {20, 3003} the sum is 9009, and the new first picture lasts
// 12012, so the pictures after it keep their times.
void CCellInformation::TrimLeadingNonSync(CMP4Parameters* m) {
    if (m->syncSamples.empty() || m->syncSamples.front() <= 1) {
        return;
    }
    const uint32_t dropped = m->syncSamples.front() - 1;
    // A sync sample beyond the samples names none of them: nothing to trim.
    if (dropped >= m->sampleSizes[TrackVideo][0].size()) {
        return;
    }
    for (uint32_t& sample : m->syncSamples) {
        sample -= dropped;
    }
    const uint32_t sum = DropFrontSamples(&m->sampleDurations[TrackVideo][0], dropped);
    AddDuration(0, sum, &m->sampleDurations[TrackVideo][0]);
    // Only the sample tables lose these pictures. Their bytes stay in blocks, nalUnits and
    // videoBytes, so the remaining chunk offsets need no change.
    DropFront(&m->sampleSizes[TrackVideo][0], dropped);
    DropFront(&m->chunkOffsets[TrackVideo][0], dropped);
    DropFrontSamples(&m->compositionOffsets, dropped);
}

void CCellInformation::RefuseCell(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_refusal, sizeof(m_refusal), format, args);
    va_end(args);
}

// Lengths add up in 64 bits, so a long list cannot wrap round to the expected count. Blocks of
// 2000 and 1500 bytes pass only for a stream of 3500.
bool CCellInformation::CheckBlocks(const std::vector<_BlockPosition>& blocks, uint32_t bytes, const char* stream) {
    uint64_t total = 0;
    for (const _BlockPosition& b : blocks) {
        if (b.length < 0) {
            RefuseCell("of the cell index is damaged: a %s block of %d bytes at %u leaves its pack", stream, b.length,
                       b.position);
            return false;
        }
        total += static_cast<uint32_t>(b.length);
    }
    // The chunk offsets of this cell and of every later one count the
    // cell's bytes: blocks holding more or less would serve them shifted.
    if (total != bytes) {
        RefuseCell("of the cell index is damaged: its %s blocks hold %llu of its %u bytes", stream,
                   static_cast<unsigned long long>(total), bytes);
        return false;
    }
    return true;
}

// Fills only the caller's lists, so a refusal here leaves the movie untouched, and each false
// return has put its reason in m_refusal. audioBlocks points to one list per audio stream; the
// lists of absent streams stay empty.
bool CCellInformation::ReadCellData(std::vector<_NALUnit>* nals, std::vector<_BlockPosition>* videoBlocks,
                                    std::vector<_BlockPosition>* audioBlocks) {
    if (!AddNALList(m_videoTables[VideoNals], nals, 0) || !AddBlockList(m_videoTables[VideoBlocks], videoBlocks)) {
        RefuseCell("of the cell index cannot be read");
        return false;
    }
    if (!CheckBlocks(*videoBlocks, VideoInfo(VIDEO_BYTES), "video")) {
        return false;
    }
    for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        if (!AudioPresent(j)) {
            continue;
        }
        char stream[16];
        std::snprintf(stream, sizeof(stream), "audio %d", j);
        if (!AddBlockList(m_audioTables[j][AudioBlocks], &audioBlocks[j])) {
            RefuseCell("of the cell index cannot be read");
            return false;
        }
        if (!CheckBlocks(audioBlocks[j], AudioInfo(j, AUDIO_BYTES), stream)) {
            return false;
        }
    }
    // Each unit's start code becomes its length: a unit must hold its start
    // code, follow the unit before it and lie inside the cell's video, or
    // the length would wrap or be written over another unit's bytes.
    const uint64_t videoBytes = VideoInfo(VIDEO_BYTES);
    // One past the last byte of the unit before, in 64 bits so that offset plus size cannot wrap.
    // After a unit of 100 bytes at 0 the next may start at 100 or later, gaps included, but not at
    // 96.
    uint64_t end = 0;
    for (size_t i = 0; i < nals->size(); ++i) {
        const _NALUnit& u = (*nals)[i];
        const char* fault = u.size < 4 ? "is shorter than its start code"
                            : u.offset < end ? "starts before the end of the unit before it"
                                             : nullptr;
        if (fault != nullptr) {
            RefuseCell("of the cell index is damaged: NAL unit %zu of its video (%u bytes at %u) %s", i + 1, u.size,
                       u.offset, fault);
            return false;
        }
        if (uint64_t(u.offset) + u.size > videoBytes) {
            RefuseCell("of the cell index is damaged: NAL unit %zu of its video (%u bytes at %u) lies outside its "
                       "%llu bytes of video",
                       i + 1, u.size, u.offset, static_cast<unsigned long long>(videoBytes));
            return false;
        }
        end = uint64_t(u.offset) + u.size;
    }
    return true;
}

// The refusals come before the first write to the movie, and a new check belongs there too, since
// nothing here undoes a partial append. captureVideo and the per-stream captureAudio flags are
// only read, so clearing them is left to the caller; a null captureAudio captures no audio
// parameters.
bool CCellInformation::AddCell(CMP4Parameters* m, bool captureVideo, bool* captureAudio, bool chapterStart) {
    m_refusal[0] = 0;
    if (!m_valid || m == nullptr) {
        RefuseCell("of the cell index cannot be read");
        return false;
    }
    const int A = CMP4Parameters::AUDIO_STREAMS;
    const int S = CMP4Parameters::SUBPICTURE_STREAMS;

    // The virtual file's positions are 32-bit: refuse the cell that would
    // take it to 4 GiB.
    uint64_t total = static_cast<uint64_t>(m->headerSize) + m->videoBytes + VideoInfo(VIDEO_BYTES) + m->chapterBytes +
                     CMP4Parameters::CHAPTER_GAP + 7ull * CMP4Parameters::AUDIO_GAP + CMP4Parameters::AUDIO_GAP +
                     (chapterStart ? 64 : 0);
    for (int j = 0; j < A; ++j) {
        total += m->audioBytes[j] + (AudioPresent(j) ? AudioInfo(j, AUDIO_BYTES) : 0);
    }
    if (total >= FILE_LIMIT) {
        RefuseCell("would take the title's MP4 to 4 GiB or more");
        return false;
    }
    std::vector<_NALUnit> nals;
    std::vector<_BlockPosition> videoBlocks;
    std::vector<_BlockPosition> audioBlocks[A];
    if (!ReadCellData(&nals, &videoBlocks, audioBlocks)) {
        return false;
    }

    // 1, 2: the codec parameters of the first cell that has them.
    if (captureVideo) {
        m->videoWidth = VideoInfo(VIDEO_WIDTH);
        m->videoHeight = VideoInfo(VIDEO_HEIGHT);
        m->frameRateCode = VideoInfo(VIDEO_FRAME_RATE);
        m->videoBitRate = VideoInfo(VIDEO_BIT_RATE);
        m->avcConfigLength = VideoInfo(VIDEO_CONFIG_LENGTH);
        // The constructor refused lengths above CONFIG_LIMIT; that is what bounds this copy and
        // the audio one below.
        std::memcpy(m->avcConfig, m_videoInfo + VIDEO_CONFIG, m->avcConfigLength);
    }
    for (int j = 0; j < A; ++j) {
        if (captureAudio != nullptr && captureAudio[j] && Signed(AudioInfo(j, AUDIO_USABLE)) > 0) {
            m->trackCounter = CMP4Parameters::FIRST_TRACK_COUNTER;
            m->audioBitRate[j] = AudioInfo(j, AUDIO_BIT_RATE);
            m->audioChannels[j] = AudioInfo(j, AUDIO_CHANNELS);
            m->audioSampleRate[j] = AudioInfo(j, AUDIO_SAMPLE_RATE);
            m->audioConfigLength[j] = AudioInfo(j, AUDIO_CONFIG_LENGTH);
            std::memcpy(m->audioConfig[j], m_audioInfo[j] + AUDIO_CONFIG, m->audioConfigLength[j]);
            m->audioSampleSize[j] = 16;
        }
    }

    // 3: where the streams end on the title's time line before this cell.
    const uint32_t a = m->videoDelay + CMP4Parameters::TotalDuration(m->sampleDurations[TrackVideo][0]);
    uint32_t v[A];
    for (int j = 0; j < A; ++j) {
        v[j] = m->audioDelay[j] + CMP4Parameters::TotalDuration(m->sampleDurations[TrackAudio][j]);
    }

    // A chapter sample needs room in the chapter text buffer; without it
    // the cell is added as one inside a chapter.
    const bool chapter = chapterStart && m->AppendChapterSample();

    // 4: durations (the chapter text's follows its samples, step 13).
    const uint32_t cellVideoDuration = VideoInfo(VIDEO_DURATION);
    m->duration[TrackVideo][0] += cellVideoDuration;
    for (int j = 0; j < A; ++j) {
        if (AudioPresent(j)) {
            m->duration[TrackAudio][j] += AudioInfo(j, AUDIO_DURATION);
        }
    }

    // 5: counts before appending.
    const uint32_t Nv = static_cast<uint32_t>(m->sampleSizes[TrackVideo][0].size());
    const uint32_t Kv = static_cast<uint32_t>(m->chunkOffsets[TrackVideo][0].size());
    const size_t syncBefore = m->syncSamples.size();
    uint32_t mj[A];
    for (int j = 0; j < A; ++j) {
        mj[j] = static_cast<uint32_t>(m->sampleSizes[TrackAudio][j].size());
    }

    // 6: the tables (their places were checked when the record was read).
    AddRunList(m_videoTables[VideoDurations], &m->sampleDurations[TrackVideo][0]);
    for (int j = 0; j < A; ++j) {
        if (AudioPresent(j)) {
            AddRunList(m_audioTables[j][AudioDurations], &m->sampleDurations[TrackAudio][j]);
        }
    }
    for (int k = 0; k < S; ++k) {
        if (SubpicturePresent(k)) {
            AddIntListAndAddVal(m_subpictureTables[k][SubpictureTimes], a, &m->presentationTimes[k]);
        }
    }
    AddIntList(m_videoTables[VideoSync], &m->syncSamples);
    AddIntList(m_videoTables[VideoSizes], &m->sampleSizes[TrackVideo][0]);
    for (int j = 0; j < A; ++j) {
        if (AudioPresent(j)) {
            AddIntList(m_audioTables[j][AudioSizes], &m->sampleSizes[TrackAudio][j]);
        }
    }
    for (int k = 0; k < S; ++k) {
        if (SubpicturePresent(k)) {
            AddIntList(m_subpictureTables[k][SubpictureSizes], &m->sampleSizes[TrackSubpicture][k]);
        }
    }
    AddIntList(m_videoTables[VideoChunks], &m->chunkOffsets[TrackVideo][0]);
    for (int j = 0; j < A; ++j) {
        if (AudioPresent(j)) {
            AddIntList(m_audioTables[j][AudioChunks], &m->chunkOffsets[TrackAudio][j]);
        }
    }
    for (int k = 0; k < S; ++k) {
        if (SubpicturePresent(k)) {
            AddIntList(m_subpictureTables[k][SubpictureOffsets], &m->chunkOffsets[TrackSubpicture][k]);
        }
    }
    AddRunList(m_videoTables[VideoComposition], &m->compositionOffsets);
    m->nalUnits.reserve(m->nalUnits.size() + nals.size());
    for (const _NALUnit& u : nals) {
        // Offsets in the index count from the start of the cell's video: with 1000000 bytes
        // already in the title, a unit at 500 goes in at 1000500. videoBytes must not include this
        // cell yet, so step 10 comes later.
        m->nalUnits.push_back({u.offset + m->videoBytes, u.size});
    }
    m->blocks[TrackVideo][0].insert(m->blocks[TrackVideo][0].end(), videoBlocks.begin(), videoBlocks.end());
    for (int j = 0; j < A; ++j) {
        m->blocks[TrackAudio][j].insert(m->blocks[TrackAudio][j].end(), audioBlocks[j].begin(), audioBlocks[j].end());
    }
    for (int k = 0; k < S; ++k) {
        if (SubpicturePresent(k)) {
            AddBlockList(m_subpictureTables[k][SubpictureBlocks], &m->blocks[TrackSubpicture][k]);
        }
    }

    // 8: sample numbers and chunk offsets onto the title.
    for (size_t i = syncBefore; i < m->syncSamples.size(); ++i) {
        m->syncSamples[i] += Kv;
    }
    std::vector<uint32_t>& videoChunks = m->chunkOffsets[TrackVideo][0];
    for (size_t i = Nv; i < videoChunks.size(); ++i) {
        videoChunks[i] += m->videoBytes;
    }
    for (int j = 0; j < A; ++j) {
        std::vector<uint32_t>& chunks = m->chunkOffsets[TrackAudio][j];
        // Starts at a count of samples, so it relies on the audio tables holding one chunk offset
        // per sample.
        for (size_t i = mj[j]; i < chunks.size(); ++i) {
            chunks[i] += m->audioBytes[j];
        }
    }

    // 9: keep audio and video together. g[j] is where this cell's audio j
    // must begin on the title's time line minus where stream j ends now.
    const uint32_t C = VideoInfo(VIDEO_START);
    int32_t g[A];
    bool present[A];
    for (int j = 0; j < A; ++j) {
        // A part without bytes has nothing to place in time, so it must not push the video back.
        present[j] = AudioPresent(j) && AudioInfo(j, AUDIO_BYTES) > 0;
        const uint32_t F = present[j] ? AudioInfo(j, AUDIO_START) : 0;
        // The sum wraps in 32 bits and is read as signed at the end. With a = 90000, C = 1000, F =
        // 1500 and v[j] = 89000 it gives 1500, a gap to fill; with v[j] = 91000 it gives -500, an
        // overlap.
        g[j] = Signed(a - C + F - v[j]);
    }
    uint32_t G = 0;
    // Audio cannot begin before its own stream has ended, so an overlap is removed by moving the
    // video and every stream later by the same amount. For present streams with g = {-1000,
    // -1500}, the first lift of 1000 gives {0, -500} and the second of 500 gives {500, 0}; G ends
    // at 1500, the largest overlap.
    for (int j = 0; j < A; ++j) {
        if (g[j] < 0 && present[j]) {
            const uint32_t lift = static_cast<uint32_t>(-static_cast<int64_t>(g[j]));
            for (int i = 0; i < A; ++i) {
                g[i] = Signed(static_cast<uint32_t>(g[i]) + lift);
            }
            G += lift;
        }
    }
    // A lengthened sample lengthens its track: the track's duration is its
    // media edit, which would otherwise cut the title's last samples off.
    if (Signed(G) > 0) {
        if (Nv > 0) {
            AddDuration(Nv, G, &m->sampleDurations[TrackVideo][0]);
            m->duration[TrackVideo][0] += G;
        } else {
            // With no earlier picture the wait goes into the delay, which step 3 adds in again for
            // the next cell. audioDelay does the same for a stream without earlier samples.
            m->videoDelay += G;
        }
    }
    for (int j = 0; j < A; ++j) {
        if (g[j] > 0) {
            if (mj[j] > 0) {
                AddDuration(mj[j], static_cast<uint32_t>(g[j]), &m->sampleDurations[TrackAudio][j]);
                m->duration[TrackAudio][j] += static_cast<uint32_t>(g[j]);
            } else {
                m->audioDelay[j] += static_cast<uint32_t>(g[j]);
            }
        }
    }

    // 10, 11: bytes so far and the regions.
    m->videoBytes += VideoInfo(VIDEO_BYTES);
    for (int j = 0; j < A; ++j) {
        if (AudioPresent(j)) {
            m->audioBytes[j] += AudioInfo(j, AUDIO_BYTES);
        }
    }
    m->UpdateRegions();

    // 12: a title starts with a sync picture.
    if (captureVideo) {
        TrimLeadingNonSync(m);
    }

    // 13: the chapter sample lasts to the end of this cell. The chapter
    // track is written into the movie, so a chapter of several cells keeps
    // its sample until its last cell ends: the next chapter then starts
    // where its first cell does.
    std::vector<MP4Run>& chapters = m->sampleDurations[TrackChapterText][0];
    // If a chapter's first cell brings t to 90000 from a lastChapterEnd of 0, its sample is {1,
    // 90000}. A second cell of the chapter ending at 150000 adds 60000 to that sample, and a new
    // chapter's cell ending at 200000 appends {1, 50000}. While no chapter sample exists,
    // lastChapterEnd stays put, so the first one also covers the time of the cells before it.
    const uint32_t t = CMP4Parameters::TotalDuration(m->sampleDurations[TrackVideo][0]);
    if (chapter) {
        chapters.push_back({1, t - m->lastChapterEnd});
        m->lastChapterEnd = t;
    } else if (!chapters.empty()) {
        chapters.back().value += t - m->lastChapterEnd;
        m->lastChapterEnd = t;
    }
    m->duration[TrackChapterText][0] = CMP4Parameters::TotalDuration(chapters);
    return true;
}
