// The MP4 box writer on movie descriptions made here: the windowed writer,
// the fixed header size, the track order, languages, pixel aspect and edit
// lists, and windows of the header against the whole header.
#include "support/Mp4Boxes.h"

#include "discmedia/CBitBuffer.h"
#include "discmedia/CLanguageCodes.h"
#include "discmedia/CMP4File.h"
#include "discmedia/CMP4Parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The media data starts at this offset. The last 8 bytes before it are the head of "mdat", so the
// other boxes and the padding have to fill exactly H - 8 bytes.
const uint32_t H = CMP4Parameters::HEADER_SIZE;

// A movie of `frames` video samples of 4,800 units (25 fps) and, for each
// audio stream in the mask, frames * 2 samples of 2,560 units (AAC at
// 48 kHz); every stream with data has its blocks.
std::unique_ptr<CMP4Parameters> syntheticMovie(int audioMask, uint32_t frames) {
    // The tests pass the bare pointer to CMP4File and keep this owner alive while the file object
    // is used. Some change single fields afterwards to set up their case.
    std::unique_ptr<CMP4Parameters> m(new CMP4Parameters);
    m->videoWidth = 720;
    m->videoHeight = 576;
    m->aspectX = 16;
    m->aspectY = 9;
    m->frameRateCode = 1;
    const unsigned char avcc[] = {1, 0x4D, 0x40, 0x1E, 0xFF, 0xE1, 0, 4, 0x67, 0x4D, 0x40, 0x1E, 1, 0, 2, 0x68, 0xEE};
    std::memcpy(m->avcConfig, avcc, sizeof(avcc));
    m->avcConfigLength = sizeof(avcc);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // Sizes run from 1,000 to 1,899 and differ between neighbours (1,000, 1,037, 1,074), so a
        // table entry that is shifted by one shows up.
        const uint32_t size = 1000 + (i * 37) % 900;
        m->sampleSizes[TrackVideo][0].push_back(size);
        // Each sample is a chunk of its own. Its offset is the sum of the sizes before it, counted
        // from the start of the stream's own data, not of the file.
        m->chunkOffsets[TrackVideo][0].push_back(offset);
        m->nalUnits.push_back({offset, size});
        offset += size;
        // Sync samples are numbered from 1, so i = 0, 12, 24 give 1, 13, 25.
        if (i % 12 == 0) {
            m->syncSamples.push_back(i + 1);
        }
        // The offsets cycle through 0, 4,800 and 9,600, and each sample gets its own run of length
        // 1, so this table grows with the number of frames.
        m->compositionOffsets.push_back({1, (i % 3) * 4800});
    }
    // All samples last equally long, so a single run describes them.
    m->sampleDurations[TrackVideo][0].push_back({frames, 4800});
    m->duration[TrackVideo][0] = frames * 4800;
    m->videoBytes = offset;
    m->blocks[TrackVideo][0].push_back({0, 2048});
    for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        // A stream outside the mask keeps empty tables and a zero duration. The test for streams
        // without data relies on this.
        if (((audioMask >> j) & 1) == 0) {
            continue;
        }
        m->audioSampleRate[j] = 48000;
        m->audioChannels[j] = 2;
        m->audioSampleSize[j] = 16;
        m->audioBitRate[j] = 192000;
        m->audioConfig[j][0] = 0x11;
        m->audioConfig[j][1] = 0x90;
        m->audioConfigLength[j] = 2;
        uint32_t bytes = 0;
        // Two audio samples last 5,120 units against 4,800 for a picture, so the audio is a little
        // longer than the video: 61,440 against 57,600 for 12 frames.
        for (uint32_t i = 0; i < frames * 2; ++i) {
            m->sampleSizes[TrackAudio][j].push_back(300 + j);
            m->chunkOffsets[TrackAudio][j].push_back(bytes);
            bytes += 300 + static_cast<uint32_t>(j);
        }
        m->sampleDurations[TrackAudio][j].push_back({frames * 2, 2560});
        m->duration[TrackAudio][j] = frames * 2 * 2560;
        m->audioBytes[j] = bytes;
        m->blocks[TrackAudio][j].push_back({0, 2048});
    }
    // The regions are worked out last, when the sizes, byte counts and blocks of all streams are
    // in place.
    m->UpdateRegions();
    return m;
}

