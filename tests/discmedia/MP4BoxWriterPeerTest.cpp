// Movies written by the box writer from real H.264 and AAC streams (made by
// ffmpeg, parsed into samples by support/ElementaryMovie), read by ffprobe,
// ffmpeg, MediaInfo and GStreamer: the streams in their order with their
// languages, every sample's size and timing, the decoded frames, the media
// data at the fixed offset and the chapters.
#include "support/ElementaryMovie.h"
#include "support/FfmpegPeer.h"
#include "support/Mp4Boxes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The packets of one stream: pts, dts, duration, size per line.
std::vector<std::vector<int64_t>> packets(const std::string& file, const std::string& stream) {
    std::vector<std::vector<int64_t>> out;
    for (const std::string &line :
         nonEmptyLines(runOrFail("ffprobe -v error -select_streams " + stream +
                                 " -show_entries packet=pts,dts,duration,size -of csv=p=0 " + shellQuote(file)))) {
        std::vector<int64_t> values;
        std::istringstream in(line);
        std::string field;
        // A line may hold more than four fields; the rest is dropped, so a row has at most pts,
        // dts, duration and size. An empty field counts as 0, and text such as "N/A" makes
        // std::stoll throw, which fails the test.
        while (std::getline(in, field, ',') && values.size() < 4) {
            values.push_back(field.empty() ? 0 : std::stoll(field));
        }
        out.push_back(values);
    }
    return out;
}

// The fixture builds one movie for the whole suite, since running the encoder and writing the file
// for each test would be slow. The tests share it through static pointers and only read it; the
// test that needs another layout writes a second file beside it.
class MP4BoxWriterPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        source = new ElementarySource(makeElementarySource(dir->path(), 2.0, 12, {440, 880}));
        // The languages are set before the movie is constructed from the source. They are listed
        // by source stream, German for stream 0 and French for stream 1.
        source->languages = {"de", "fr"};
        MovieLayout layout;
        // Stream 1 is to come first among the audio tracks, so the order in the file differs from
        // that of the source. The tests below rely on this swap.
        layout.preferredAudio = 1;
        // At 25 frames a second these frames lie at 0, 1.0 and 1.48 seconds (37 / 25).
        layout.chapterFrames = {0, 25, 37};
        movie = new ElementaryMovie(*source, layout);
        movie->writeFile(dir->file("movie.mp4"));
    }
    static void TearDownTestSuite() {
        // Reverse order of construction: the movie was made from the source, and the directory
        // that holds the files goes last.
        delete movie;
        delete source;
        delete dir;
    }

    static std::string file() { return dir->file("movie.mp4"); }

    static TempDir* dir;
    static ElementarySource* source;
    static ElementaryMovie* movie;
};

TempDir* MP4BoxWriterPeer::dir = nullptr;
ElementarySource* MP4BoxWriterPeer::source = nullptr;
ElementaryMovie* MP4BoxWriterPeer::movie = nullptr;

} // namespace

// The lines come in the order of the file's tracks. French is track 2 and the only audio stream
// with the default flag 1, German is track 3 with 0.
TEST_F(MP4BoxWriterPeer, FfprobeListsTheStreamsWithThePreferredAudioFirst) {
    const std::vector<std::string> streams = nonEmptyLines(
        runOrFail("ffprobe -v error -show_entries stream=codec_name,codec_type,width,height,sample_rate,channels,id,"
                  "codec_tag_string,sample_aspect_ratio:stream_tags=language:stream_disposition=default -of csv=p=0 " +
                  shellQuote(file())));
    // Track 10 is the chapter text, which ffmpeg shows as a data stream.
    EXPECT_EQ(streams, (std::vector<std::string>{
                           "h264,video,avc1,320,240,1:1,0x1,1,eng",
                           "aac,audio,mp4a,48000,2,0x2,1,fra",
                           "aac,audio,mp4a,48000,2,0x3,0,deu",
                           "bin_data,data,text,0xa,0,und",
                       }));
    // The major brand comes before the comma. After it stand the four compatible brands run
    // together: "MSNV", "M4V " with its own space, "mp41" and "isom".
    EXPECT_EQ(nonEmptyLines(
                  runOrFail("ffprobe -v error -show_entries format_tags=major_brand,compatible_brands -of csv=p=0 " +
                            shellQuote(file()))),
              std::vector<std::string>{"MSNV,MSNVM4V mp41isom"});
}

