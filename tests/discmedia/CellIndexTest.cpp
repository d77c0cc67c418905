// The cell index: records written by support/write-cell-index (python3)
// into a package, read by CCellInformation and appended to a title's movie
// description cell by cell; and records whose lengths and counts claim more
// than the record or the file holds.
#include "support/CellIndexPackage.h"
#include "support/TestSupport.h"

#include "discmedia/CCellInformation.h"
#include "discmedia/CMP4Parameters.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// Builds the expected run lists as (count, value) pairs. Neighbours of equal value are not merged,
// so {8, 4800}, {4, 4800} is a different list from {12, 4800}, and the comparisons also check
// where one cell's runs end.
std::vector<MP4Run> runs(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
    std::vector<MP4Run> out;
    for (const auto& p : list) {
        out.push_back({p.first, p.second});
    }
    return out;
}

// Prints a run list for failure messages: {8, 4800}, {4, 4800} becomes "(8,4800)(4,4800)", and an
// empty list gives an empty string.
std::string show(const std::vector<MP4Run>& list) {
    std::string out;
    for (const MP4Run& r : list) {
        out += "(" + std::to_string(r.count) + "," + std::to_string(r.value) + ")";
    }
    return out;
}

// A cell of `frames` video samples of 4,800 units from `start`, each 100
// bytes (one NAL unit and one block each), sync every 4th from the first,
// and audio stream 0 (and 2 when twoAudio) of 2*frames samples of 2,400
// units, 10 bytes each, from audioStart.
std::string cell(int vob, int cellId, int frames, uint32_t start, uint32_t audioStart, bool twoAudio = false,
                 const std::string& extra = "") {
    // All samples share one duration, so the cell holds a single run. The tests that split it can
    // tell from the result which sample was changed.
    std::string durations = "[[" + std::to_string(frames) + ",4800]]";
    std::string sync, sizes, chunks, nals, blocks, composition;
    for (int i = 0; i < frames; ++i) {
        const std::string sep = i > 0 ? "," : "";
        // Sync samples are numbered from 1 within the cell: 8 frames give 1 and 5, 6 frames also
        // give 1 and 5, and 4 frames give only 1.
        if (i % 4 == 0) {
            sync += (sync.empty() ? "" : ",") + std::to_string(i + 1);
        }
        sizes += sep + "100";
        // Offsets count from the start of this cell's own data, so each cell begins again at 0 and
        // the reader has to move later cells on.
        chunks += sep + std::to_string(100 * i);
        nals += sep + "[" + std::to_string(100 * i) + ",100]";
        // A block is a position and a length. Positions advance by 2,048 while the data advances
        // by 100, so mixing up the two shows in the results.
        blocks += sep + "[" + std::to_string(2048 * i) + ",100]";
        // One run per sample, with offsets alternating between 0 and 4,800, so the number of runs
        // equals the number of samples even after some are dropped.
        composition += sep + "[1," + std::to_string((i % 2) * 4800) + "]";
    }
    // Writes audio stream j as a member keyed by its number. Its 2 * frames samples of 2,400 units
    // last exactly as long as the video's frames of 4,800.
    auto audio = [&](int j) {
        std::string asizes, achunks, ablocks;
        for (int i = 0; i < 2 * frames; ++i) {
            const std::string sep = i > 0 ? "," : "";
            asizes += sep + "10";
            achunks += sep + std::to_string(10 * i);
        }
        // The whole stream lies in one block: stream 0 of an 8-frame cell has 160 bytes at 1,000,
        // and stream 2 has its block at 5,096.
        ablocks = "[" + std::to_string(1000 + 2048 * j) + "," + std::to_string(20 * frames) + "]";
        return "\"" + std::to_string(j) + "\":{\"rate\":48000,\"channels\":2,\"start\":" + std::to_string(audioStart) +
               ",\"duration\":" + std::to_string(2 * frames * 2400) + ",\"bitrate\":192000,\"bytes\":" +
               std::to_string(20 * frames) + ",\"config\":\"1190\",\"durations\":[[" + std::to_string(2 * frames) +
               ",2400]],\"sizes\":[" + asizes + "],\"chunks\":[" + achunks + "],\"blocks\":[" + ablocks + "]}";
    };
    // The text in extra lands after the audio object and before the closing brace, so it must
    // bring its own leading comma. The byte totals must match the sums of the sizes for a sound
    // record.
    return "{\"vob\":" + std::to_string(vob) + ",\"cell\":" + std::to_string(cellId) +
           ",\"video\":{\"width\":720,\"height\":576,\"start\":" + std::to_string(start) +
           ",\"rate\":1,\"duration\":" + std::to_string(frames * 4800) +
           ",\"bitrate\":5000000,\"config\":\"014d401effe10004674d401e01000268ee\",\"bytes\":" +
           std::to_string(100 * frames) + ",\"durations\":" + durations + ",\"sync\":[" + sync + "],\"sizes\":[" +
           sizes + "],\"chunks\":[" + chunks + "],\"composition\":[" + composition + "],\"nals\":[" + nals +
           "],\"blocks\":[" + blocks + "]},\"audio\":{" + audio(0) + (twoAudio ? "," + audio(2) : "") + "}" + extra +
           "}";
}

} // namespace