// Gets part of the header as the writer delivers it: it passes over `position` bytes, stores at
// most `length` bytes and returns just what was stored, so the result is shorter at the end of the
// header and empty beyond it.
std::string headerWindow(CMP4File& file, uint32_t position, uint32_t length) {
    // The filler is not zero, so a byte that is counted as stored but was not written does not
    // pass for a zero of the header.
    std::string out(length, '\x55');
    unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
    int skip = static_cast<int>(position);
    // The window is cut at the end of the header: position H - 10 with length 300 leaves 10. The
    // inner minimum keeps the unsigned subtraction from wrapping when the position lies beyond H;
    // the capacity is then 0.
    int capacity = static_cast<int>(std::min(length, H - std::min(position, H)));
    const int stored = file.WriteAtomToBuffer(&p, &skip, &capacity);
    // The writer moves the pointer along, and it has to agree with the returned count.
    EXPECT_EQ(p, reinterpret_cast<unsigned char*>(&out[0]) + stored);
    out.resize(static_cast<size_t>(stored));
    return out;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would give a negative
    // index.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct TrackSeen {
    uint32_t id;
    uint32_t flags;
    std::string handler;
    uint32_t sampleRate; // audio: of the sample entry, to tell the streams apart
};

// Reads back the tracks in file order. Searches stay within one "trak", and at(0) throws if a box
// is missing, which fails the test.
std::vector<TrackSeen> tracks(const std::string& header) {
    std::vector<TrackSeen> seen;
    for (const Mp4Box& trak : mp4Find(header, "moov/trak")) {
        const size_t end = trak.begin + trak.length;
        const Mp4Box tkhd = mp4Find(header, "tkhd", trak.payload, end).at(0);
        const Mp4Box hdlr = mp4Find(header, "mdia/hdlr", trak.payload, end).at(0);
        const Mp4Box stsd = mp4Find(header, "mdia/minf/stbl/stsd", trak.payload, end).at(0);
        TrackSeen t;
        // The first byte of the payload is the version; the mask leaves the 24 bits of flags.
        t.flags = be32(header, tkhd.payload) & 0xFFFFFF;
        // In version 0 the id follows the version and flags and two 4-byte times, hence offset 12.
        t.id = be32(header, tkhd.payload + 12);
        t.handler = header.substr(hdlr.payload + 8, 4);
        // The entry starts after 8 bytes of version, flags and entry count, and its rate is at
        // byte 32 as a 16.16 fixed-point number. The shift leaves whole hertz.
        t.sampleRate = t.handler == "soun" ? be32(header, stsd.payload + 8 + 32) >> 16 : 0;
        seen.push_back(t);
    }
    return seen;
}

} // namespace