TEST_F(MP4BoxWriterPeer, EveryVideoSampleHasTheSizeAndTimingOfTheEncoder) {
    // ffmpeg's own MP4 of the same frames is the reference: sizes (NAL
    // units with 4-byte lengths), decoding intervals and composition offsets.
    const auto ours = packets(file(), "v:0");
    // Both files are compared in raw time units, which works only while their video tracks use the
    // same time scale.
    const auto reference = packets(dir->file("source.mp4"), "v:0");
    ASSERT_EQ(ours.size(), 50u);
    // The loop indexes both lists by the same i, so different lengths must end the test here.
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i][3], reference[i][3]) << "frame " << i;
        // Pts minus dts is the composition offset. It does not depend on where a file starts
        // counting.
        EXPECT_EQ(ours[i][0] - ours[i][1], reference[i][0] - reference[i][1]) << "frame " << i;
        // Decoding times are taken relative to each file's first sample, as the two files may
        // start at different values.
        EXPECT_EQ(ours[i][1] - ours[0][1], reference[i][1] - reference[0][1]) << "frame " << i;
        // 50 samples of 4,800 units fill the 2 seconds, which makes 120,000 units a second.
        EXPECT_EQ(ours[i][2], 4800) << "frame " << i;
    }
    // The movie starts with its first picture.
    EXPECT_EQ(runOrFail("ffprobe -v error -select_streams v:0 -show_entries stream=start_time,duration -of csv=p=0 " +
                        shellQuote(file())),
              "0.000000,2.000000\n");
}

TEST_F(MP4BoxWriterPeer, EveryAudioFrameHasItsSizeAndStartsAfterTheFirstPicture) {
    // Stream 1 (French) is the first audio track, stream 0 the second.
    const std::pair<std::string, std::string> tracks[] = {{"a:0", "a:1"}, {"a:1", "a:0"}};
    for (const auto& t : tracks) {
        const auto ours = packets(file(), t.first);
        const auto reference = packets(dir->file("source.mp4"), t.second);
        ASSERT_EQ(ours.size(), reference.size()) << t.first;
        // The first composition offset (two frames) and 5,000 units.
        int64_t pts = 9600 + 5000;
        // An AAC frame of 1,024 samples at 48 kHz lasts 1,024 * 120,000 / 48,000 = 2,560 units.
        // The times are therefore 14,600, 17,160, 19,720 and so on, without gaps; only the sizes
        // are taken from the reference.
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i][3], reference[i][3]) << t.first << " frame " << i;
            EXPECT_EQ(ours[i][0], pts) << t.first << " frame " << i;
            EXPECT_EQ(ours[i][2], 2560) << t.first << " frame " << i;
            pts += 2560;
        }
    }
}

TEST_F(MP4BoxWriterPeer, FfmpegDecodesTheSameFramesAsFromTheElementaryStreams) {
    // With -xerror ffmpeg stops at an error instead of going on, and 2>&1 puts its log into the
    // output, so an empty output means that nothing was logged at error level.
    const CommandResult clean =
        runShell("ffmpeg -nostdin -v error -xerror -i " + shellQuote(file()) + " -map 0:v -map 0:a -f null - 2>&1");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(clean.output, "");

    const std::vector<std::string> video = frameHashes(file(), "-map 0:v");
    // The count is checked as well, since two empty lists of hashes would also be equal.
    EXPECT_EQ(video.size(), 50u);
    EXPECT_EQ(video, frameHashes(dir->file("video.h264"), ""));
    // The numbers are crossed because the preferred stream 1 is the first audio track of the file.
    EXPECT_EQ(frameHashes(file(), "-map 0:a:0"), frameHashes(dir->file("audio1.aac"), ""));
    EXPECT_EQ(frameHashes(file(), "-map 0:a:1"), frameHashes(dir->file("audio0.aac"), ""));
}

// A chapter ends where the next one starts, and the last one ends with the movie at 2 seconds.
TEST_F(MP4BoxWriterPeer, FfprobeListsTheChaptersAtTheirTimes) {
    EXPECT_EQ(nonEmptyLines(runOrFail(
                  "ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title -of csv=p=0 " +
                  shellQuote(file()))),
              (std::vector<std::string>{
                  "0.000000,1.000000,Chapter 1",
                  "1.000000,1.480000,Chapter 2",
                  "1.480000,2.000000,Chapter 3",
              }));
}

TEST_F(MP4BoxWriterPeer, MediaInfoFindsTheMediaDataAtTheFixedOffset) {
    const std::string details = mediaInfoDetails(file());
    // The head of "mdat" fills the last 8 bytes of the header; its data
    // starts at 16,777,216 (0x1000000).
    const std::string header = "\n0FFFFF8 Header (8 bytes)\n";
    const std::size_t at = details.find(header);
    // The search string ends with a line break, so this finds the end of the line after it. That
    // line is skipped whatever it says, and the name and data lines must follow directly. A
    // missing header passes npos on to the check below.
    const std::size_t next = at == std::string::npos ? at : details.find('\n', at + header.size());
    const std::string mdat = "\n0FFFFFC Name: mdat\n1000000 Data:";
    EXPECT_TRUE(next != std::string::npos && details.compare(next, mdat.size(), mdat) == 0)
        << details.substr(0, 4000);
    const std::string general =
        runOrFail("mediainfo --Inform='General;%Format%,%Duration%,%StreamSize%' " + shellQuote(file()));
    // Only the format, the text before the first comma, is compared.
    EXPECT_EQ(general.substr(0, general.find(',')), "MPEG-4");
}

