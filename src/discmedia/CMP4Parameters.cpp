/*
 * Holds the tables and byte totals of a movie and derives the file layout from them. Clear empties
 * everything, and UpdateRegions turns the byte totals into region starts, so it has to run again
 * after a total changes. AppendChapterSample raises chapterBytes without doing so, which leaves
 * the file length and payload size to a later UpdateRegions call.
 */
#include "discmedia/CMP4Parameters.h"

#include <cstdio>
#include <cstring>

void CMP4Parameters::Clear() {
    videoWidth = videoHeight = 0;
    aspectX = aspectY = 0;
    std::memset(duration, 0, sizeof(duration));
    trackCounter = FIRST_TRACK_COUNTER;
    std::memset(audioBitRate, 0, sizeof(audioBitRate));
    videoBitRate = 0;
    std::memset(audioSampleRate, 0, sizeof(audioSampleRate));
    std::memset(audioChannels, 0, sizeof(audioChannels));
    frameRateCode = 0;
    std::memset(avcConfig, 0, sizeof(avcConfig));
    avcConfigLength = 0;
    std::memset(audioConfig, 0, sizeof(audioConfig));
    std::memset(audioConfigLength, 0, sizeof(audioConfigLength));
    std::memset(audioSampleSize, 0, sizeof(audioSampleSize));
    for (int t = 0; t < TRACK_TYPES; ++t) {
        for (int s = 0; s < STREAMS; ++s) {
            // Swapping with an empty temporary gives the memory back; clear() would keep the
            // capacity.
            std::vector<MP4Run>().swap(sampleDurations[t][s]);
            std::vector<uint32_t>().swap(sampleSizes[t][s]);
            std::vector<uint32_t>().swap(chunkOffsets[t][s]);
            std::vector<_BlockPosition>().swap(blocks[t][s]);
            std::vector<uint32_t>().swap(blockIndex[t][s]);
        }
    }
    for (auto& times : presentationTimes) {
        std::vector<uint32_t>().swap(times);
    }
    std::vector<uint32_t>().swap(syncSamples);
    std::vector<MP4Run>().swap(compositionOffsets);
    std::vector<_NALUnit>().swap(nalUnits);
    videoBytes = 0;
    std::memset(audioBytes, 0, sizeof(audioBytes));
    audioLanguages = nullptr;
    std::memset(chapterText, 0, sizeof(chapterText));
    chapterBytes = chapterCount = 0;
    lastChapterEnd = 0;
    stillTime = stillDuration = 0;
    videoDelay = 0;
    std::memset(audioDelay, 0, sizeof(audioDelay));
    headerSize = HEADER_SIZE;
    // Last, because it reads the header size and the byte totals reset above.
    UpdateRegions();
}

void CMP4Parameters::UpdateRegions() {
    videoStart = headerSize;
    uint32_t next = headerSize + videoBytes + AUDIO_GAP;
    uint32_t payload = videoBytes;
    for (int j = 0; j < AUDIO_STREAMS; ++j) {
        audioStart[j] = next;
        // Seven wide gaps separate the eight audio regions; the narrower one follows the last,
        // before the chapter text.
        next += audioBytes[j] + (j + 1 < AUDIO_STREAMS ? AUDIO_GAP : CHAPTER_GAP);
        payload += audioBytes[j];
    }
    chapterStart = next;
    fileLength = chapterStart + chapterBytes;
    // Counts the gaps as payload: seven between audio streams, one after the video and one before
    // the chapters, so headerSize + mdatPayload equals fileLength. An empty movie has 8 * 65536 +
    // 4096 = 528384 bytes.
    mdatPayload = chapterBytes + payload + 7 * AUDIO_GAP + AUDIO_GAP + CHAPTER_GAP;
}

uint32_t CMP4Parameters::RegionStart(MyTrackType type, int stream) const {
    switch (type) {
    case TrackVideo:
        return videoStart;
    case TrackAudio:
        return stream >= 0 && stream < AUDIO_STREAMS ? audioStart[stream] : 0;
    case TrackChapterText:
        return chapterStart;
    default:
        return 0;
    }
}

uint32_t CMP4Parameters::TotalDuration(const std::vector<MP4Run>& runs) {
    uint32_t total = 0;
    for (const MP4Run& run : runs) {
        total += run.count * run.value;
    }
    return total;
}

bool CMP4Parameters::AppendChapterSample() {
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "Chapter %u", chapterCount + 1);
    // 14 is the 2-byte length prefix plus the 12-byte encoding box: "Chapter 1" has 9 characters
    // and takes 23 bytes.
    if (n <= 0 || chapterBytes + static_cast<uint32_t>(n) + 14 > CHAPTER_BUFFER) {
        return false;
    }
    static const unsigned char ENCODING[12] = {0, 0, 0, 12, 'e', 'n', 'c', 'd', 0, 0, 1, 0};
    unsigned char* p = chapterText + chapterBytes;
    p[0] = static_cast<unsigned char>(n >> 8);
    p[1] = static_cast<unsigned char>(n);
    std::memcpy(p + 2, text, static_cast<size_t>(n));
    std::memcpy(p + 2 + n, ENCODING, sizeof(ENCODING));
    // Relative to the start of the chapter buffer, not of the file; taken before chapterBytes
    // moves on.
    chunkOffsets[TrackChapterText][0].push_back(chapterBytes);
    sampleSizes[TrackChapterText][0].push_back(static_cast<uint32_t>(n) + 14);
    chapterBytes += static_cast<uint32_t>(n) + 14;
    ++chapterCount;
    return true;
}
