// What the window tests of DVD-structured movies share: the real media
// back end with its audio to a synchronised fakesink, a corpus package
// (a disc or its H.264 twin) added to the library as a titled movie, and
// the window's status caption, and Play on a title of the window.
#pragma once

#include "../PlaybackFixture.h"
#include "support/MediaClips.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"

#include "ui/player/wxVellMediaBackend.h"

#include <wx/stattext.h>

#include <fstream>
#include <string>

class DiscPlaybackFixture : public PlaybackFixture {
protected:
    static void SetUpTestSuite() {
        PlaybackFixture::SetUpTestSuite();
        QeraTest::shareGStreamerRegistry(QERA_BUILD_DIR);
        wxVellMediaBackend::SetAudioOutput("fakesink sync=true");
    }

    // The package as disc.velldvd of the library's content folder, with
    // an INFO/content.xml that gives it its title.
    void discPackage(const std::string& package, const std::string& disc, const std::string& title) {
        const std::string xml = _dir.file(disc + "-content.xml");
        std::ofstream(xml) << QeraTest::contentXml("utf-8", title, "2001", "Ann Lee", "");
        const QeraTest::CommandResult r = QeraTest::runShell(
            std::string(QeraTest::SYSTEM_PYTHON) +
            " -c \"import shutil, sys, zipfile; shutil.copy(sys.argv[1], sys.argv[2]);"
            " z = zipfile.ZipFile(sys.argv[2], 'a', zipfile.ZIP_STORED); z.write(sys.argv[3], 'INFO/content.xml');"
            " z.close()\" " +
            QeraTest::shellQuote(package) + " " + QeraTest::shellQuote(_contentPath + "/" + disc + ".velldvd") + " " +
            QeraTest::shellQuote(xml));
        ASSERT_EQ(0, r.exitCode) << r.output;
    }

    static std::string caption(VellMoviesContentList* window) {
        return window->GetStatusText()->GetLabel().utf8_string();
    }
    static bool captionBecomes(VellMoviesContentList* window, const std::string& text) {
        return QeraTest::pumpUntil([&] { return caption(window) == text; });
    }
    // A window over the library with the title selected and Play pressed,
    // once the media control is there and the window takes input again.
    VellMoviesContentList* play(YEX::ContentManager& manager, const std::string& title) {
        VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
        select(window, title);
        command(window, ContentList::ID_PLAY_PAUSE);
        EXPECT_TRUE(QeraTest::pumpUntil([&] { return window->GetMediaCtrl() != nullptr && window->IsEnabled(); }));
        return window;
    }
};
