// The movie description of one remuxed title: the sample tables of every
// stream on the title's time line (units of 1/120,000 s), the byte layout of
// the virtual MP4 and the codec configurations. The cell index fills it cell
// by cell; the box writer reads it.
#pragma once

#include <cstdint>
#include <vector>

enum MyTrackType { TrackVideo = 0, TrackAudio = 1, TrackSubpicture = 2, TrackChapterText = 3 };

// One run of a sample table: count samples that share one value (a
// duration, or a composition offset).
struct MP4Run {
    uint32_t count;
    uint32_t value;
    bool operator==(const MP4Run& o) const { return count == o.count && value == o.value; }
};

// Bytes of one stream inside one 2048-byte pack of the joined pack data.
struct _BlockPosition {
    uint32_t position;
    int16_t length;
};

// A NAL unit of the video: its offset in the video data and its size with
// the 4-byte start code.
struct _NALUnit {
    uint32_t offset;
    uint32_t size;
};

// An audio stream's language as the DVD tables give it: two letters, the
// first in the lowest byte (-1 when the stream is not available), and the
// code extension.
struct _AudioLanguage {
    int32_t language;
    int32_t extension;
};

class CMP4Parameters {
public:
    static constexpr int TRACK_TYPES = 4;
    static constexpr int STREAMS = 32;
    static constexpr int AUDIO_STREAMS = 8;
    static constexpr int SUBPICTURE_STREAMS = 32;
    static constexpr int CONFIG_ROOM = 512;
    static constexpr int CONFIG_LIMIT = 256;
    static constexpr uint32_t TIME_SCALE = 120000;
    static constexpr uint32_t HEADER_SIZE = 16777216;
    static constexpr uint32_t AUDIO_GAP = 65536;
    static constexpr uint32_t CHAPTER_GAP = 4096;
    static constexpr int CHAPTER_BUFFER = 65536;
    static constexpr uint32_t FIRST_TRACK_COUNTER = 10;

    CMP4Parameters() { Clear(); }

    // Back to an empty movie: every table empty, track counter 10, header
    // size 16,777,216.
    void Clear();
    // The region starts, the file length and the "mdat" payload size from
    // the byte totals so far.
    void UpdateRegions();
    // The start of a track's region in the virtual file (video, audio
    // stream, chapter text; 0 for subpicture streams).
    uint32_t RegionStart(MyTrackType type, int stream) const;
    // Writes the next chapter-name sample ("Chapter %d", a text sample with
    // its UTF-8 encoding box) at the end of the chapter text buffer and adds
    // it to the chapter track's sizes and chunk offsets. False, changing
    // nothing, when the buffer has no room for it.
    bool AppendChapterSample();
    // Sum of count x value over runs.
    static uint32_t TotalDuration(const std::vector<MP4Run>& runs);

    uint32_t videoWidth, videoHeight;
    uint32_t aspectX, aspectY;
    uint32_t duration[TRACK_TYPES][STREAMS];
    uint32_t trackCounter;
    uint32_t audioBitRate[AUDIO_STREAMS];
    uint32_t videoBitRate;
    uint32_t audioSampleRate[AUDIO_STREAMS];
    uint32_t audioChannels[AUDIO_STREAMS];
    uint32_t frameRateCode;
    unsigned char avcConfig[CONFIG_ROOM];
    uint32_t avcConfigLength;
    unsigned char audioConfig[AUDIO_STREAMS][CONFIG_ROOM];
    uint32_t audioConfigLength[AUDIO_STREAMS];
    uint32_t audioSampleSize[AUDIO_STREAMS];

    std::vector<MP4Run> sampleDurations[TRACK_TYPES][STREAMS];
    std::vector<uint32_t> presentationTimes[SUBPICTURE_STREAMS];
    std::vector<uint32_t> syncSamples;
    std::vector<uint32_t> sampleSizes[TRACK_TYPES][STREAMS];
    std::vector<uint32_t> chunkOffsets[TRACK_TYPES][STREAMS];
    std::vector<MP4Run> compositionOffsets;
    std::vector<_NALUnit> nalUnits;

    uint32_t videoBytes;
    uint32_t audioBytes[AUDIO_STREAMS];
    uint32_t fileLength;
    uint32_t audioStart[AUDIO_STREAMS];
    uint32_t videoStart;
    uint32_t mdatPayload;

    std::vector<_BlockPosition> blocks[TRACK_TYPES][STREAMS];
    std::vector<uint32_t> blockIndex[TRACK_TYPES][STREAMS];

    const _AudioLanguage* audioLanguages;

    unsigned char chapterText[CHAPTER_BUFFER];
    uint32_t chapterBytes;
    uint32_t chapterCount;
    uint32_t chapterStart;
    uint32_t lastChapterEnd;

    uint32_t stillTime;
    uint32_t stillDuration;

    uint32_t videoDelay;
    uint32_t audioDelay[AUDIO_STREAMS];

    uint32_t headerSize;
};
