// The main window playing a movie package through the playback server with
// the real media back end over the platform's media player: a clip made by
// ffmpeg at test time, audio to a synchronised fakesink.
#include "../PlaybackFixture.h"
#include "support/MediaClips.h"
#include "support/PlaybackFixtures.h"

#include "ui/player/wxVellMediaBackend.h"

namespace {

class RealPlaybackTest : public PlaybackFixture {
protected:
    static void SetUpTestSuite() {
        PlaybackFixture::SetUpTestSuite();
        QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR);
        wxVellMediaBackend::SetAudioOutput("fakesink sync=true");
    }
};

} // namespace

// While the movie plays, its URL answers byte ranges; after Stop nothing
// listens on the port.
TEST_F(RealPlaybackTest, AMoviePackagePlaysFromTheWindowThroughThePlaybackServer) {
    const std::string clip = _dir.file("clip.mp4");
    QeraTest::makeClip(clip, "-map 0:v -map 1:a -t 3");
    QeraTest::pythonZip(_dir.file("work"), _contentPath + "/Clip.vellmobile",
                        {{"Version.xml", QeraTest::versionXml("QT", "AAC")},
                         {"INFO/content.xml", QeraTest::contentXml("utf-8", "Clip", "2020", "Ann Lee", "")},
                         {"AV_TS.DAT", QeraTest::readFile(clip)}},
                        false);
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    // On the back end the window names itself.
    VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
    select(window, "Clip");
    command(window, ContentList::ID_PLAY_PAUSE);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetMediaCtrl() != nullptr && window->IsEnabled(); }));
    bool loaded = false;
    window->GetMediaCtrl()->Bind(wxEVT_MEDIA_LOADED, [&](wxMediaEvent& event) {
        loaded = true;
        event.Skip();
    });
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return loaded; }, 60000)) << "the clip did not load";
    EXPECT_EQ(3000, (window->GetMediaCtrl()->Length() + 500) / 1000 * 1000);
    window->GetMediaCtrl()->Play();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return window->GetMediaCtrl()->Tell() > 0; }, 60000));

    const QeraTest::HttpAnswer answer =
        QeraTest::curl(_dir.path(), window->GetPlaybackURL().utf8_string(), "-r 0-1");
    EXPECT_EQ(206, answer.status) << answer.output;
    EXPECT_EQ(0u, answer.header("content-range").find("bytes 0-1/")) << answer.header("content-range");
    EXPECT_EQ(QeraTest::readFile(clip).substr(0, 2), answer.body);

    command(window, ContentList::ID_STOP);
    EXPECT_EQ(nullptr, window->GetMediaCtrl());
    EXPECT_EQ(nullptr, window->GetPlaybackServer());
    EXPECT_FALSE(portAccepts());
    EXPECT_TRUE(dialogs.shown.empty());
    window->Close(true);
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxTopLevelWindows.GetCount() == 0; }));
}