TEST(MP4BitBuffer, StoresOnlyTheWindowOfWhatIsWritten) {
    // Eight bytes written as 32-, 16- and 8-bit values, through windows.
    const std::string all("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // The last result tells whether room is left after the eighth byte. It is false when the
    // capacity is used up, even if everything just fitted (0, 8), and true when all bytes were
    // skipped (8, 4), as nothing was stored.
    struct Case {
        int skip, capacity;
        std::string expected;
        bool lastResult;
    };
    const Case cases[] = {
        {0, 8, all, false},        {0, 100, all, true},         {3, 2, all.substr(3, 2), false},
        {7, 4, all.substr(7), true}, {8, 4, "", true},           {20, 4, "", true},
        {0, 1, all.substr(0, 1), false},
    };
    for (const Case& c : cases) {
        // 16 bytes are enough even for the case with capacity 100, as only 8 bytes are ever
        // written.
        unsigned char out[16] = {};
        CBitBuffer b;
        b.InitializeBuffer(out, c.skip, c.capacity);
        // The values have different widths so that windows cut through them: skip 3 and capacity 2
        // take the last byte of the first value and the first byte of the second.
        b.Write32BitValueMotorola(0x01020304);
        b.Write16BitValueMotorola(0x0506);
        b.Write8BitValue(7);
        EXPECT_EQ(b.Write8BitValue(8), c.lastResult) << c.skip << "/" << c.capacity;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(b.GetBytesStored())), c.expected)
            << c.skip << "/" << c.capacity;
        // Written bytes use up the skip first. After 8 bytes a skip of 20 has 12 left, which the
        // next write would go on with.
        EXPECT_EQ(b.GetOffsetLeft(), c.skip > 8 ? c.skip - 8 : 0);
    }
}

TEST(MP4BitBuffer, AlignsBitsAndWritesDescriptorLengthsInFourBytes) {
    unsigned char out[32] = {};
    CBitBuffer b;
    b.InitializeBuffer(out, 0, sizeof(out));
    b.WriteBits(0x5, 3);           // 101 then padding: 0xA0
    b.Write8BitValue(0xFF);        // aligned first
    // Lengths are stored 7 bits to a byte, with the top bit set on all but the last of four bytes.
    // 200 is 1 * 128 + 72, which gives 80 80 81 48.
    b.Write4BytesDescriptorLength(7);
    b.Write4BytesDescriptorLength(200);
    b.Write4BytesDescriptorLength((1 << 21) + 129);
    b.WriteVersionAndFlags(1, 0x030201);
    // The length counts the zero byte, so it is written too.
    b.WriteAlignedChars("ab\0", 3);
    ASSERT_EQ(b.GetBytesStored(), 21);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(out), 21)),
              "a0ff" "80808007" "80808148" "81808101" "01030201" "616200");
}

TEST(MP4BoxWriter, WindowAtZeroIsTheFileTypeBox) {
    auto movie = syntheticMovie(1, 10);
    // The arguments are the mask of audio streams and the number of the preferred one.
    CMP4File file(1, 0);
    file.SetParameters(movie.get());
    EXPECT_EQ(headerWindow(file, 0, 32),
              std::string("\x00\x00\x00\x20" "ftyp" "MSNV" "\x00\x00\x02\x00" "MSNV" "M4V " "mp41" "isom", 32));
}

TEST(MP4BoxWriter, HeaderIsExactlyTheFixedSizeForAnyMovie) {
    struct Case {
        int mask;
        uint32_t frames;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0x81, 500}, Case{0xFF, 20000}}) {
        auto movie = syntheticMovie(c.mask, c.frames);
        CMP4File file(c.mask, 0);
        file.SetParameters(movie.get());
        int front = 0, moov = 0, endOfMoov = 0, free = 0;
        file.GetHeaderSizes(front, moov, endOfMoov, free);
        // The "ftyp" box takes 32 bytes of this and the "uuid" box the other 148, whatever the
        // movie is.
        EXPECT_EQ(front, 180);
        EXPECT_EQ(endOfMoov, 180 + moov);
        // The "free" box takes up what the movie's tables leave, and 8 bytes remain for the head
        // of "mdat".
        EXPECT_EQ(static_cast<uint32_t>(endOfMoov + free + 8), H) << c.mask << "/" << c.frames;
        EXPECT_TRUE(file.HeaderFits());
        const std::string header = headerWindow(file, 0, H);
        ASSERT_EQ(header.size(), H);
        const std::vector<Mp4Box> top = mp4Boxes(header, 0, header.size());
        ASSERT_EQ(top.size(), 4u); // "mdat" reaches beyond the header
        EXPECT_EQ(top[0].type + top[1].type + top[2].type + top[3].type, "ftypuuidmoovfree");
        EXPECT_EQ(header.substr(H - 4, 4), "mdat");
        // The size of a box includes its own head of 8 bytes.
        EXPECT_EQ(be32(header, H - 8), movie->mdatPayload + 8);
        EXPECT_EQ(file.GetAtomLength(), movie->fileLength);
        // The movie's next track id and duration.
        const Mp4Box mvhd = mp4Find(header, "moov/mvhd").at(0);
        // Offset 12 holds the time scale, 120,000 units a second, in which the durations here are
        // given.
        EXPECT_EQ(be32(header, mvhd.payload + 12), 120000u);
        // The next id is 11 for each mask, even without audio: track 1 is video, 2 to 9 are left
        // for eight audio streams, and 10 is the chapter track.
        EXPECT_EQ(be32(header, mvhd.payload + 96), 11u);
    }
}

