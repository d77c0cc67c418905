#include "support/ElementaryMovie.h"

#include "support/TestSupport.h"

#include "discmedia/ByteOrder.h"

#include <algorithm>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace QeraTest {

namespace {

const int NAL_IDR = 5;
const int NAL_SEI = 6;
const int NAL_SPS = 7;
const int NAL_PPS = 8;
const int NAL_AUD = 9;

std::string run(const std::string& command) {
    const CommandResult r = runShell(command);
    if (r.exitCode != 0) {
        throw std::runtime_error(command + ":\n" + r.output);
    }
    return r.output;
}

// The NAL units of an Annex B stream, without their start codes.
std::vector<std::string> splitNals(const std::string& s) {
    std::vector<std::string> nals;
    size_t start = std::string::npos;
    size_t i = 0;
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && s[end - 1] == 0) {
                    --end;
                }
                nals.push_back(s.substr(start, end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos && start < s.size()) {
        nals.push_back(s.substr(start));
    }
    return nals;
}

void addRun(std::vector<MP4Run>& runs, uint32_t value) {
    if (!runs.empty() && runs.back().value == value) {
        ++runs.back().count;
    } else {
        runs.push_back({1, value});
    }
}

// The blocks of a stream whose bytes lie back to back in 2048-byte packs.
void addBlocks(std::vector<_BlockPosition>& blocks, uint32_t bytes) {
    for (uint32_t position = 0; position < bytes;) {
        const uint32_t length = std::min<uint32_t>(2048 - position % 2048, bytes - position);
        blocks.push_back({position, static_cast<int16_t>(length)});
        position += length;
    }
}

std::vector<std::string> csvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) {
        out.push_back(f);
    }
    return out;
}

} // namespace

ElementarySource makeElementarySource(const std::string& dir, double seconds, int gop,
                                      const std::vector<int>& toneFrequencies) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25";
    for (int f : toneFrequencies) {
        cmd << " -f lavfi -i sine=frequency=" << f << ":sample_rate=48000";
    }
    cmd << " -map 0:v";
    for (size_t i = 0; i < toneFrequencies.size(); ++i) {
        cmd << " -map " << i + 1 << ":a";
    }
    cmd << " -t " << seconds << " -c:v libx264 -preset veryfast -bf 2 -g " << gop << " -keyint_min " << gop
        << " -sc_threshold 0 -flags +cgop -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2"
        << " -video_track_timescale 120000 " << shellQuote(dir + "/source.mp4");
    run(cmd.str());

    ElementarySource source;
    const std::string mp4 = shellQuote(dir + "/source.mp4");
    run("ffmpeg -nostdin -v error -y -i " + mp4 + " -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 " +
        shellQuote(dir + "/video.h264"));
    source.h264 = readFile(dir + "/video.h264");
    for (size_t i = 0; i < toneFrequencies.size(); ++i) {
        const std::string out = dir + "/audio" + std::to_string(i) + ".aac";
        run("ffmpeg -nostdin -v error -y -i " + mp4 + " -map 0:a:" + std::to_string(i) + " -c copy -f adts " +
            shellQuote(out));
        source.aac.push_back(readFile(out));
    }
    const std::string packets = run("ffprobe -v error -select_streams v:0 -show_entries packet=dts,pts,duration,size "
                                    "-of csv=p=0 " + mp4);
    int64_t first = 0;
    bool haveFirst = false;
    for (const std::string& line : csvLines(packets)) {
        // pts,dts,duration,size
        const std::vector<std::string> f = fields(line);
        if (f.size() < 4) {
            continue;
        }
        const int64_t pts = std::stoll(f[0]);
        const int64_t dts = std::stoll(f[1]);
        if (!haveFirst) {
            first = dts;
            haveFirst = true;
        }
        source.dts.push_back(static_cast<uint32_t>(dts - first));
        source.pts.push_back(static_cast<uint32_t>(pts - first));
        source.lastDuration = static_cast<uint32_t>(std::stoll(f[2]));
        source.frameSizes.push_back(static_cast<uint32_t>(std::stoll(f[3])));
    }
    return source;
}

