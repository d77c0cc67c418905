// From Play on a local movie package to its first picture: a 20 s H.264/AAC
// clip made by ffmpeg, stored in a package in the content folder, played
// from the library window over the playback server and GStreamer (audio to
// a synchronised fakesink). Ten starts in one window, each stopped before
// the next; prints where each start's time went (the preparation up to its
// ready status, the playback server's start up to the media control's
// creation, the media back end's creation, the player's load, the first
// picture), then the first start on its own and the median of each over the
// warm starts after it. The peer: GStreamer's playbin on its own, in a fresh
// process of its own, playing the same movie file to its first picture:
// its first start (GStreamer's initialisation included) and the median of
// its warm starts. The plugin registry is built before either runs, as a
// user's desktop has it. Needs a display: run by scripts/bench in a
// headless desktop session.

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/ContentListEvents.h"
#include "ui/mainwindow/VellMoviesContentList.h"
#include "ui/player/VPMediaCtrl.h"
#include "ui/player/wxVellMediaBackend.h"

#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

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
#include <cstring>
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

// When the window was told that the item's preparation is ready, stamped
// as it handles the news (which starts the playback in the same turn).
Clock::time_point readyAt;

// The window's own media back end, timing its creation: the window starts
// the playback server and creates the media control in one call, which
// sampling between turns of the event loop cannot tell apart.
class TimedMediaBackend : public wxVellMediaBackend {
public:
    static Clock::time_point entered;
    static Clock::time_point created;

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxValidator& validator, const wxString& name) override {
        entered = Clock::now();
        const bool ok = wxVellMediaBackend::CreateControl(ctrl, parent, id, pos, size, style, validator, name);
        created = Clock::now();
        return ok;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(TimedMediaBackend);
};

Clock::time_point TimedMediaBackend::entered;
Clock::time_point TimedMediaBackend::created;

struct Start {
    double ready = -1;   // Play to the preparation's ready status
    double server = -1;  // ready to the media control's creation (the layout, the playback server's start)
    double backend = -1; // the media back end's creation (its player's construction)
    double loaded = -1;  // the back end's creation to the player's loaded event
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
    readyAt = Clock::time_point();
    TimedMediaBackend::entered = TimedMediaBackend::created = Clock::time_point();
    bool bound = false;
    const bool shown = pumpUntil([&] {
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
        s.ready = ms(t0, readyAt);
        s.server = ms(readyAt, TimedMediaBackend::entered);
        s.backend = ms(TimedMediaBackend::entered, TimedMediaBackend::created);
        s.loaded = ms(TimedMediaBackend::created, tLoaded);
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

// Plays the file with a playbin of its own to its first picture (RGB into
// an appsink, as the player takes them; audio to a synchronised fakesink);
// the time in milliseconds, -1 when it did not play.
double playbinStart(const std::string& uri) {
    const Clock::time_point t0 = Clock::now();
    gst_init(nullptr, nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (playbin == nullptr || sink == nullptr) {
        return -1;
    }
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGB");
    g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    GstElement* audio = gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr);
    g_object_set(playbin, "video-sink", sink, "audio-sink", audio, "uri", uri.c_str(), nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(playbin);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE |
                                                                                 GST_MESSAGE_ERROR));
    GstSample* sample = nullptr;
    if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) {
        sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0);
    }
    const double took = sample != nullptr ? ms(t0, Clock::now()) : -1;
    if (sample != nullptr) {
        gst_sample_unref(sample);
    }
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return took;
}

// The peer's run, in a process of its own: the first start, then nine warm
// ones; prints "first MS warm MS".
int playbinPeer(const std::string& uri) {
    const double first = playbinStart(uri);
    std::vector<double> warm;
    for (int i = 0; i < 9 && first >= 0; ++i) {
        const double took = playbinStart(uri);
        if (took < 0) {
            return 1;
        }
        warm.push_back(took);
    }
    if (first < 0) {
        return 1;
    }
    std::printf("first %.1f warm %.1f\n", first, median(warm));
    return 0;
}

struct Peer {
    double first = -1;
    double warm = -1;
};

Peer runPeer(const std::string& self, const std::string& file) {
    Peer peer;
    FILE* out = popen(("'" + self + "' --playbin-peer 'file://" + file + "'").c_str(), "r");
    if (out == nullptr) {
        return peer;
    }
    if (std::fscanf(out, "first %lf warm %lf", &peer.first, &peer.warm) != 2) {
        peer = Peer();
    }
    pclose(out);
    return peer;
}

void printRatio(const char* what, double ours, double peer) {
    if (ours < 0 || peer <= 0) {
        std::printf("%s / playbin's: not measured\n", what);
        return;
    }
    std::printf("%s / playbin's (%.1f ms / %.1f ms): %.2f\n", what, ours, peer, ours / peer);
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TimedMediaBackend, wxVellMediaBackend);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--playbin-peer") == 0) {
        return playbinPeer(argv[2]);
    }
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
    // The plugin registry as a user's desktop has it: built once, read by
    // every later start (a session of its own has none yet).
    run("gst-inspect-1.0 playbin >/dev/null");
    const Peer peer = runPeer(argv[0], dir + "/package/AV_TS.DAT");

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
        window->SetMediaBackendName(wxCLASSINFO(TimedMediaBackend)->GetClassName());
        // Bound after the window's own handler, so called before it.
        window->Bind(wxEVT_CONTENT_DATA_STATUS_CHANGED, [](wxThreadEvent& event) {
            if (event.GetInt() == YEX::ContentItemData::STATUS_READY && readyAt == Clock::time_point()) {
                readyAt = Clock::now();
            }
            event.Skip();
        });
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
            std::printf("start %2d: %7.1f ms (preparation %6.1f, server %5.1f, back end %6.1f, player load %6.1f, "
                        "picture %5.1f)\n",
                        i + 1, s.total, s.ready, s.server, s.backend, s.loaded, s.picture);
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
    std::printf("first start: %.1f ms Play to first picture (preparation %.1f, server %.1f, back end %.1f, "
                "player load %.1f, picture %.1f)\n",
                first.total, first.ready, first.server, first.backend, first.loaded, first.picture);
    const std::vector<Start> warm(starts.begin() + 1, starts.end());
    auto column = [&](double Start::*field) {
        std::vector<double> values;
        for (const Start& s : warm) {
            values.push_back(s.*field);
        }
        return values.empty() ? 0.0 : median(values);
    };
    std::printf("median of the %zu warm starts: %.1f ms Play to first picture (preparation %.1f, server %.1f, "
                "back end %.1f, player load %.1f, picture %.1f)\n",
                warm.size(), column(&Start::total), column(&Start::ready), column(&Start::server),
                column(&Start::backend), column(&Start::loaded), column(&Start::picture));
    std::printf("playbin on its own: first start %.1f ms (GStreamer's initialisation included), median of its warm "
                "starts %.1f ms\n",
                peer.first, peer.warm);
    printRatio("first start", first.total, peer.first);
    printRatio("warm starts", column(&Start::total), peer.warm);
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    run("rm -rf " + dir);
    return 0;
}
