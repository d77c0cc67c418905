/*
 * Builds test clips with ffmpeg and serves them through nginx from a temporary folder. url() takes
 * the last part of a path, looks it up in kClips and makes the file under the server's root if it
 * is not there yet. The constructor prepares that root and a throttled location over the same
 * files.
 */
#include "support/MediaClips.h"

#include <Poco/File.h>

#include <cstdlib>
#include <stdexcept>

namespace QeraTest {

void makeClip(const std::string& path, const std::string& arguments, const std::string& videoSource) {
    // The options are joined to the source by "=" when it has none yet and by ":" otherwise:
    // "testsrc" becomes "testsrc=size=...", "color=c=blue" becomes "color=c=blue:size=...".
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i " +
                                shellQuote(videoSource + (videoSource.find('=') == std::string::npos ? "=" : ":") +
                                           "size=320x240:rate=25:duration=10") +
                                " -f lavfi -i sine=frequency=440:duration=10 -f lavfi -i sine=frequency=880:duration=10 " +
                                arguments +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -movflags +faststart " +
                                shellQuote(path);
    const CommandResult r = runShell(command);
    if (r.exitCode != 0) {
        throw std::runtime_error("ffmpeg failed: " + r.output);
    }
}

void shareGStreamerRegistry(const std::string& buildDir) {
    // The final 0 keeps a GST_REGISTRY already set in the environment.
    setenv("GST_REGISTRY", (buildDir + "/gstreamer-registry.bin").c_str(), 0);
}

namespace {

struct Clip {
    const char* name;
    const char* arguments;
    const char* source;
};

const Clip kClips[] = {
    {"plain.mp4", "-map 0:v -map 1:a -t 3", "testsrc"},
    {"short.mp4", "-map 0:v -map 1:a -t 1", "testsrc"},
    {"two-seconds.mp4", "-map 0:v -map 1:a -t 2", "testsrc"},
    {"anamorphic.mp4", "-map 0:v -map 1:a -t 3 -vf setsar=4/3", "testsrc"},
    {"blue-anamorphic.mp4", "-map 0:v -map 1:a -t 3 -vf setsar=4/3", "color=c=0x2050d0"},
    {"audio-only.mp4", "-map 1:a -t 3", "testsrc"},
    {"two-languages.mp4", "-map 0:v -map 1:a -map 2:a -t 8", "testsrc"},
    {"long.mp4", "-map 0:v -map 1:a -t 8 -b:v 400k -maxrate 400k -bufsize 400k", "testsrc"},
};

} // namespace

MediaClipServer::MediaClipServer() {
    const std::string www = _dir.file("www");
    Poco::File(www).createDirectories();
    writeFile(www + "/notes.txt", std::string(4096, 'x'));
    NginxServer::Options options;
    options.root = www;
    // alias maps /slow/plain.mp4 to www/plain.mp4, so both speeds share one file.
    options.serverConfig = "location /slow/ { alias " + www + "/; limit_rate_after 100k; limit_rate 25k; }";
    _nginx = std::make_unique<NginxServer>(_dir.path(), options);
}

std::string MediaClipServer::url(const std::string& path) {
    // "slow/long.mp4" gives "long.mp4"; without a slash, npos + 1 wraps to 0 and the whole path is
    // the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const Clip& clip : kClips) {
        const std::string file = _nginx->root() + "/" + name;
        if (name == clip.name && !Poco::File(file).exists()) {
            makeClip(file, clip.arguments, clip.source);
        }
    }
    return _nginx->url("/" + path);
}

} // namespace QeraTest