ElementaryMovie::ElementaryMovie(const ElementarySource& source, const MovieLayout& layout)
    : _movie(new CMP4Parameters) {
    CMP4Parameters& m = *_movie;

    // Video: access units from the NAL units; the parameter sets go into
    // the decoder configuration record only.
    std::string sps, pps;
    std::vector<std::string> current;
    bool currentVcl = false;
    bool currentIdr = false;
    std::vector<bool>& sync = _sync;
    auto flush = [&]() {
        if (!current.empty() && currentVcl) {
            std::string sample;
            for (const std::string& nal : current) {
                unsigned char length[4];
                const uint32_t n = static_cast<uint32_t>(nal.size());
                length[0] = static_cast<unsigned char>(n >> 24);
                length[1] = static_cast<unsigned char>(n >> 16);
                length[2] = static_cast<unsigned char>(n >> 8);
                length[3] = static_cast<unsigned char>(n);
                sample.append(reinterpret_cast<char*>(length), 4);
                sample += nal;
            }
            _video.push_back(sample);
            sync.push_back(currentIdr);
        }
        current.clear();
        currentVcl = currentIdr = false;
    };
    for (const std::string& nal : splitNals(source.h264)) {
        if (nal.empty()) {
            continue;
        }
        const int type = nal[0] & 0x1F;
        const bool vcl = type >= 1 && type <= 5;
        if (type == NAL_AUD || ((type == NAL_SEI || type == NAL_SPS || type == NAL_PPS) && currentVcl) ||
            (vcl && currentVcl && nal.size() > 1 && (static_cast<unsigned char>(nal[1]) & 0x80) != 0)) {
            flush();
        }
        if (type == NAL_SPS) {
            if (sps.empty()) {
                sps = nal;
            }
            continue;
        }
        if (type == NAL_PPS) {
            if (pps.empty()) {
                pps = nal;
            }
            continue;
        }
        if (type == NAL_AUD) {
            continue;
        }
        current.push_back(nal);
        currentVcl = currentVcl || vcl;
        currentIdr = currentIdr || type == NAL_IDR;
    }
    flush();
    if (sps.size() < 4 || pps.empty() || _video.size() != source.dts.size()) {
        throw std::runtime_error("the H.264 stream has " + std::to_string(_video.size()) + " access units, ffmpeg " +
                                 std::to_string(source.dts.size()));
    }

    std::string avcc;
    avcc += '\x01';
    avcc += sps.substr(1, 3);
    avcc += '\xFF';
    avcc += '\xE1';
    avcc += static_cast<char>(sps.size() >> 8);
    avcc += static_cast<char>(sps.size());
    avcc += sps;
    avcc += '\x01';
    avcc += static_cast<char>(pps.size() >> 8);
    avcc += static_cast<char>(pps.size());
    avcc += pps;
    std::memcpy(m.avcConfig, avcc.data(), avcc.size());
    m.avcConfigLength = static_cast<uint32_t>(avcc.size());
    m.videoWidth = 320;
    m.videoHeight = 240;
    m.frameRateCode = 1; // 25 fps
    if (layout.wide) {
        m.aspectX = 16;
        m.aspectY = 9;
    } else {
        m.aspectX = 4;
        m.aspectY = 3;
    }

    const size_t frames = _video.size();
    uint32_t offset = 0;
    size_t chapter = 0;
    uint32_t chapterBegin = 0;
    for (size_t i = 0; i < frames; ++i) {
        const uint32_t d = i + 1 < frames ? source.dts[i + 1] - source.dts[i] : source.lastDuration;
        if (chapter < layout.chapterFrames.size() && layout.chapterFrames[chapter] == i) {
            if (chapter > 0) {
                m.sampleDurations[TrackChapterText][0].push_back({1, source.dts[i] - chapterBegin});
            }
            chapterBegin = source.dts[i];
            m.AppendChapterSample();
            ++chapter;
        }
        addRun(m.sampleDurations[TrackVideo][0], d);
        addRun(m.compositionOffsets, source.pts[i] - source.dts[i]);
        if (sync[i]) {
            m.syncSamples.push_back(static_cast<uint32_t>(i + 1));
        }
        m.sampleSizes[TrackVideo][0].push_back(static_cast<uint32_t>(_video[i].size()));
        m.chunkOffsets[TrackVideo][0].push_back(offset);
        for (size_t p = 0; p < _video[i].size();) {
            const uint32_t n = ReadBE32(reinterpret_cast<const unsigned char*>(_video[i].data() + p));
            m.nalUnits.push_back({offset + static_cast<uint32_t>(p), n + 4});
            p += 4 + n;
        }
        offset += static_cast<uint32_t>(_video[i].size());
    }
    m.videoBytes = offset;
    m.duration[TrackVideo][0] = CMP4Parameters::TotalDuration(m.sampleDurations[TrackVideo][0]);
    m.videoBitRate = static_cast<uint32_t>(uint64_t(offset) * 8 * CMP4Parameters::TIME_SCALE /
                                           std::max<uint32_t>(1, m.duration[TrackVideo][0]));
    m.videoDelay = layout.videoDelay;
    addBlocks(m.blocks[TrackVideo][0], m.videoBytes);
    if (m.chapterCount > 0) {
        m.sampleDurations[TrackChapterText][0].push_back({1, m.duration[TrackVideo][0] - chapterBegin});
        m.duration[TrackChapterText][0] = m.duration[TrackVideo][0];
        m.lastChapterEnd = m.duration[TrackVideo][0];
    }

    // Audio: ADTS frames with their headers stripped, 1024 samples each.
    int mask = 0;
    static const uint32_t RATES[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
    for (size_t j = 0; j < source.aac.size() && j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        const std::string& s = source.aac[j];
        std::vector<std::string> frameData;
        uint32_t rateIndex = 0, channels = 0, objectType = 0;
        for (size_t p = 0; p + 7 <= s.size();) {
            const auto* h = reinterpret_cast<const unsigned char*>(s.data() + p);
            if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) {
                throw std::runtime_error("ADTS sync lost at " + std::to_string(p));
            }
            const size_t headerLength = (h[1] & 1) != 0 ? 7 : 9;
            objectType = ((h[2] >> 6) & 3) + 1;
            rateIndex = (h[2] >> 2) & 0xF;
            channels = ((h[2] & 1) << 2) | (h[3] >> 6);
            const size_t length = ((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5);
            if (length < headerLength || p + length > s.size() || rateIndex >= 13) {
                throw std::runtime_error("bad ADTS frame at " + std::to_string(p));
            }
            frameData.push_back(s.substr(p + headerLength, length - headerLength));
            p += length;
        }
        const uint32_t rate = RATES[rateIndex];
        const uint32_t frameDuration = 1024 * CMP4Parameters::TIME_SCALE / rate;
        uint32_t bytes = 0;
        for (const std::string& f : frameData) {
            addRun(m.sampleDurations[TrackAudio][j], frameDuration);
            m.sampleSizes[TrackAudio][j].push_back(static_cast<uint32_t>(f.size()));
            m.chunkOffsets[TrackAudio][j].push_back(bytes);
            bytes += static_cast<uint32_t>(f.size());
        }
        m.audioBytes[j] = bytes;
        m.duration[TrackAudio][j] = CMP4Parameters::TotalDuration(m.sampleDurations[TrackAudio][j]);
        m.audioSampleRate[j] = rate;
        m.audioChannels[j] = channels;
        m.audioSampleSize[j] = 16;
        m.audioBitRate[j] = static_cast<uint32_t>(uint64_t(bytes) * 8 * CMP4Parameters::TIME_SCALE /
                                                  std::max<uint32_t>(1, m.duration[TrackAudio][j]));
        m.audioConfig[j][0] = static_cast<unsigned char>((objectType << 3) | (rateIndex >> 1));
        m.audioConfig[j][1] = static_cast<unsigned char>(((rateIndex & 1) << 7) | (channels << 3));
        m.audioConfigLength[j] = 2;
        // The audio waits for the first picture, as a finalised title's does.
        m.audioDelay[j] = (m.compositionOffsets.empty() ? 0 : m.compositionOffsets.front().value) + 5000;
        addBlocks(m.blocks[TrackAudio][j], bytes);
        _audio.push_back(frameData);
        mask |= 1 << j;
    }
    for (size_t j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        _languages[j].language = -1;
        _languages[j].extension = -1;
        if (j < source.languages.size() && source.languages[j].size() == 2) {
            _languages[j].language = source.languages[j][0] | (source.languages[j][1] << 8);
            _languages[j].extension = 0;
        }
    }
    m.audioLanguages = _languages;
    m.UpdateRegions();
    _tree.reset(new CMP4File(mask, layout.preferredAudio));
    _tree->SetParameters(&m);
}

namespace {

std::string headerWindow(CMP4File& tree, const CMP4Parameters& movie, uint32_t position, uint32_t length) {
    std::string out(length, '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
    int skip = static_cast<int>(position);
    int capacity = static_cast<int>(std::min(length, movie.headerSize - std::min(position, movie.headerSize)));
    const int stored = tree.WriteAtomToBuffer(&p, &skip, &capacity);
    out.resize(static_cast<size_t>(stored));
    return out;
}

} // namespace

std::string ElementaryMovie::window(uint32_t position, uint32_t length) {
    return headerWindow(*_tree, *_movie, position, length);
}

void ElementaryMovie::writeFile(const std::string& path) {
    std::string video;
    for (const std::string& sample : _video) {
        video += sample;
    }
    std::vector<std::string> audio;
    for (const auto& frames : _audio) {
        audio.emplace_back();
        for (const std::string& frame : frames) {
            audio.back() += frame;
        }
    }
    writeVirtualMovie(path, *_tree, *_movie, video, audio);
}

void writeVirtualMovie(const std::string& path, CMP4File& tree, const CMP4Parameters& m, const std::string& video,
                       const std::vector<std::string>& audio) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const uint32_t step = 1 << 20;
    for (uint32_t position = 0; position < m.headerSize; position += step) {
        out << headerWindow(tree, m, position, std::min(step, m.headerSize - position));
    }
    auto padTo = [&](uint32_t position) {
        const auto now = static_cast<uint32_t>(out.tellp());
        if (position > now) {
            out << std::string(position - now, '\0');
        }
    };
    padTo(m.videoStart);
    out << video;
    for (size_t j = 0; j < audio.size() && j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        padTo(m.audioStart[j]);
        out << audio[j];
    }
    padTo(m.chapterStart);
    out.write(reinterpret_cast<const char*>(m.chapterText), m.chapterBytes);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace QeraTest
