// MP4 clips made at test time by ffmpeg from its lavfi test sources:
// H.264 video (moov at the front, as a served movie has it) and AAC audio,
// served by nginx.
#pragma once

#include "support/NginxServer.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>

namespace QeraTest {

// Writes path from three inputs: 0 a 320x240 25 fps picture of the video
// source (a lavfi source with or without options: "testsrc",
// "color=c=blue"), 1 a 440 Hz and 2 an 880 Hz tone, each 10 s long;
// arguments map, cut and filter them ("-map 0:v -map 1:a -t 3"). Throws
// std::runtime_error with ffmpeg's output when it fails.
void makeClip(const std::string& path, const std::string& arguments, const std::string& videoSource = "testsrc");

// Points GStreamer at one plugin registry in the build tree, so that every
// test process of a fresh home need not scan the plugins again; call before
// the first player is made.
void shareGStreamerRegistry(const std::string& buildDir);

// nginx serving the clips below from a temporary folder, each made when its
// URL is first asked for:
//   plain.mp4            3 s, test picture and 440 Hz
//   short.mp4            the same, 1 s
//   two-seconds.mp4      the same, 2 s
//   anamorphic.mp4       3 s with pixels of 4:3 (shown 426 x 240)
//   blue-anamorphic.mp4  the same in one flat blue
//   audio-only.mp4       3 s of 440 Hz
//   two-languages.mp4    8 s with two audio streams (440 and 880 Hz), long
//                        enough to choose a track while it plays
//   long.mp4             8 s at 50 kB a second
// and notes.txt (not media). Below /slow/ the same files come at 25 kB a
// second after the first 100 kB: slower than long.mp4 plays.
class MediaClipServer {
public:
    // Throws std::runtime_error when nginx does not start.
    MediaClipServer();

    std::string url(const std::string& path);

private:
    TempDir _dir;
    std::unique_ptr<NginxServer> _nginx;
};

} // namespace QeraTest
