// MP4 movies written by our box writer from real elementary streams: ffmpeg
// encodes H.264 (libx264, with B-frames) and AAC, hands them out as an
// Annex B stream and ADTS streams with the encoder's frame timing, and
// ElementaryMovie parses them into samples (start codes replaced by
// lengths, ADTS headers stripped), fills the movie description and lays the
// virtual file out as the remuxer does: the header of fixed size, then the
// video, the audio streams and the chapter samples.
#pragma once

#include "discmedia/CMP4File.h"
#include "discmedia/CMP4Parameters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QeraTest {

struct ElementarySource {
    std::string h264;                   // Annex B
    std::vector<uint32_t> dts, pts;     // per frame in decode order, 1/120,000 s
    uint32_t lastDuration = 0;          // of the last frame
    std::vector<uint32_t> frameSizes;   // ffmpeg's sample sizes (length-prefixed NAL units)
    std::vector<std::string> aac;       // ADTS, one per audio stream
    std::vector<std::string> languages; // two letters per audio stream
};

// Encodes `seconds` of a 320x240 25 fps test picture with a closed GOP of
// `gop` frames, and one AAC stream (48 kHz) per tone frequency, into dir;
// throws std::runtime_error with ffmpeg's output when it fails.
ElementarySource makeElementarySource(const std::string& dir, double seconds, int gop,
                                      const std::vector<int>& toneFrequencies);

struct MovieLayout {
    int preferredAudio = 0;
    bool wide = false;
    std::vector<uint32_t> chapterFrames; // first frame of each chapter (decode order)
    uint32_t videoDelay = 0;
};

class ElementaryMovie {
public:
    // Throws std::runtime_error when a stream does not parse.
    ElementaryMovie(const ElementarySource& source, const MovieLayout& layout);

    CMP4Parameters& movie() { return *_movie; }
    CMP4File& tree() { return *_tree; }
    // The header bytes at [position, position + length) through one window.
    std::string window(uint32_t position, uint32_t length);
    std::string header() { return window(0, _movie->headerSize); }
    // The whole virtual file.
    void writeFile(const std::string& path);

    // The video samples as stored (4-byte lengths), which of them are sync
    // samples, and the ADTS payloads.
    const std::vector<std::string>& videoSamples() const { return _video; }
    const std::vector<bool>& syncSamples() const { return _sync; }
    const std::vector<std::vector<std::string>>& audioFrames() const { return _audio; }

private:
    std::unique_ptr<CMP4Parameters> _movie;
    std::unique_ptr<CMP4File> _tree;
    std::vector<std::string> _video;
    std::vector<bool> _sync;
    std::vector<std::vector<std::string>> _audio;
    _AudioLanguage _languages[CMP4Parameters::AUDIO_STREAMS] = {};
};

// Writes a virtual MP4 file: its header through windows of the box tree,
// then the video, each audio stream and the chapter samples at the region
// starts of the movie description, with zeros between them.
void writeVirtualMovie(const std::string& path, CMP4File& tree, const CMP4Parameters& movie,
                       const std::string& video, const std::vector<std::string>& audio);

} // namespace QeraTest