TEST(MP4BoxWriter, RefusesAMovieWhoseBoxesOutgrowTheHeader) {
    // 2.1 million video samples need more than 16 MiB of sample tables.
    auto movie = syntheticMovie(0, 2100000);
    CMP4File file(0, 0);
    file.SetParameters(movie.get());
    // One size and one chunk offset of 4 bytes per sample already make 2,100,000 * 8 = 16,800,000
    // bytes, more than the 16,777,216 of the header.
    EXPECT_FALSE(file.HeaderFits());
}

// Flags 3 mean enabled and used in the movie, 2 only used in the movie. A preferred stream that is
// not in the mask (1 in mask 0x5) or is -1 leaves the order of the mask, and its first stream
// becomes the default.
TEST(MP4BoxWriter, PreferredAudioStreamComesFirstAsTheDefaultTrack) {
    struct Case {
        int mask, preferred;
        std::vector<uint32_t> rates; // audio tracks in order, told apart by rate
        std::vector<uint32_t> flags;
    };
    const Case cases[] = {
        {0x5, 2, {48002, 48000}, {3, 2}},
        {0x5, 1, {48000, 48002}, {3, 2}},
        {0x5, 0, {48000, 48002}, {3, 2}},
        {0x5, -1, {48000, 48002}, {3, 2}},
        {0xC1, 7, {48007, 48000, 48006}, {3, 2, 2}},
        {0x1, 0, {48000}, {3}},
    };
    for (const Case& c : cases) {
        auto movie = syntheticMovie(c.mask, 12);
        for (int j = 0; j < 8; ++j) {
            // Each stream gets a rate of its own so that it can be recognised in the header after
            // the reordering.
            movie->audioSampleRate[j] = 48000 + static_cast<uint32_t>(j);
        }
        CMP4File file(c.mask, c.preferred);
        file.SetParameters(movie.get());
        const std::vector<TrackSeen> seen = tracks(headerWindow(file, 0, H));
        ASSERT_EQ(seen.size(), 1 + c.rates.size()) << c.mask << "/" << c.preferred;
        EXPECT_EQ(seen[0].id, 1u);
        EXPECT_EQ(seen[0].handler, "vide");
        EXPECT_EQ(seen[0].flags, 7u);
        for (size_t i = 0; i < c.rates.size(); ++i) {
            // Ids follow the order in the file and not the stream numbers: stream 7 gets id 2 when
            // it is preferred.
            EXPECT_EQ(seen[i + 1].id, i + 2);
            EXPECT_EQ(seen[i + 1].handler, "soun");
            EXPECT_EQ(seen[i + 1].sampleRate, c.rates[i]) << c.mask << "/" << c.preferred << " track " << i;
            EXPECT_EQ(seen[i + 1].flags, c.flags[i]);
        }
    }
}