TEST(CellIndex, ReadsEveryRecordAndTheAudioStreamsOfTheIndex) {
    CellIndexPackage index("[" + cell(1, 1, 4, 0, 0) + "," + cell(1, 2, 4, 0, 0, true) + "," + cell(2, 1, 4, 0, 0) + "]");
    ASSERT_EQ(index.records.size(), 3u);
    // Bit n stands for audio stream n. Streams 0 and 2 give 1 + 4 = 5, although stream 2 occurs
    // only in the second record, so the mask gathers the streams of the whole index.
    EXPECT_EQ(index.mask, 0x5);
    const std::pair<uint32_t, uint32_t> ids[] = {{1, 1}, {1, 2}, {2, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(index.records[i]->IsValid());
        EXPECT_EQ(index.records[i]->GetVobId(), ids[i].first);
        EXPECT_EQ(index.records[i]->GetCellId(), ids[i].second);
    }
}

TEST(CellIndex, FirstCellGivesTheCodecParametersAndItsTables) {
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    // The third argument marks the cell as the start of a chapter, which is why chapter text
    // counts towards the file length checked at the end.
    ASSERT_TRUE(index.add(*m, 0, true));
    EXPECT_EQ(m->videoWidth, 720u);
    EXPECT_EQ(m->videoHeight, 576u);
    EXPECT_EQ(m->frameRateCode, 1u);
    EXPECT_EQ(m->videoBitRate, 5000000u);
    // The hexadecimal configuration string has 34 digits, thus 17 bytes, the second of which is
    // 4d. The audio string "1190" gives the two bytes 0x11 and 0x90 in the same way.
    ASSERT_EQ(m->avcConfigLength, 17u);
    EXPECT_EQ(m->avcConfig[1], 0x4D);
    EXPECT_EQ(m->audioSampleRate[0], 48000u);
    EXPECT_EQ(m->audioChannels[0], 2u);
    EXPECT_EQ(m->audioSampleSize[0], 16u);
    ASSERT_EQ(m->audioConfigLength[0], 2u);
    EXPECT_EQ(m->audioConfig[0][0], 0x11);
    EXPECT_EQ(m->sampleSizes[TrackVideo][0].size(), 8u);
    EXPECT_EQ(m->syncSamples, (std::vector<uint32_t>{1, 5}));
    // Both tracks last 38,400 units: 8 samples of 4,800 and 16 of 2,400.
    EXPECT_EQ(m->duration[TrackVideo][0], 8u * 4800);
    EXPECT_EQ(m->duration[TrackAudio][0], 16u * 2400);
    EXPECT_EQ(m->blocks[TrackVideo][0].size(), 8u);
    EXPECT_EQ(m->blocks[TrackVideo][0][3].position, 3u * 2048);
    EXPECT_EQ(m->blocks[TrackVideo][0][3].length, 100);
    // All 16 audio samples of 10 bytes share one block, unlike the video, which has a block for
    // each sample.
    EXPECT_EQ(m->blocks[TrackAudio][0].at(0).length, 160);
    EXPECT_EQ(m->videoBytes, 800u);
    EXPECT_EQ(m->audioBytes[0], 160u);
    // The regions: video at the header size, each audio stream after a gap
    // of 64 KiB, the chapter text after 4 KiB.
    EXPECT_EQ(m->videoStart, CMP4Parameters::HEADER_SIZE);
    // The 800 bytes are the video of this cell. The region starts depend on the byte totals, so
    // they have to be worked out again as cells are added.
    EXPECT_EQ(m->audioStart[0], CMP4Parameters::HEADER_SIZE + 800 + 65536);
    EXPECT_EQ(m->audioStart[1], m->audioStart[0] + 160 + 65536);
    // Streams 1 to 7 hold no data here, yet each still takes its 64 KiB gap. Seven gaps and the
    // 160 bytes of stream 0 separate the first region from the last.
    EXPECT_EQ(m->audioStart[7], m->audioStart[0] + 160 + 7 * 65536);
    EXPECT_EQ(m->chapterStart, m->audioStart[7] + 4096);
    EXPECT_EQ(m->fileLength, m->chapterStart + m->chapterBytes);
    // The payload covers everything after the header, including the gaps between the regions.
    EXPECT_EQ(m->mdatPayload, m->fileLength - CMP4Parameters::HEADER_SIZE);
}

TEST(CellIndex, LaterCellsAreRenumberedOntoTheTitle) {
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "," + cell(1, 2, 4, 0, 0) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    ASSERT_TRUE(index.add(*m, 0));
    ASSERT_TRUE(index.add(*m, 1));
    // Sample 1 of the second cell follows 8 samples of the first, so it becomes sample 9 of the
    // title.
    EXPECT_EQ(m->syncSamples, (std::vector<uint32_t>{1, 5, 9}));
    const std::vector<uint32_t>& chunks = m->chunkOffsets[TrackVideo][0];
    ASSERT_EQ(chunks.size(), 12u);
    // The last chunk of cell 1 keeps its offset of 700. The first of cell 2 had offset 0 and moves
    // on by the 800 video bytes before it.
    EXPECT_EQ(chunks[7], 700u);
    EXPECT_EQ(chunks[8], 800u);
    EXPECT_EQ(chunks[11], 1100u);
    ASSERT_EQ(m->nalUnits.size(), 12u);
    // NAL unit offsets must move by the same amount as the chunk offsets, while their sizes stay
    // as they were.
    EXPECT_EQ(m->nalUnits[8].offset, 800u);
    EXPECT_EQ(m->nalUnits[8].size, 100u);
    const std::vector<uint32_t>& audio = m->chunkOffsets[TrackAudio][0];
    ASSERT_EQ(audio.size(), 24u);
    // Audio moves by its own byte count and not by the video's: 16 samples of 10 bytes precede the
    // second cell.
    EXPECT_EQ(audio[16], 160u);
    // The second cell's run is appended and not joined to the first, although both have the same
    // duration.
    EXPECT_EQ(m->sampleDurations[TrackVideo][0], runs({{8, 4800}, {4, 4800}}));
    EXPECT_EQ(m->compositionOffsets.size(), 12u);
    EXPECT_EQ(m->videoBytes, 1200u);
    EXPECT_EQ(m->audioBytes[0], 240u);
    EXPECT_EQ(m->duration[TrackVideo][0], 12u * 4800);
}

TEST(CellIndex, LeadingNonSyncPicturesOfTheFirstCellAreDropped) {
    // The first sync picture is sample 3: samples 1 and 2 go, their time
    // goes to the new first sample.
    std::string json = cell(1, 1, 6, 0, 0);
    const std::string from = "\"sync\":[1,5]";
    // If the searched text were not found, replace would throw, so a change to the cell text
    // cannot quietly turn this into a test of an unmodified record.
    json.replace(json.find(from), from.size(), "\"sync\":[3,5]");
    CellIndexPackage shifted("[" + json + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    ASSERT_TRUE(shifted.add(*m, 0));
    // With two samples gone, the old samples 3 and 5 become 1 and 3.
    EXPECT_EQ(m->syncSamples, (std::vector<uint32_t>{1, 3}));
    // The new first sample lasts its own 4,800 plus the 9,600 of the two dropped ones. Three
    // samples of 4,800 follow, and the sum stays 28,800, which keeps the video in step with the
    // audio.
    EXPECT_EQ(m->sampleDurations[TrackVideo][0], runs({{1, 3 * 4800}, {3, 4800}}))
        << show(m->sampleDurations[TrackVideo][0]);
    EXPECT_EQ(CMP4Parameters::TotalDuration(m->sampleDurations[TrackVideo][0]), 6u * 4800);
    EXPECT_EQ(m->sampleSizes[TrackVideo][0].size(), 4u);
    // The dropped pictures' bytes stay in the video region, so the first remaining chunk still
    // starts at 200 and the offsets are not moved back.
    EXPECT_EQ(m->chunkOffsets[TrackVideo][0].front(), 200u);
    // Offsets 0, 4800, 0, 4800, 0, 4800 lose their first two.
    EXPECT_EQ(m->compositionOffsets, runs({{1, 0}, {1, 4800}, {1, 0}, {1, 4800}}));
    EXPECT_EQ(m->duration[TrackVideo][0], 6u * 4800);
}

TEST(CellIndex, AudioThatStartsEarlierInALaterCellLengthensTheVideo) {
    // Cell 1: video and audio both last 8 x 4,800 = 38,400. Cell 2's audio
    // begins 12,000 units before its video: every stream moves on by
    // 12,000, which the cell's first video sample absorbs.
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "," + cell(1, 2, 8, 100000, 88000) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    ASSERT_TRUE(index.add(*m, 0));
    ASSERT_TRUE(index.add(*m, 1));
    // Only the first sample of the second cell grows, to 16,800. The audio runs stay unchanged
    // because the audio continues at once after the first cell.
    EXPECT_EQ(m->sampleDurations[TrackVideo][0], runs({{8, 4800}, {1, 4800 + 12000}, {7, 4800}}))
        << show(m->sampleDurations[TrackVideo][0]);
    EXPECT_EQ(m->sampleDurations[TrackAudio][0], runs({{16, 2400}, {16, 2400}}))
        << show(m->sampleDurations[TrackAudio][0]);
    // Both streams begin together in the first cell. A shift in a later cell must go into sample
    // durations and leave these initial delays alone.
    EXPECT_EQ(m->videoDelay, 0u);
    EXPECT_EQ(m->audioDelay[0], 0u);
    // The track lasts as long as its samples: its media edit would cut the
    // last pictures off.
    EXPECT_EQ(m->duration[TrackVideo][0], CMP4Parameters::TotalDuration(m->sampleDurations[TrackVideo][0]));
}

TEST(CellIndex, AudioThatStartsLaterGetsItsGapOnItsFirstSample) {
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "," + cell(1, 2, 8, 100000, 103000) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    ASSERT_TRUE(index.add(*m, 0));
    ASSERT_TRUE(index.add(*m, 1));
    // The video starts first in the second cell, so it sets the pace and needs no extension; the
    // 103,000 - 100,000 = 3,000 units belong to the audio alone.
    EXPECT_EQ(m->sampleDurations[TrackVideo][0], runs({{8, 4800}, {8, 4800}}));
    // Sample 16 (counted from 0), the first of cell 2, lasts 3,000 longer.
    EXPECT_EQ(m->sampleDurations[TrackAudio][0], runs({{16, 2400}, {1, 2400 + 3000}, {15, 2400}}))
        << show(m->sampleDurations[TrackAudio][0]);
    EXPECT_EQ(m->duration[TrackAudio][0], CMP4Parameters::TotalDuration(m->sampleDurations[TrackAudio][0]));
}

TEST(CellIndex, AStreamAbsentFromTheFirstCellsWaitsByItsInitialDelay) {
    // Stream 2 first appears in cell 3, at its video start.
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "," + cell(1, 2, 4, 0, 0) + "," + cell(1, 3, 4, 0, 0, true) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(index.add(*m, i));
    }
    // The two cells before it have 8 + 4 frames, so the stream waits 57,600 units. The wait is a
    // delay of the track, since there is no earlier sample that could be lengthened.
    EXPECT_EQ(m->audioDelay[2], 12u * 4800);
    EXPECT_EQ(m->audioDelay[0], 0u);
    EXPECT_EQ(m->sampleSizes[TrackAudio][2].size(), 8u);
    EXPECT_EQ(m->audioSampleRate[2], 48000u);
    // Stream 1 has no bytes, so only the gap lies between the two region starts.
    EXPECT_EQ(m->audioStart[2], m->audioStart[1] + 65536);
}

TEST(CellIndex, ChapterCellsGetNamedSamplesLastingTheirCells) {
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "," + cell(1, 2, 4, 0, 0) + "," + cell(1, 3, 6, 0, 0) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(index.add(*m, i, true));
    }
    ASSERT_EQ(m->chapterCount, 3u);
    EXPECT_EQ(m->sampleDurations[TrackChapterText][0], runs({{1, 8 * 4800}, {1, 4 * 4800}, {1, 6 * 4800}}));
    EXPECT_EQ(m->duration[TrackChapterText][0], 18u * 4800);
    // The text holds zero bytes, so the string is built with an explicit length; reading up to a
    // terminator would stop at its first byte.
    const std::string text(reinterpret_cast<const char*>(m->chapterText), m->chapterBytes);
    // The literal is split because "e" is a hexadecimal digit and would be read into the escape
    // before it. The first four bytes hold 12, the length of this whole trailer.
    const std::string encd("\0\0\0\x0c" "encd\0\0\x01\0", 12);
    // Each sample is a two-byte length of 9, most significant byte first, then the nine characters
    // of the name and the 12-byte trailer: 2 + 9 + 12 = 23 bytes.
    EXPECT_EQ(text, std::string("\0\x09" "Chapter 1", 11) + encd + std::string("\0\x09" "Chapter 2", 11) + encd +
                        std::string("\0\x09" "Chapter 3", 11) + encd);
    EXPECT_EQ(m->chunkOffsets[TrackChapterText][0], (std::vector<uint32_t>{0, 23, 46}));
    EXPECT_EQ(m->sampleSizes[TrackChapterText][0], (std::vector<uint32_t>{23, 23, 23}));
    EXPECT_EQ(m->fileLength, m->chapterStart + 69);
}

