// From Play on a local movie package to its first picture: a 20 s H.264/AAC
// clip made by ffmpeg, stored in a package in the content folder, played
// from the library window over the playback server and GStreamer (audio to
// a synchronised fakesink). Ten starts in one window, each stopped before
// the next; prints where each start's time went (the preparation up to its
// ready status, the playback server's start, the player's load, the first
// picture), then the first start on its own and the median of each over the
// warm starts after it. Needs a display: run by scripts/bench
// in a headless desktop session.

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/VellMoviesContentList.h"
#include "ui/player/VPMediaCtrl.h"
#include "ui/player/wxVellMediaBackend.h"

#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Turns the toolkit until the condition holds; false after two minutes.
bool pumpUntil(const std::function<bool()>& condition) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (Clock::now() > limit) {
            return false;
        }
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}

// Whether the media control shows a picture: the clip's test pattern is
// nowhere black in its middle.
bool showsPicture(VellMoviesContentList* window) {
    VPMediaCtrl* ctrl = window->GetMediaCtrl();
    auto* backend = ctrl != nullptr ? dynamic_cast<wxVellMediaBackend*>(ctrl->GetBackend()) : nullptr;
    if (backend == nullptr) {
        return false;
    }
    wxBitmap bitmap(64, 36);
    {
        wxMemoryDC dc(bitmap);
        backend->DrawVideo(dc, wxRect(0, 0, 64, 36));
    }
    const wxImage image = bitmap.ConvertToImage();
    const int x = 32;
    const int y = 18;
    return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) > 60;
}

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Start {
    double ready = -1;   // Play to the preparation's ready status
    double server = -1;  // ready to the playback server running
    double loaded = -1;  // server to the player's loaded event
    double picture = -1; // loaded to the first picture shown
    double total = -1;   // Play to the first picture
};

Start oneStart(VellMoviesContentList* window, YEX::ContentItem* item) {
    Start s;
    item->setResumeBookmark(YEX::Bookmark());
    window->GetItemList()->setSelectedItem(item, true);
    bool loaded = false;
    Clock::time_point tLoaded;
    const Clock::time_point t0 = Clock::now();
    wxCommandEvent play(wxEVT_MENU, ContentList::ID_PLAY_PAUSE);
    play.SetEventObject(window);
    window->ProcessWindowEvent(play);
    Clock::time_point tReady;
    Clock::time_point tServer;
    bool bound = false;
    const bool shown = pumpUntil([&] {
        const YEX::ContentItemData* action = window->GetItemAction();
        if (tReady == Clock::time_point() && action != nullptr &&
            action->getStatus() == YEX::ContentItemData::STATUS_READY) {
            tReady = Clock::now();
        }
        if (tServer == Clock::time_point() && window->GetPlaybackServer() != nullptr) {
            tServer = Clock::now();
        }
        if (!bound && window->GetMediaCtrl() != nullptr) {
            bound = true;
            window->GetMediaCtrl()->Bind(wxEVT_MEDIA_LOADED, [&](wxMediaEvent& event) {
                loaded = true;
                tLoaded = Clock::now();
                event.Skip();
            });
        }
        return loaded && showsPicture(window);
    });
    const Clock::time_point tPicture = Clock::now();
    if (shown) {
        s.ready = ms(t0, tReady);
        s.server = ms(tReady, tServer);
        s.loaded = ms(tServer, tLoaded);
        s.picture = ms(tLoaded, tPicture);
        s.total = ms(t0, tPicture);
    }
    wxCommandEvent stop(wxEVT_MENU, ContentList::ID_STOP);
    stop.SetEventObject(window);
    window->ProcessWindowEvent(stop);
    pumpUntil([&] { return window->GetItemAction() == nullptr && window->IsEnabled(); });
    return s;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    char templ[] = "/tmp/qera-playbench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = templ;
    run("mkdir -p " + dir + "/content " + dir + "/package/INFO");
    run("ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 -t 20 "
        "-c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart -f mp4 " +
        dir + "/package/AV_TS.DAT");
    write(dir + "/package/Version.xml",
          "<?xml version=\"1.0\"?>\n<versioninfo><videoformat>QT</videoformat><audioformat>AAC</audioformat>"
          "</versioninfo>\n");
    write(dir + "/package/INFO/content.xml",
          "<Movie><Info><TextEncoding>utf-8</TextEncoding></Info><Titles><Original>Clip</Original></Titles>"
          "<Year>2020</Year><Director>Ann Lee</Director><Picture></Picture><CustomData></CustomData></Movie>");
    // Stored, not deflated: the player reads the movie's bytes as they are.
    run("cd " + dir + "/package && zip -q -0 -r -X " + dir + "/content/Clip.vellmobile .");

    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);
    wxConfigBase::Set(new wxFileConfig("QERA Player", "", dir + "/settings.conf", "", wxCONFIG_USE_LOCAL_FILE));
    wxVellMediaBackend::SetAudioOutput("fakesink sync=true");
    std::vector<Start> starts;
    {
        YEX::ContentManager manager;
        manager.setStatusPath(dir + "/status");
        manager.setContentPath(dir + "/content");
        VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
        window->Show();
        YEX::ContentItem* item = nullptr;
        if (!pumpUntil([&] {
                ContentItemsListBox* list = window->GetItemList();
                item = list->GetRowCount() > 0 ? list->GetRowItem(0) : nullptr;
                return item != nullptr && manager.getStatus() == YEX::ContentManager::STATUS_READY &&
                       window->IsEnabled();
            })) {
            std::fprintf(stderr, "The library did not list the package\n");
            return 1;
        }
        for (int i = 0; i < 10; ++i) {
            const Start s = oneStart(window, item);
            std::printf("start %2d: %7.1f ms (preparation %6.1f, server %5.1f, player load %6.1f, "
                        "picture %5.1f)\n",
                        i + 1, s.total, s.ready, s.server, s.loaded, s.picture);
            starts.push_back(s);
        }
        delete window;
    }
    if (starts.empty()) {
        std::fprintf(stderr, "No start was measured\n");
        return 1;
    }
    // The first start of a run pays for what later ones find ready (the
    // server, the media framework's plugins): a median of all the starts
    // would hide it, so it is given apart from the warm ones.
    const Start& first = starts.front();
    std::printf("first start: %.1f ms Play to first picture (preparation %.1f, server %.1f, player load %.1f, "
                "picture %.1f)\n",
                first.total, first.ready, first.server, first.loaded, first.picture);
    const std::vector<Start> warm(starts.begin() + 1, starts.end());
    auto column = [&](double Start::*field) {
        std::vector<double> values;
        for (const Start& s : warm) {
            values.push_back(s.*field);
        }
        return values.empty() ? 0.0 : median(values);
    };
    std::printf("median of the %zu warm starts: %.1f ms Play to first picture (preparation %.1f, server %.1f, "
                "player load %.1f, picture %.1f)\n",
                warm.size(), column(&Start::total), column(&Start::ready), column(&Start::server),
                column(&Start::loaded), column(&Start::picture));
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    run("rm -rf " + dir);
    return 0;
}
