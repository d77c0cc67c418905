// What the window tests of DVD-structured movies share: the real media
// back end with its audio to a synchronised fakesink, a corpus package
// (a disc or its H.264 twin) added to the library as a titled movie, and
// the window's status caption, and Play on a title of the window.
#pragma once

#include "../PlaybackFixture.h"
#include "support/MediaClips.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"

#include "ui/player/VellMediaEvents.h"
#include "ui/player/wxVellMediaBackend.h"

#include <wx/mediactrl.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The captions the window gave the disc, each read once the window has
// handled the disc's event that changed it: a caption that lasts as long
// as a short chapter may be over before a test's pump looks. Optionally
// pauses the first segment that starts playing under a caption the
// condition accepts, so that a test can act on it however slowly it runs.
class CaptionTrail {
public:
    explicit CaptionTrail(VellMoviesContentList* window) : _window(window), _ctrl(window->GetMediaCtrl()) {
        _ctrl->Bind(wxEVT_MEDIA_DVD_DOMAIN_CHANGE, &CaptionTrail::onDiscEvent, this);
        _ctrl->Bind(wxEVT_MEDIA_DVD_TITLE_CHANGE, &CaptionTrail::onDiscEvent, this);
        _ctrl->Bind(wxEVT_MEDIA_DVD_CHAPTER_START, &CaptionTrail::onDiscEvent, this);
        _ctrl->Bind(wxEVT_MEDIA_PLAY, &CaptionTrail::onPlay, this);
    }
    ~CaptionTrail() {
        *_alive = false;
        // Stop deletes the window's media control.
        if (_ctrl) {
            _ctrl->Unbind(wxEVT_MEDIA_DVD_DOMAIN_CHANGE, &CaptionTrail::onDiscEvent, this);
            _ctrl->Unbind(wxEVT_MEDIA_DVD_TITLE_CHANGE, &CaptionTrail::onDiscEvent, this);
            _ctrl->Unbind(wxEVT_MEDIA_DVD_CHAPTER_START, &CaptionTrail::onDiscEvent, this);
            _ctrl->Unbind(wxEVT_MEDIA_PLAY, &CaptionTrail::onPlay, this);
        }
    }
    CaptionTrail(const CaptionTrail&) = delete;
    CaptionTrail& operator=(const CaptionTrail&) = delete;

    // Holds (again) the first segment to start under a caption this accepts.
    void pauseWhen(std::function<bool(const std::string&)> condition) {
        _pauseWhen = std::move(condition);
        _paused = false;
    }
    bool paused() const { return _paused; }

    // Pumps until the captions given since the mark hold these, in this
    // order (others may come between them).
    bool gives(const std::vector<std::string>& texts) {
        return QeraTest::pumpUntil([&] {
            std::size_t next = 0;
            for (std::size_t i = _mark; i < _captions.size() && next < texts.size(); ++i) {
                if (_captions[i] == texts[next]) {
                    ++next;
                }
            }
            return next == texts.size();
        });
    }
    // Pumps until a caption with that start has been given since the mark,
    // which it returns ("" if none came).
    std::string givesOneOf(const std::string& start) {
        std::string found;
        QeraTest::pumpUntil([&] {
            for (std::size_t i = _mark; i < _captions.size(); ++i) {
                if (_captions[i].rfind(start, 0) == 0) {
                    found = _captions[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Later waits look only at captions given after this call.
    void mark() { _mark = _captions.size(); }
    const std::vector<std::string>& captions() const { return _captions; }

private:
    std::string description() const { return _window->GetContentDescription().utf8_string(); }
    void onDiscEvent(wxCommandEvent& event) {
        event.Skip();
        std::shared_ptr<bool> alive = _alive;
        _window->CallAfter([this, alive] {
            if (*alive && (_captions.empty() || _captions.back() != description())) {
                _captions.push_back(description());
            }
        });
    }
    void onPlay(wxMediaEvent& event) {
        event.Skip();
        std::shared_ptr<bool> alive = _alive;
        _window->CallAfter([this, alive] {
            if (*alive && !_paused && _pauseWhen && _pauseWhen(description()) && _window->GetMediaCtrl() != nullptr) {
                _paused = _window->GetMediaCtrl()->Pause();
            }
        });
    }

    VellMoviesContentList* _window;
    wxWeakRef<wxWindow> _ctrl;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::vector<std::string> _captions;
    std::size_t _mark = 0;
    std::function<bool(const std::string&)> _pauseWhen;
    bool _paused = false;
};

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
    // The trail of its captions follows from the control's start on.
    VellMoviesContentList* play(YEX::ContentManager& manager, const std::string& title) {
        VellMoviesContentList* window = MainWindowFixture::open(manager, 1);
        select(window, title);
        trail.reset();
        command(window, ContentList::ID_PLAY_PAUSE);
        EXPECT_TRUE(QeraTest::pumpUntil([&] {
            if (!trail && window->GetMediaCtrl() != nullptr) {
                trail = std::make_unique<CaptionTrail>(window);
                trail->pauseWhen(holdCaption);
            }
            return window->GetMediaCtrl() != nullptr && window->IsEnabled();
        }));
        return window;
    }

    void TearDown() override {
        trail.reset();
        PlaybackFixture::TearDown();
    }

    std::unique_ptr<CaptionTrail> trail;
    // The trail of the next play() pauses the first segment that starts
    // playing under a caption this accepts.
    std::function<bool(const std::string&)> holdCaption;
};