TEST(CellIndex, AChapterOfSeveralCellsLastsUntilItsLastCell) {
    // Chapters start at cells 1 and 3 (8, 4 and 6 frames): the second
    // chapter begins where cell 3 does, at 12 frames.
    CellIndexPackage index("[" + cell(1, 1, 8, 0, 0) + "," + cell(1, 2, 4, 0, 0) + "," + cell(1, 3, 6, 0, 0) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    const bool starts[] = {true, false, true};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(index.add(*m, i, starts[i]));
    }
    EXPECT_EQ(m->chapterCount, 2u);
    // A cell that starts no chapter lengthens the one already running: 8 + 4 frames for the first,
    // 6 for the second.
    EXPECT_EQ(m->sampleDurations[TrackChapterText][0], runs({{1, 12 * 4800}, {1, 6 * 4800}}))
        << show(m->sampleDurations[TrackChapterText][0]);
    EXPECT_EQ(m->duration[TrackChapterText][0], 18u * 4800);
}

TEST(CellIndex, ChapterSamplesStopWhenTheirBufferIsFull) {
    // 65,536 bytes hold 2,849 samples of 23 bytes, fewer of the longer
    // names; every further chapter cell is added as a cell within a chapter.
    CellIndexPackage index("[" + cell(1, 1, 1, 0, 0) + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    for (int i = 0; i < 3000; ++i) {
        // The same record is added again and again. A full text buffer must not make the call
        // fail, because the cell's video and audio still have to go in.
        ASSERT_TRUE(index.add(*m, 0, true));
    }
    EXPECT_LE(m->chapterBytes, 65536u);
    // A name with a four-digit number takes 2 + 12 + 12 = 26 bytes, so fewer than 26 are left over
    // when the next one no longer fits. The bound of 30 leaves a small margin.
    EXPECT_GT(m->chapterBytes, 65536u - 30);
    EXPECT_LT(m->chapterCount, 3000u);
    // Count, sizes and durations must stop together, or the chapter track's tables would disagree
    // with each other.
    EXPECT_EQ(m->sampleSizes[TrackChapterText][0].size(), m->chapterCount);
    EXPECT_EQ(m->sampleDurations[TrackChapterText][0].size(), m->chapterCount);
    EXPECT_EQ(m->sampleSizes[TrackVideo][0].size(), 3000u);
}

TEST(CellIndex, AddDurationSplitsTheRunOfTheSample) {
    struct Case {
        std::vector<MP4Run> before;
        uint32_t sample;
        std::vector<MP4Run> after;
    };
    // Samples count from 0 here. In {2, 10}, {4, 20}, sample 4 is the third of the second run,
    // which splits into 2, 1 and 1. A sample past the end, such as 6 of 6, changes nothing, nor
    // does an empty list.
    const Case cases[] = {
        {runs({{1, 10}, {3, 20}}), 0, runs({{1, 15}, {3, 20}})},
        {runs({{4, 20}}), 0, runs({{1, 25}, {3, 20}})},
        {runs({{4, 20}}), 3, runs({{3, 20}, {1, 25}})},
        {runs({{4, 20}}), 1, runs({{1, 20}, {1, 25}, {2, 20}})},
        {runs({{2, 10}, {4, 20}}), 4, runs({{2, 10}, {2, 20}, {1, 25}, {1, 20}})},
        {runs({{2, 10}, {4, 20}}), 6, runs({{2, 10}, {4, 20}})},
        {runs({}), 0, runs({})},
    };
    for (const Case& c : cases) {
        std::vector<MP4Run> list = c.before;
        // The list is changed in place, so a copy is passed and the original stays available for
        // the message.
        CCellInformation::AddDuration(c.sample, 5, &list);
        EXPECT_EQ(list, c.after) << show(c.before) << " sample " << c.sample << ": " << show(list);
    }
}

TEST(CellIndex, RefusesRecordsThatClaimMoreThanTheyHold) {
    // Each damaged record stands between two sound ones: it is refused
    // (nothing added), and the reading goes on after it when its length can
    // be trusted, or ends when it cannot.
    struct Case {
        const char* name;
        // A field name and the value that the damaged record claims for it.
        std::string patch;
        size_t records; // read in all
        bool readOn;    // the third record is read
    };
    const Case cases[] = {
        {"record length 0", "[\"length\",0]", 2, false},
        {"record length below its header", "[\"length\",100]", 2, false},
        {"record length beyond the file", "[\"length\",100000000]", 2, false},
        {"video part before the header", "[\"videoOffset\",-8]", 3, true},
        {"video part beyond the record", "[\"videoOffset\",90000]", 3, true},
        {"audio part beyond the record", "[\"audioOffset0\",90000]", 3, true},
        {"sample count beyond the record", "[\"video.sizes\",1000000]", 3, true},
        {"block count of 2^32 - 1", "[\"video.blocks\",4294967295]", 3, true},
        {"audio chunk count beyond the record", "[\"audio0.chunks\",50000]", 3, true},
        {"configuration longer than its 256 bytes", "[\"video.configLength\",300]", 3, true},
        {"audio configuration longer than its 256 bytes", "[\"audio0.configLength\",257]", 3, true},
    };
    for (const Case& c : cases) {
        const std::string damaged = cell(1, 2, 4, 0, 0, false, ",\"patch\":[" + c.patch + "]");
        // Only the third record has audio stream 2, so bit 2 of the mask shows whether the reading
        // got past the damaged one.
        CellIndexPackage index("[" + cell(1, 1, 4, 0, 0) + "," + damaged + "," + cell(1, 3, 4, 0, 0, true) + "]");
        // A damaged record is kept in the list as an invalid one, so a reading that ends there
        // still gives 2 records. The assertion also guards the indexing below.
        ASSERT_EQ(index.records.size(), c.records) << c.name;
        EXPECT_TRUE(index.records[0]->IsValid()) << c.name;
        EXPECT_FALSE(index.records[1]->IsValid()) << c.name;
        EXPECT_EQ(index.mask, c.readOn ? 0x5 : 0x1) << c.name;
        std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
        ASSERT_TRUE(index.add(*m, 0)) << c.name;
        // Taken before the refused call, so that a partly added record would show as a changed
        // count.
        const uint32_t samples = static_cast<uint32_t>(m->sampleSizes[TrackVideo][0].size());
        EXPECT_FALSE(index.add(*m, 1)) << c.name;
        EXPECT_EQ(m->sampleSizes[TrackVideo][0].size(), samples) << c.name;
        EXPECT_EQ(m->videoBytes, 400u) << c.name;
        if (c.readOn) {
            EXPECT_TRUE(index.records[2]->IsValid()) << c.name;
            // A refusal must leave the title usable: the next sound cell is still accepted.
            EXPECT_TRUE(index.add(*m, 2)) << c.name;
        }
    }
}

TEST(CellIndex, RefusesTheCellThatWouldTakeTheFileTo4GiB) {
    // 4,280,000,000 bytes of video after the 16 MiB header.
    std::string json = cell(1, 1, 4, 0, 0);
    // The video of a 4-frame cell has 400 bytes and its audio 80, so this text matches the video's
    // total only. The sample sizes stay as they were.
    const std::string from = "\"bytes\":400,";
    json.replace(json.find(from), from.size(), "\"bytes\":4280000000,");
    CellIndexPackage index("[" + cell(1, 1, 4, 0, 0) + "," + json + "]");
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    ASSERT_TRUE(index.add(*m, 0));
    // The record itself is valid, since its tables fit. The refusal comes from adding it:
    // 16,777,216 + 4,280,000,000 = 4,296,777,216 exceeds 2^32 by 1,809,920, and offsets of 32 bits
    // could not reach the end.
    EXPECT_TRUE(index.records[1]->IsValid());
    EXPECT_FALSE(index.add(*m, 1));
    EXPECT_EQ(m->videoBytes, 400u);
    EXPECT_EQ(m->sampleSizes[TrackVideo][0].size(), 4u);
}
