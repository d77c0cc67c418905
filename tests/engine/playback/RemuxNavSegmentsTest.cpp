// The navigation helper with the remuxer's segments on the H.264/AAC twins
// of the disc corpus: each segment the navigation reaches is an MP4 that
// ffprobe and ffmpeg read, of the duration the segment reports, and a
// title reached through the menu is the title that the title chooser
// remuxes.
#include "support/DiscLibrary.h"
#include "support/FfmpegPeer.h"
#include "support/NavDelegateRecorder.h"

#include "playback/NavSegment.h"
#include "playback/RemuxNavHelper.h"
#include "playback/RemuxNavSegmentSource.h"
#include "playback/RemuxStream.h"

#include "discmedia/CDVDEmulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace QeraTest;
using YEX::RemuxNavHelper;

namespace {

// The segment being played, written to a file as the server reads it.
void writeSegment(RemuxNavHelper& helper, const std::string& path) {
    Poco::ScopedLock<Poco::Mutex> lock(helper.mutex());
    YEX::NavSegment* segment = helper.segment();
    ASSERT_NE(segment, nullptr);
    std::istream& in = *segment->stream();
    in.clear();
    in.seekg(0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    EXPECT_EQ(Poco::File(path).getSize(), segment->dataSize());
}

struct Probe {
    double duration = -1;
    std::vector<std::string> codecs;
};

Probe probe(const std::string& path) {
    Probe p;
    const std::vector<std::string> lines = nonEmptyLines(runOrFail(
        "ffprobe -v error -show_entries format=duration:stream=codec_name -of default=nw=1 " + shellQuote(path)));
    for (const std::string& line : lines) {
        if (line.rfind("duration=", 0) == 0) {
            p.duration = std::stod(line.substr(9));
        } else if (line.rfind("codec_name=", 0) == 0) {
            p.codecs.push_back(line.substr(11));
        }
    }
    // A clean decode of every stream.
    EXPECT_EQ(runOrFail("ffmpeg -v error -nostdin -i " + shellQuote(path) + " -map 0:v -map 0:a -f null -"), "");
    return p;
}

int segmentDuration(RemuxNavHelper& helper) {
    Poco::ScopedLock<Poco::Mutex> lock(helper.mutex());
    return helper.segment() != nullptr ? helper.segment()->duration() : -1;
}

} // namespace

TEST(RemuxNavSegments, FirstPlayMenuAndAButtonsTitleAreMP4sOfTheirDuration) {
    DiscLibrary lib({"firstplay-menu"}, true);
    TempDir dir;
    NavDelegateRecorder delegate;
    RemuxNavHelper helper(lib.item("firstplay-menu"), std::make_unique<YEX::RemuxNavSegmentSource>());
    helper.setDelegate(&delegate);
    helper.start();
    ASSERT_TRUE(delegate.waitForState(RemuxNavHelper::STATE_LOADED, 1));
    helper.notifyVideoReady();
    // The subpicture unit is read on the pool.
    helper.waitForLoads();
    helper.updatePlayPosition(1);
    ASSERT_EQ(helper.getNavigationState(), RemuxNavHelper::STATE_PLAYING);
    // The first play leads to the menu with its three buttons and picture.
    EXPECT_TRUE(helper.isMenuShowing());
    ASSERT_EQ(helper.getNumberOfButtons(), 3);
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(helper.copySubpictureData(pixels, width, height));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);

    writeSegment(helper, dir.file("menu.mp4"));
    const Probe menu = probe(dir.file("menu.mp4"));
    // Video, audio and the chapter names.
    EXPECT_EQ(menu.codecs, (std::vector<std::string>{"h264", "aac", "bin_data"}));
    EXPECT_NEAR(menu.duration * 1000, segmentDuration(helper), 50);
    EXPECT_GT(menu.duration, 0.5);

    // Button 2 plays title 2.
    const YEX::RemuxNavButton button = helper.getButtons()[1];
    ASSERT_TRUE(helper.selectAtPos(button.left + button.width / 2, button.top + button.height / 2));
    ASSERT_TRUE(helper.activateButton());
    ASSERT_TRUE(delegate.waitForState(RemuxNavHelper::STATE_LOADED, 2));
    EXPECT_FALSE(helper.isMenuShowing());
    writeSegment(helper, dir.file("title.mp4"));
    const Probe title = probe(dir.file("title.mp4"));
    EXPECT_EQ(title.codecs, (std::vector<std::string>{"h264", "aac", "bin_data"}));
    EXPECT_NEAR(title.duration * 1000, segmentDuration(helper), 50);

    // The same title as the title chooser remuxes it.
    YEX::RemuxStream chosen(new std::ifstream(h264Package("firstplay-menu"), std::ios::binary), true, 2, 0, 0);
    ASSERT_TRUE(chosen.rdbuf()->isPrepared());
    {
        std::ofstream out(dir.file("chosen.mp4"), std::ios::binary | std::ios::trunc);
        out << chosen.rdbuf();
    }
    const Probe reference = probe(dir.file("chosen.mp4"));
    EXPECT_DOUBLE_EQ(title.duration, reference.duration);
    EXPECT_EQ(frameHashes(dir.file("title.mp4"), "-map 0:v"), frameHashes(dir.file("chosen.mp4"), "-map 0:v"));
    helper.stop();
    helper.waitForLoads();
}