TEST(MP4BoxWriter, LeavesOutTracksOfStreamsWithoutData) {
    // Streams 0 and 1 are in the mask; stream 1 never occurs in the cells.
    auto movie = syntheticMovie(0x1, 12);
    // Stream 1 is preferred and would be the first audio track, with id 2. It is left out for lack
    // of data, and stream 0 behind it keeps id 3.
    CMP4File file(0x3, 1);
    file.SetParameters(movie.get());
    const std::vector<TrackSeen> seen = tracks(headerWindow(file, 0, H));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].id, 3u); // stream 1 kept its number, as the box tree numbers by the mask
    EXPECT_EQ(seen[1].sampleRate, 48000u);
}

TEST(MP4LanguageCodes, LooksUpTwoAndThreeLetterCodesAndFallsBackToEnglish) {
    // Packs three lower-case letters into 5 bits each, with "a" as 1. "eng" is 5 * 1024 + 14 * 32
    // + 7 = 5575.
    const auto packed = [](const char* c) { return ((c[0] - 0x60) << 10) | ((c[1] - 0x60) << 5) | (c[2] - 0x60); };
    struct Case {
        const char* code;
        const char* code3;
        const char* name;
    };
    // Case does not matter. Unknown codes, the empty string and codes of one or four letters all
    // give English.
    const Case cases[] = {
        {"de", "deu", "German"}, {"DE", "deu", "German"}, {"fra", "fra", "French"}, {"Ja", "jpn", "Japanese"},
        {"xx", "eng", "English"}, {"", "eng", "English"}, {"e", "eng", "English"}, {"engl", "eng", "English"},
        {"zh", "zho", "Chinese"}, {"he", "heb", "Hebrew"},
    };
    for (const Case& c : cases) {
        const CLanguageCodes codes(c.code);
        char code3[4], name[20];
        codes.GetLanguageCode3Char(code3);
        codes.GetEnglishLanguageName(name);
        EXPECT_STREQ(code3, c.code3) << c.code;
        EXPECT_STREQ(name, c.name) << c.code;
        EXPECT_EQ(codes.GetQTLanguageCode(), packed(c.code3)) << c.code;
    }
    // A null pointer also falls back to English instead of being read.
    EXPECT_EQ(CLanguageCodes(nullptr).GetQTLanguageCode(), 5575);
    EXPECT_EQ(packed("und"), 21956);
}

