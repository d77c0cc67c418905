// Cells of real H.264 and AAC streams (made by ffmpeg) described in a cell
// index, appended to a movie cell by cell and written by the box writer:
// ffprobe and ffmpeg see every frame of the source across the cell joins,
// and an audio stream that begins in a later cell starts where that cell
// puts it.
#include "support/CellIndexPackage.h"
#include "support/ElementaryMovie.h"
#include "support/FfmpegPeer.h"
#include "support/Mp4Boxes.h"
#include "support/TestSupport.h"

#include "discmedia/CMP4File.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

const uint32_t AAC_FRAME = 2560; // 1,024 samples at 48 kHz

std::string hex(const unsigned char* data, uint32_t length) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i > 0 ? "," : "") + items[i];
    }
    return out + "]";
}

std::string pair(uint64_t a, uint64_t b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; }

// Blocks of a stream laid back to back in 2048-byte packs from `base`.
std::vector<std::string> blocks(uint64_t base, uint64_t bytes) {
    std::vector<std::string> out;
    for (uint64_t p = 0; p < bytes;) {
        const uint64_t length = std::min<uint64_t>(2048 - (base + p) % 2048, bytes - p);
        out.push_back(pair(base + p, length));
        p += length;
    }
    return out;
}

struct AudioCut {
    size_t first, end; // frames of the stream in the cell
};

// The record of the cell holding video frames [f0, f1) and the audio frames
// of each cut, on the source's clock (video decode times, the first audio
// frame at 0).
std::string cellRecord(ElementaryMovie& em, const ElementarySource& src, int cellId, size_t f0, size_t f1,
                       const std::vector<std::pair<int, AudioCut>>& audio) {
    const CMP4Parameters& m = em.movie();
    std::vector<std::string> durations, sync, sizes, chunks, composition, nals;
    uint64_t bytes = 0, duration = 0;
    for (size_t i = f0; i < f1; ++i) {
        const uint32_t d = i + 1 < src.dts.size() ? src.dts[i + 1] - src.dts[i] : src.lastDuration;
        durations.push_back(pair(1, d));
        duration += d;
        if (em.syncSamples()[i]) {
            sync.push_back(std::to_string(i - f0 + 1));
        }
        const std::string& sample = em.videoSamples()[i];
        sizes.push_back(std::to_string(sample.size()));
        chunks.push_back(std::to_string(bytes));
        composition.push_back(pair(1, src.pts[i] - src.dts[i]));
        for (size_t p = 0; p < sample.size();) {
            const uint32_t n = be32(sample, p);
            nals.push_back(pair(bytes + p, n + 4));
            p += 4 + n;
        }
        bytes += sample.size();
    }
    std::ostringstream r;
    r << "{\"vob\":1,\"cell\":" << cellId << ",\"video\":{\"width\":320,\"height\":240,\"start\":" << src.dts[f0]
      << ",\"rate\":1,\"duration\":" << duration << ",\"bitrate\":100000,\"config\":\""
      << hex(m.avcConfig, m.avcConfigLength) << "\",\"bytes\":" << bytes << ",\"durations\":" << list(durations)
      << ",\"sync\":" << list(sync) << ",\"sizes\":" << list(sizes) << ",\"chunks\":" << list(chunks)
      << ",\"composition\":" << list(composition) << ",\"nals\":" << list(nals)
      << ",\"blocks\":" << list(blocks(f0 * 4096, bytes)) << "},\"audio\":{";
    for (size_t a = 0; a < audio.size(); ++a) {
        const int j = audio[a].first;
        const AudioCut cut = audio[a].second;
        std::vector<std::string> asizes, achunks;
        uint64_t abytes = 0;
        for (size_t i = cut.first; i < cut.end; ++i) {
            asizes.push_back(std::to_string(em.audioFrames()[j][i].size()));
            achunks.push_back(std::to_string(abytes));
            abytes += em.audioFrames()[j][i].size();
        }
        r << (a > 0 ? "," : "") << "\"" << j << "\":{\"rate\":48000,\"channels\":2,\"start\":" << cut.first * AAC_FRAME
          << ",\"duration\":" << (cut.end - cut.first) * AAC_FRAME << ",\"bitrate\":96000,\"bytes\":" << abytes
          << ",\"config\":\"" << hex(m.audioConfig[j], m.audioConfigLength[j]) << "\",\"durations\":["
          << pair(cut.end - cut.first, AAC_FRAME) << "],\"sizes\":" << list(asizes) << ",\"chunks\":" << list(achunks)
          << ",\"blocks\":" << list(blocks(100000000 + 1000000 * j + cut.first * 1000, abytes)) << "}";
    }
    r << "}}";
    return r.str();
}

std::vector<std::string> packets(const std::string& file, const std::string& stream, const std::string& entries) {
    return nonEmptyLines(runOrFail("ffprobe -v error -select_streams " + stream + " -show_entries packet=" + entries +
                                   " -of csv=p=0 " + shellQuote(file)));
}

} // namespace

