// The harness of the tests of the window's player part: the main window
// over a library of a movie package ("Movie", 600 s) and a music collection
// ("Songs", three tracks, the second untitled), its media control made on
// the scripted back end, and the steps that play a title to its ready
// status. Each test program that uses it runs in a network namespace of its
// own, because the playback server's port is fixed.
#pragma once

#include "MainWindowFixture.h"
#include "fakes/desktop/ScriptedMediaBackend.h"
#include "support/desktop/WindowTestHelpers.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "playback/PlaybackHTTPServer.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/player/VPMediaCtrl.h"

#include <memory>
#include <string>

namespace QeraTest {

class PlaybackFixture : public MainWindowFixture {
protected:
    typedef YEX::ContentItemData D;

    void SetUp() override {
        MainWindowFixture::SetUp();
        ScriptedMediaBackend::resetScript();
    }

    // The movie package: the marker, its metadata and a stored movie.
    void moviePackage(const std::string& file = "Movie.vellmobile", const std::string& title = "Movie") {
        pythonZip(_dir.file("work"), _contentPath + "/" + file,
                  {{"Version.xml", versionXml("QT", "AAC")},
                   {"INFO/content.xml", contentXml("utf-8", title, "2001", "Ann Lee", "")},
                   {"AV_TS.DAT", std::string(64 * 1024, 'v')}},
                  false);
    }

    // A music collection of three tracks of 200 s each; the second has no
    // title.
    void musicCollection(const std::string& file = "Songs.vellaudio", const std::string& title = "Songs") {
        std::string chapters;
        const char* const titles[] = {"Intro", "", "Finale"};
        for (int i = 0; i < 3; ++i) {
            chapters += "<Chapter><Source>audio/t" + std::to_string(i + 1) + ".mp3</Source><Title>" + titles[i] +
                        "</Title><PlayLength>200</PlayLength></Chapter>";
        }
        pythonZip(_dir.file("work"), _contentPath + "/" + file,
                  {{"VellAudio.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VellAudio version=\"1\"><Info>"
                                     "<ChapterTitleEncoding>utf-8</ChapterTitleEncoding></Info><Chapters>" +
                                         chapters + "</Chapters></VellAudio>"},
                   {"INFO/content.xml",
                    contentXml("utf-8", title, "2010", "The Band", "", "<data identifier=\"IsMusic\">1</data>")},
                   {"audio/t1.mp3", std::string(4096, 'a')},
                   {"audio/t2.mp3", std::string(4096, 'b')},
                   {"audio/t3.mp3", std::string(4096, 'c')}},
                  false);
    }

    // The library of both titles.
    void library() {
        moviePackage();
        musicCollection();
    }

    // The window of the fixture, its media control on the scripted back end.
    VellMoviesContentList* open(YEX::ContentManager& manager, size_t rows = 2) {
        VellMoviesContentList* window = MainWindowFixture::open(manager, rows);
        window->SetMediaBackendName(ScriptedMediaBackend::CLASS_NAME);
        return window;
    }

    static YEX::ContentItem* select(VellMoviesContentList* window, const std::string& title) {
        YEX::ContentItem* item = rowTitled(window->GetItemList(), title);
        EXPECT_NE(nullptr, item) << title;
        if (item != nullptr) {
            window->GetItemList()->setSelectedItem(item, true);
        }
        return item;
    }

    // Whether the Play action is ready, the window usable again and the
    // media control made and asked to load.
    static bool loaded(VellMoviesContentList* window) {
        return window->GetItemAction() != nullptr && window->GetItemAction()->getStatus() == D::STATUS_READY &&
               window->IsEnabled() && window->GetMediaCtrl() != nullptr &&
               !ScriptedMediaBackend::callsStartingWith("Load").empty();
    }

    // Selects the title and gives the Play command; true once it is loaded
    // (the resume prompt, when one is shown, stands in the way).
    static bool playToReady(VellMoviesContentList* window, const std::string& title) {
        if (select(window, title) == nullptr) {
            return false;
        }
        command(window, ContentList::ID_PLAY_PAUSE);
        return pumpUntil([&] { return loaded(window); });
    }

    // The player reports that it plays, at the position of the length (in
    // the slider's tenths of a second), as a playback that has started; true
    // once the position display shows it.
    static bool playingAt(VellMoviesContentList* window, int position, int length) {
        ScriptedMediaBackend::script().durationMs = length * 100LL;
        ScriptedMediaBackend::script().positionMs = position * 100LL;
        backend()->raiseStateChanged(wxMEDIASTATE_PLAYING);
        return pumpUntil([&] {
            return window->GetPositionSlider()->IsEnabled() && window->GetPositionSlider()->GetMax() == length &&
                   window->GetPositionSlider()->GetValue() == position;
        });
    }

    // The back end of the window's media control (null when none).
    static ScriptedMediaBackend* backend() { return ScriptedMediaBackend::script().current; }

    // The stored resume bookmark of the item as the sqlite3 tool reads it
    // from the library database: "position/chapter", "" when none.
    std::string storedBookmark(const YEX::ContentItem& item) {
        const CommandResult r = runShell(
            "sqlite3 -cmd '.timeout " + std::to_string(HANG_GUARD_MS) + "' " + shellQuote(_dir.file("status") + "/content.db") +
            " \"SELECT content FROM UserData WHERE name = '" + item.getContentId() + "/ResumeBookmark'\"" +
            " | " + QeraTest::SYSTEM_PYTHON +
            " -c \"import sys, xml.etree.ElementTree as E; t = sys.stdin.read().strip();"
            " b = E.fromstring(t).find('Bookmark') if t else None;"
            " print('' if b is None else b.findtext('Position') + '/' + b.findtext('Chapter'))\"");
        EXPECT_EQ(0, r.exitCode) << r.output;
        std::string out = r.output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    // Whether something accepts connections on the playback server's port.
    static bool portAccepts() {
        return runShell(std::string(QeraTest::SYSTEM_PYTHON) +
                        " -c \"import socket; socket.create_connection(('127.0.0.1', " +
                        std::to_string(YEX::PlaybackHTTPServer::PORT) + "), 2)\" 2>/dev/null")
                   .exitCode == 0;
    }
};

} // namespace QeraTest

using QeraTest::PlaybackFixture;
using QeraTest::ScriptedMediaBackend;