TEST_F(MP4BoxWriterPeer, GStreamerDiscoversAndPlaysTheMovie) {
    const std::string found = runOrFail("gst-discoverer-1.0 " + shellQuote(file()));
    EXPECT_NE(found.find("video #1: H.264"), std::string::npos) << found;
    EXPECT_NE(found.find("audio #2: MPEG-4 AAC"), std::string::npos) << found;
    EXPECT_NE(found.find("Language: fr"), std::string::npos) << found;
    EXPECT_NE(found.find("audio #3: MPEG-4 AAC"), std::string::npos) << found;
    // The text stops after the first decimal, so the digits behind it may vary.
    EXPECT_NE(found.find("Duration: 0:00:02.0"), std::string::npos) << found;
    // The fake sinks let the whole pipeline run on a machine without a display or sound device.
    const std::string played = runOrFail("gst-launch-1.0 -q playbin uri=" + shellQuote("file://" + file()) +
                                         " video-sink=fakesink audio-sink=fakesink 2>&1");
    EXPECT_EQ(played.find("ERROR"), std::string::npos) << played;
}

TEST_F(MP4BoxWriterPeer, WindowsOfTheRealHeaderEqualItsSlices) {
    const std::string whole = movie->header();
    // The header in memory must equal the start of the written file, or the windows below would be
    // compared with something else.
    ASSERT_EQ(whole, readFile(file()).substr(0, CMP4Parameters::HEADER_SIZE));
    int front = 0, moov = 0, endOfMoov = 0, free = 0;
    movie->tree().GetHeaderSizes(front, moov, endOfMoov, free);
    // A fixed seed gives the same 2,000 windows on each run, so a failing one can be repeated.
    uint32_t seed = 4120;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shift drops the lowest bits, which repeat after short periods in such a generator.
        // Positions reach up to 15 bytes past the end of "moov", into the padding.
        const uint32_t position = (seed >> 8) % static_cast<uint32_t>(endOfMoov + 16);
        seed = seed * 1103515245u + 12345u;
        const uint32_t length = 1 + (seed >> 8) % 5000;
        ASSERT_TRUE(movie->window(position, length) == whole.substr(position, length)) << position << "+" << length;
    }
}

TEST_F(MP4BoxWriterPeer, WithoutChaptersTheChapterTrackAndItsReferenceAreLeftOut) {
    // A "chap" reference to the left-out track 10 makes ffmpeg log
    // "Referenced QT chapter track not found" as an error on every open:
    // the reference goes with the track.
    ElementaryMovie plain(*source, MovieLayout());
    const std::string path = dir->file("no-chapters.mp4");
    plain.writeFile(path);
    const std::string header = plain.header();
    const std::vector<Mp4Box> trak = mp4Find(header, "moov/trak");
    ASSERT_EQ(trak.size(), 3u);
    // The search is limited to the first track, the video, which is the one that carries the
    // reference when there are chapters.
    EXPECT_EQ(mp4Find(header, "tref", trak[0].payload, trak[0].begin + trak[0].length).size(), 0u);
    const std::vector<Mp4Box> withChapters = mp4Find(movie->header(), "moov/trak");
    ASSERT_EQ(withChapters.size(), 4u);
    const std::string chap = movie->header().substr(
        mp4Find(movie->header(), "tref/chap", withChapters[0].payload, withChapters[0].begin + withChapters[0].length)
            .at(0)
            .payload,
        4);
    // The length is given because the text starts with zero bytes, at which a plain literal would
    // end. The value is track id 10.
    EXPECT_EQ(chap, std::string("\0\0\0\x0a", 4));

    // Here -map 0 takes all streams, so a leftover data track would be included too.
    const CommandResult clean =
        runShell("ffmpeg -nostdin -v error -xerror -i " + shellQuote(path) + " -map 0 -f null - 2>&1");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(clean.output, "");
    EXPECT_EQ(frameHashes(path, "-map 0:v").size(), 50u);
    EXPECT_EQ(runOrFail("ffprobe -v error -show_chapters -of csv=p=0 " + shellQuote(path)), "");
    const std::string found = runOrFail("gst-discoverer-1.0 " + shellQuote(path));
    EXPECT_NE(found.find("video #1: H.264"), std::string::npos) << found;
    EXPECT_NE(found.find("audio #2: MPEG-4 AAC"), std::string::npos) << found;
    EXPECT_NE(found.find("Language: de"), std::string::npos) << found;
    const std::string played = runOrFail("gst-launch-1.0 -q playbin uri=" + shellQuote("file://" + path) +
                                         " video-sink=fakesink audio-sink=fakesink 2>&1");
    EXPECT_EQ(played.find("ERROR"), std::string::npos) << played;
}