TEST(CellIndexPeer, ATitleOfThreeCellsPlaysEveryFrameOfItsStreams) {
    TempDir dir;
    ElementarySource src = makeElementarySource(dir.path(), 2.0, 12, {440, 880});
    src.languages = {"de", "fr"};
    ElementaryMovie em(src, MovieLayout());
    const size_t frames = em.videoSamples().size();
    ASSERT_EQ(frames, 50u);
    // Cells at the closed GOPs of frames 0, 24 and 36; audio stream 0 runs
    // through all of them, stream 1 begins in the second cell.
    const size_t cuts[] = {0, 24, 36, frames};
    auto audioFrom = [&](size_t f) { return (src.dts[f] + AAC_FRAME - 1) / AAC_FRAME; };
    const size_t audioFrames = em.audioFrames()[0].size();
    std::vector<std::string> records;
    for (int c = 0; c < 3; ++c) {
        const size_t a0 = audioFrom(cuts[c]);
        const size_t a1 = c == 2 ? audioFrames : audioFrom(cuts[c + 1]);
        std::vector<std::pair<int, AudioCut>> audio = {{0, {a0, a1}}};
        if (c > 0) {
            audio.push_back({1, {a0, a1}});
        }
        records.push_back(cellRecord(em, src, c + 1, cuts[c], cuts[c + 1], audio));
    }
    CellIndexPackage index(list(records));
    ASSERT_EQ(index.records.size(), 3u);
    EXPECT_EQ(index.mask, 0x3);

    std::unique_ptr<CMP4Parameters> movie(new CMP4Parameters);
    for (size_t c = 0; c < 3; ++c) {
        ASSERT_TRUE(index.add(*movie, c, c != 1));
    }
    // As the title's finalising does: the aspect, and the audio waiting for
    // the first picture.
    movie->aspectX = 4;
    movie->aspectY = 3;
    for (uint32_t& delay : movie->audioDelay) {
        delay += movie->compositionOffsets.front().value + 5000;
    }
    _AudioLanguage languages[8] = {{'d' | ('e' << 8), 0}, {'f' | ('r' << 8), 0}};
    movie->audioLanguages = languages;
    CMP4File tree(index.mask, 0);
    tree.SetParameters(movie.get());
    ASSERT_TRUE(tree.HeaderFits());

    std::string video;
    for (const std::string& sample : em.videoSamples()) {
        video += sample;
    }
    std::vector<std::string> audio(2);
    for (size_t i = 0; i < audioFrames; ++i) {
        audio[0] += em.audioFrames()[0][i];
        if (i >= audioFrom(cuts[1])) {
            audio[1] += em.audioFrames()[1][i];
        }
    }
    const std::string path = dir.file("title.mp4");
    writeVirtualMovie(path, tree, *movie, video, audio);

    // Video: every frame, with the encoder's sizes and timing, decoded as
    // from the elementary stream.
    const std::vector<std::string> ours = packets(path, "v:0", "pts,dts,size");
    const std::vector<std::string> single = packets(dir.file("source.mp4"), "v:0", "size");
    ASSERT_EQ(ours.size(), frames);
    for (size_t i = 0; i < frames; ++i) {
        EXPECT_EQ(ours[i].substr(ours[i].rfind(',') + 1), single[i]) << "frame " << i;
    }
    EXPECT_EQ(frameHashes(path, "-map 0:v"), frameHashes(dir.file("video.h264"), ""));
    const CommandResult clean =
        runShell("ffmpeg -nostdin -v error -xerror -i " + shellQuote(path) + " -map 0 -f null - 2>&1");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(clean.output, "");

    // Audio stream 0 runs on through the joins; stream 1 starts with the
    // second cell, at its first frame's place on the title's time line.
    const std::vector<std::string> first = packets(path, "a:0", "pts");
    ASSERT_EQ(first.size(), audioFrames);
    for (size_t i = 0; i < audioFrames; ++i) {
        ASSERT_EQ(first[i], std::to_string(14600 + i * AAC_FRAME)) << "frame " << i;
    }
    EXPECT_EQ(frameHashes(path, "-map 0:a:0"), frameHashes(dir.file("audio0.aac"), ""));
    const std::vector<std::string> second = packets(path, "a:1", "pts");
    ASSERT_EQ(second.size(), audioFrames - audioFrom(cuts[1]));
    EXPECT_EQ(second.front(), std::to_string(14600 + audioFrom(cuts[1]) * AAC_FRAME));
    EXPECT_EQ(
        nonEmptyLines(runOrFail("ffprobe -v error -show_entries stream=codec_type:stream_tags=language -of csv=p=0 " +
                                shellQuote(path))),
        (std::vector<std::string>{"video,eng", "audio,deu", "audio,fra", "data,und"}));

    // Chapters at the first and third cells.
    EXPECT_EQ(
        nonEmptyLines(runOrFail("ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 " +
                                shellQuote(path))),
        (std::vector<std::string>{"0.000000,Chapter 1", "1.440000,Chapter 2"}));
    const std::string found = runOrFail("gst-discoverer-1.0 " + shellQuote(path));
    EXPECT_NE(found.find("audio #3: MPEG-4 AAC"), std::string::npos) << found;
}