TEST(MP4BoxWriter, AudioTrackLanguageComesFromTheLanguageRecords) {
    auto movie = syntheticMovie(0x3, 12);
    _AudioLanguage languages[8];
    for (auto& l : languages) {
        l = {-1, -1};
    }
    // The code holds the first letter in its low byte and the second above it.
    languages[0] = {'d' | ('e' << 8), 0};
    // A code of two letters that is not in the table, so this track has to come out as English,
    // like the tracks without records.
    languages[1] = {'q' | ('q' << 8), 0};
    struct Case {
        const _AudioLanguage* records;
        std::vector<int> expected; // video, audio 0, audio 1
    };
    const int deu = ((4) << 10) | ((5) << 5) | 21;
    for (const Case& c : {Case{languages, {5575, deu, 5575}}, Case{nullptr, {5575, 5575, 5575}}}) {
        movie->audioLanguages = c.records;
        CMP4File file(0x3, 0);
        file.SetParameters(movie.get());
        const std::string header = headerWindow(file, 0, H);
        std::vector<int> seen;
        for (const Mp4Box& mdhd : mp4Find(header, "moov/trak/mdia/mdhd")) {
            // The packed language follows 20 bytes of version, flags, two times, time scale and
            // duration.
            seen.push_back(be16(header, mdhd.payload + 20));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// The pixel aspect is (x * height) : (y * width) in lowest terms. For 16:9 at 720x576 that is
// 9,216 : 6,480, or 64:45. An unknown aspect of 0:0 is written as 0:0.
TEST(MP4BoxWriter, PixelAspectFollowsTheDisplayAspect) {
    struct Case {
        uint32_t x, y, width, height, h, v;
    };
    const Case cases[] = {
        {16, 9, 720, 576, 64, 45}, {4, 3, 720, 480, 8, 9}, {16, 9, 720, 480, 32, 27},
        {4, 3, 720, 576, 16, 15},  {4, 3, 640, 480, 1, 1}, {0, 0, 720, 576, 0, 0},
    };
    for (const Case& c : cases) {
        auto movie = syntheticMovie(0, 12);
        movie->aspectX = c.x;
        movie->aspectY = c.y;
        movie->videoWidth = c.width;
        movie->videoHeight = c.height;
        CMP4File file(0, 0);
        file.SetParameters(movie.get());
        const std::string header = headerWindow(file, 0, H);
        const Mp4Box stsd = mp4Find(header, "moov/trak/mdia/minf/stbl/stsd").at(0);
        // The "pasp" box comes first after the 86 fixed bytes of the video sample entry.
        const size_t pasp = stsd.payload + 8 + 86;
        ASSERT_EQ(header.substr(pasp + 4, 4), "pasp");
        EXPECT_EQ(be32(header, pasp + 8), c.h) << c.x << ":" << c.y << " " << c.width << "x" << c.height;
        EXPECT_EQ(be32(header, pasp + 12), c.v) << c.x << ":" << c.y << " " << c.width << "x" << c.height;
    }
}

TEST(MP4BoxWriter, EditListsDelayAndExtendTracks) {
    // One entry of an edit list. A media time of -1 is an empty edit, which delays the track; rate
    // 0 holds the picture at the media time for the given duration.
    struct Edit {
        uint32_t duration;
        int32_t mediaTime;
        uint32_t rate;
        bool operator==(const Edit& o) const {
            return duration == o.duration && mediaTime == o.mediaTime && rate == o.rate;
        }
    };
    struct Case {
        const char* name;
        uint32_t videoDelay, audioDelay, audioFrames, stillDuration, firstOffset;
        std::vector<Edit> video, audio;
    };
    // 12 video samples of 4,800 (57,600; media end 62,400 with the last
    // run's duration added). With B-frames the first picture is shown at
    // its composition offset, and the media edit lasts that much longer.
    const Case cases[] = {
        {"plain", 0, 0, 24, 0, 0, {{57600, 0, 1}}, {{61440, 0, 1}}},
        {"reordered", 0, 0, 24, 0, 9600, {{57600 + 9600, 0, 1}}, {{61440, 0, 1}}},
        {"delays", 3000, 17000, 24, 0, 0, {{3000, -1, 1}, {57600, 0, 1}}, {{17000, -1, 1}, {61440, 0, 1}}},
        {"audio longer", 0, 0, 40, 0, 0, {{62400, 0, 1}, {102400 - 62400, 62400, 0}}, {{102400, 0, 1}}},
        {"audio longer, reordered", 0, 0, 40, 0, 9600, {{62400, 0, 1}, {102400 - 62400 + 9600, 62400, 0}},
         {{102400, 0, 1}}},
        {"still", 0, 0, 24, 7200 * 120000u, 0, {{62400, 0, 1}, {7200 * 120000u - 62400, 62400, 0}},
         {{61440, 0, 1}}},
    };
    for (const Case& c : cases) {
        auto movie = syntheticMovie(1, 12);
        movie->videoDelay = c.videoDelay;
        movie->audioDelay[0] = c.audioDelay;
        // Only the durations are changed and the sizes stay at 24 samples, which is enough here
        // because the test reads nothing but the edit lists. 40 frames make 102,400 units, so the
        // last picture is held for 102,400 - 62,400 = 40,000.
        movie->sampleDurations[TrackAudio][0] = {{c.audioFrames, 2560}};
        movie->duration[TrackAudio][0] = c.audioFrames * 2560;
        movie->stillDuration = c.stillDuration;
        // Just the first sample's offset is changed, as it decides when the first picture is
        // shown.
        movie->compositionOffsets.front().value = c.firstOffset;
        CMP4File file(1, 0);
        file.SetParameters(movie.get());
        const std::string header = headerWindow(file, 0, H);
        std::vector<std::vector<Edit>> seen;
        for (const Mp4Box& elst : mp4Find(header, "moov/trak/edts/elst")) {
            std::vector<Edit> edits;
            for (uint32_t i = 0; i < be32(header, elst.payload + 4); ++i) {
                const size_t at = elst.payload + 8 + 12 * i;
                // An entry takes 12 bytes. The cast brings back the sign of -1, and of the rate
                // only the whole part is read.
                edits.push_back({be32(header, at), static_cast<int32_t>(be32(header, at + 4)), be16(header, at + 8)});
            }
            seen.push_back(edits);
        }
        ASSERT_EQ(seen.size(), 2u) << c.name;
        EXPECT_TRUE(seen[0] == c.video) << c.name;
        EXPECT_TRUE(seen[1] == c.audio) << c.name;
    }
}

TEST(MP4BoxWriter, AnyWindowEqualsTheSliceOfTheWholeHeader) {
    auto movie = syntheticMovie(0x83, 3000);
    CMP4File file(0x83, 7);
    file.SetParameters(movie.get());
    int front = 0, moov = 0, endOfMoov = 0, free = 0;
    file.GetHeaderSizes(front, moov, endOfMoov, free);
    const std::string whole = headerWindow(file, 0, H);
    ASSERT_EQ(whole.size(), H);
    // The fixed seed makes the windows the same on each run.
    std::mt19937 random(36);
    const uint32_t boxesEnd = static_cast<uint32_t>(endOfMoov) + 64;
    for (int i = 0; i < 3000; ++i) {
        // Most windows inside the boxes (cutting them anywhere), some in the
        // padding and across the end of the header.
        uint32_t position;
        switch (i % 4) {
        case 0:
            // Every fourth window starts within the last 70,000 bytes, so long ones run over the
            // end of the header; both sides are then cut short at H.
            position = H - 1 - random() % 70000;
            break;
        default:
            position = random() % boxesEnd;
            break;
        }
        // Short windows tend to cut through single fields, while those of up to 70,000 bytes span
        // many boxes.
        const uint32_t length = 1 + random() % (i % 3 == 0 ? 70000 : 300);
        const std::string window = headerWindow(file, position, length);
        const std::string expected = whole.substr(position, length);
        ASSERT_EQ(window.size(), expected.size()) << position << "+" << length;
        ASSERT_TRUE(window == expected) << position << "+" << length;
    }
}

TEST(MP4BoxWriter, AConfigurationLongerThanItsRoomIsWrittenEmpty) {
    // Lengths beyond the 512 bytes of room would write bytes that are not
    // there and boxes longer than their contents.
    auto movie = syntheticMovie(1, 12);
    movie->avcConfigLength = 600;
    movie->audioConfigLength[0] = 100000;
    CMP4File file(1, 0);
    file.SetParameters(movie.get());
    const std::string header = headerWindow(file, 0, H);
    ASSERT_EQ(header.size(), H);
    const std::vector<Mp4Box> entries = mp4Find(header, "moov/trak/mdia/minf/stbl/stsd");
    ASSERT_EQ(entries.size(), 2u);
    // 16 bytes of "stsd" head and count, then an entry of 86 fixed bytes, 16 of "pasp" and 8 of an
    // empty "avcC". The box sizes thus follow what is written and not the given length.
    EXPECT_EQ(entries[0].length, 16u + 110);
    EXPECT_EQ(be32(header, entries[0].payload + 8 + 102), 8u); // "avcC" of an empty record
    // The audio entry has 36 fixed bytes and an "esds" box of 46.
    EXPECT_EQ(entries[1].length, 16u + 82);
    EXPECT_EQ(be32(header, entries[1].payload + 8 + 36), 46u); // "esds" without specific information
}
