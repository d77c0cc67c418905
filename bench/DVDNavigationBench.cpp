// DVD navigation through the real stack, from the page cache: the
// navigation helper on the H.264/AAC twin of the corpus disc
// "firstplay-menu" publishes each segment on the real playback server, and
// GStreamer's playbin plays the published URL (video and audio to fakesinks
// with sync=true, as the platform player's pipeline is built) to the first
// decoded picture, taken by a probe on the video sink's pad. Three delays,
// each a median of ten:
//  - Play: from start() to the first picture of the menu (the helper's
//    STATE_LOADED is given as load_ms);
//  - a button: from the activation of the menu's third button to the first
//    picture of the title it jumps to (title 3, five seconds of video); the
//    helper holds a load after an activation for ACTIVATION_DELAY_MS so that
//    the activated highlight shows, and that time is part of the figure;
//  - a seek inside that title (flushing and accurate, as the player seeks),
//    to the first picture after it, alternately to 1.2 s and 3.6 s.
// Beside them, the bytes that precede the first picture fetched with a
// plain HTTP client: without GStreamer, what the helper and the server
// take. The figures show where a Play's time goes: the remuxer's header is
// CMP4Parameters::HEADER_SIZE bytes, mostly a "free" box, and GStreamer's
// MP4 demuxer reading over HTTP (in push mode) gathers that box whole in
// memory before it reaches the media. The argument 1 of the Play and the
// button runs plays with playbin's progressive download, whose demuxer
// seeks over that box.
// The peers: the same playbin on MP4 files that ffmpeg copied from the
// twin's pack files (GStreamer's own share of each delay: the menu's file,
// the title set's file from its start and its seeks), and ffmpeg decoding
// the disc's MPEG-2 pack files to their first frame, from the start and
// after a seek. GStreamer cannot read the MPEG-2 pack files here: its
// program stream demuxer and its DVD source are in plugin sets that are
// not installed.
//
// The corpus and its twins are made first by tests/support/make-disc-corpus
// and tests/support/make-h264-corpus in a temporary folder (or taken from
// QERA_DISC_CORPUS and QERA_H264_CORPUS). The playback server's port is
// fixed: the program runs itself again in a network namespace of its own.
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "playback/NavHelperDelegate.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/RemuxNavHelperHTTP.h"

#include "discmedia/CMP4Parameters.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using YEX::RemuxNavHelper;

std::string g_corpus; // the MPEG-2 discs
std::string g_h264;   // their twins
std::string g_work;   // the libraries
const char* const DISC = "firstplay-menu";
// The menu's button that jumps to title 3.
const int TITLE_BUTTON = 2;
const int SEEK_TARGETS_MS[] = {1200, 3600};

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reports the helper's states and lets the bench wait for the next one.
class Delegate : public YEX::NavHelperDelegate {
public:
    std::atomic<int> position{0};

    int getCurrentPosition() override { return position.load(); }
    void needUpdates(RemuxNavHelper*, bool) override {}
    void subpictureChanged(RemuxNavHelper*) override {}
    void navigationStateChanged(RemuxNavHelper::NavigationState state) override {
        std::lock_guard<std::mutex> lock(m_guard);
        if (state == RemuxNavHelper::STATE_LOADED) {
            ++m_loaded;
            m_loadedAt = Clock::now();
            m_changed.notify_all();
        }
    }
    // Waits for the count-th STATE_LOADED; its time, or none after a minute.
    bool waitForLoaded(int count, Clock::time_point& at) {
        std::unique_lock<std::mutex> lock(m_guard);
        if (!m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_loaded >= count; })) {
            return false;
        }
        at = m_loadedAt;
        return true;
    }

private:
    std::mutex m_guard;
    std::condition_variable m_changed;
    int m_loaded = 0;
    Clock::time_point m_loadedAt;
};

// A playbin with fakesinks and a probe that notes when the first picture
// reaches the video sink, or the first after a flush once armed.
class Player {
public:
    // With download, playbin's progressive download (its "download" flag,
    // queue2 keeping what it read in a ring buffer of 64 MiB): the MP4
    // demuxer pulls and seeks instead of being pushed every byte. The
    // platform player leaves the flag off.
    explicit Player(bool download = false) {
        m_playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* video = gst_element_factory_make("fakesink", nullptr);
        GstElement* audio = gst_element_factory_make("fakesink", nullptr);
        if (m_playbin == nullptr || video == nullptr || audio == nullptr) {
            std::fprintf(stderr, "no playbin or fakesink\n");
            std::exit(1);
        }
        g_object_set(video, "sync", TRUE, nullptr);
        g_object_set(audio, "sync", TRUE, nullptr);
        g_object_set(m_playbin, "video-sink", video, "audio-sink", audio, nullptr);
        if (download) {
            const guint DOWNLOAD = 0x80; // GST_PLAY_FLAG_DOWNLOAD
            guint flags = 0;
            g_object_get(m_playbin, "flags", &flags, nullptr);
            g_object_set(m_playbin, "flags", flags | DOWNLOAD, "ring-buffer-max-size", G_GUINT64_CONSTANT(64) << 20,
                         nullptr);
        }
        GstPad* pad = gst_element_get_static_pad(video, "sink");
        gst_segment_init(&m_segment, GST_FORMAT_UNDEFINED);
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          &Player::onProbe, this, nullptr);
        gst_object_unref(pad);
    }
    ~Player() {
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        gst_object_unref(m_playbin);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Plays uri from its start (the pipeline emptied first, as the player
    // does for each new segment); the picture wait is armed.
    void play(const std::string& uri) {
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        {
            std::lock_guard<std::mutex> lock(m_guard);
            m_waiting = true;
            m_needFlush = false;
            m_shown = false;
            gst_segment_init(&m_segment, GST_FORMAT_UNDEFINED);
        }
        g_object_set(m_playbin, "uri", uri.c_str(), nullptr);
        gst_element_set_state(m_playbin, GST_STATE_PLAYING);
    }
    // Seeks to ms; the first picture after the flush ends the wait.
    bool seek(int ms) {
        {
            std::lock_guard<std::mutex> lock(m_guard);
            m_waiting = true;
            m_needFlush = true;
            m_shown = false;
        }
        return gst_element_seek_simple(m_playbin, GST_FORMAT_TIME,
                                       static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                       static_cast<gint64>(ms) * GST_MSECOND);
    }
    // Waits for the armed picture; its time, or false on an error, an end
    // of stream or a minute without it.
    bool waitForPicture(Clock::time_point& at) {
        GstBus* bus = gst_element_get_bus(m_playbin);
        const Clock::time_point give_up = Clock::now() + std::chrono::minutes(1);
        bool ok = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_guard);
                if (m_shown) {
                    at = m_shownAt;
                    ok = true;
                    break;
                }
            }
            if (Clock::now() > give_up) {
                std::fprintf(stderr, "no picture within a minute\n");
                break;
            }
            GstMessage* message = gst_bus_timed_pop_filtered(
                bus, 5 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            if (message != nullptr) {
                GError* error = nullptr;
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                    gst_message_parse_error(message, &error, nullptr);
                }
                std::fprintf(stderr, "playbin: %s\n", error != nullptr ? error->message : "end of stream");
                if (error != nullptr) {
                    g_error_free(error);
                }
                gst_message_unref(message);
                break;
            }
        }
        gst_object_unref(bus);
        return ok;
    }
    void stop() { gst_element_set_state(m_playbin, GST_STATE_NULL); }

private:
    static GstPadProbeReturn onProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<Player*>(data);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(self->m_guard);
        if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) != 0) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
                self->m_needFlush = false;
            } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(event, &segment);
                gst_segment_copy_into(segment, &self->m_segment);
            }
        } else if (self->m_waiting && !self->m_needFlush && self->inSegment(GST_PAD_PROBE_INFO_BUFFER(info))) {
            self->m_waiting = false;
            self->m_shown = true;
            self->m_shownAt = now;
        }
        return GST_PAD_PROBE_OK;
    }

    // After an accurate seek the decoder still delivers the pictures from
    // the key frame before the place, which the sink drops after this
    // probe: they are no picture after the seek.
    bool inSegment(GstBuffer* buffer) const {
        if (m_segment.format != GST_FORMAT_TIME || !GST_BUFFER_PTS_IS_VALID(buffer)) {
            return true;
        }
        const GstClockTime end = GST_BUFFER_PTS(buffer) +
                                 (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        return end > m_segment.start || GST_BUFFER_PTS(buffer) >= m_segment.start;
    }

    GstElement* m_playbin = nullptr;
    std::mutex m_guard;
    // The segment of the buffers that reach the sink (guarded).
    GstSegment m_segment{};
    bool m_waiting = false;
    bool m_needFlush = false;
    bool m_shown = false;
    Clock::time_point m_shownAt;
};

// A library on temporary folders whose content folder holds a copy of the
// twin package, scanned into a DVD-structured movie item.
struct Movie {
    std::string folder;
    YEX::ContentManager manager;
    YEX::ContentItem* item = nullptr;
    YEX::PlaybackHTTPServer server{"127.0.0.1"};

    explicit Movie(const std::string& at) : folder(at) {
        run("rm -rf " + folder + " && mkdir -p " + folder + "/Downloads && cp " + g_h264 + "/" + DISC + ".velldvd " +
            folder + "/Downloads/");
        manager.setStatusPath(folder + "/.DownloadStatus");
        manager.setContentPath(folder + "/Downloads");
        manager.activate();
        const std::string package = folder + "/Downloads/" + DISC + ".velldvd";
        const Clock::time_point give_up = Clock::now() + std::chrono::minutes(2);
        // The library scans its content folder at its start; set-up only.
        while ((item = manager.findItem(package)) == nullptr ||
               manager.getStatus() != YEX::ContentManager::STATUS_READY) {
            if (Clock::now() > give_up) {
                std::fprintf(stderr, "the library did not list %s\n", package.c_str());
                std::exit(1);
            }
            usleep(20000);
        }
    }
};

// One Play of the movie: the helper attached to the server, as the player's
// factory makes it; every Play starts at the first play.
struct Session {
    Movie& movie;
    Delegate delegate;
    std::unique_ptr<YEX::RemuxNavHelperHTTP> helper;
    Player player;
    int loads = 0; // the segments shown

    explicit Session(Movie& m, bool download = false) : movie(m), player(download) {
        helper.reset(new YEX::RemuxNavHelperHTTP(movie.item));
        helper->setDelegate(&delegate);
        helper->setResumeEnabled(false);
        helper->setPlaybackServer(&movie.server);
    }
    ~Session() {
        player.stop();
        helper->stop();
        helper->waitForLoads();
        helper->setPlaybackServer(nullptr);
    }

    // Waits for the next segment (the count of those shown plus one: the
    // first may be prepared before the wait starts), plays it to its first picture and tells
    // the helper that it shows; the times of both steps.
    bool showNext(Clock::time_point& loaded, Clock::time_point& shown) {
        if (!delegate.waitForLoaded(++loads, loaded)) {
            return false;
        }
        return showLoaded(shown);
    }
    bool showLoaded(Clock::time_point& shown) {
        player.play(helper->getPlayURL());
        if (!player.waitForPicture(shown)) {
            return false;
        }
        helper->notifyVideoReady();
        helper->updatePlayPosition(1);
        return helper->getNavigationState() == RemuxNavHelper::STATE_PLAYING;
    }
    bool activate(int button) {
        const std::vector<YEX::RemuxNavButton> buttons = helper->getButtons();
        if (!helper->isMenuShowing() || static_cast<int>(buttons.size()) <= button) {
            return false;
        }
        const YEX::RemuxNavButton b = buttons[static_cast<size_t>(button)];
        return helper->selectAtPos(b.left + b.width / 2, b.top + b.height / 2) && helper->activateButton();
    }
};

// A failed run is told on the error stream too: the statistics of a run
// of repetitions with a failed one are not reported.
void fail(benchmark::State& state, const char* why) {
    std::fprintf(stderr, "%s\n", why);
    state.SkipWithError(why);
}

void addStatistics(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(10)->UseManualTime()->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_PlayToMenuPicture(benchmark::State& state) {
    Movie movie(g_work + "/library");
    for (auto _ : state) {
        Session session(movie, state.range(0) != 0);
        const Clock::time_point start = Clock::now();
        session.helper->start();
        Clock::time_point loaded, shown;
        if (!session.showNext(loaded, shown)) {
            fail(state, "no menu picture");
            return;
        }
        if (!session.helper->isMenuShowing()) {
            fail(state, "the first segment is no menu");
            return;
        }
        state.SetIterationTime(ms(shown - start) / 1000);
        state.counters["load_ms"] = ms(loaded - start);
    }
}
BENCHMARK(BM_PlayToMenuPicture)->Arg(0)->Arg(1)->Apply(addStatistics);

// The bytes a player reads before the first picture, fetched over HTTP in
// one range request as GStreamer reads the published stream (from its
// start, on one connection): from start() to the end of the MP4 header
// (header_ms; the remuxer's header is CMP4Parameters::HEADER_SIZE bytes)
// and to the first 64 KiB of media after it (the time).
void BM_PlayToHeaderBytes(benchmark::State& state) {
    Movie movie(g_work + "/library");
    const std::streamsize wanted = std::streamsize{CMP4Parameters::HEADER_SIZE} + 65536;
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        Session session(movie);
        const Clock::time_point start = Clock::now();
        session.helper->start();
        Clock::time_point loaded, header;
        if (!session.delegate.waitForLoaded(1, loaded)) {
            fail(state, "no segment");
            return;
        }
        const Poco::URI url(session.helper->getPlayURL());
        Poco::Net::HTTPClientSession http(url.getHost(), url.getPort());
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, url.getPathEtc(),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("Range", "bytes=0-" + std::to_string(wanted - 1));
        http.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = http.receiveResponse(response);
        std::streamsize got = 0;
        while (got < wanted && body.read(buffer.data(), static_cast<std::streamsize>(buffer.size())).gcount() > 0) {
            const std::streamsize before = got;
            got += body.gcount();
            if (before < std::streamsize{CMP4Parameters::HEADER_SIZE} && got >= std::streamsize{CMP4Parameters::HEADER_SIZE}) {
                header = Clock::now();
            }
        }
        const Clock::time_point end = Clock::now();
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT || got != wanted) {
            fail(state, "a short answer");
            return;
        }
        state.SetIterationTime(ms(end - start) / 1000);
        state.counters["load_ms"] = ms(loaded - start);
        state.counters["header_ms"] = ms(header - start);
    }
}
BENCHMARK(BM_PlayToHeaderBytes)->Apply(addStatistics);

void BM_ButtonToTitlePicture(benchmark::State& state) {
    Movie movie(g_work + "/library");
    for (auto _ : state) {
        Session session(movie, state.range(0) != 0);
        session.helper->start();
        Clock::time_point loaded, shown;
        if (!session.showNext(loaded, shown)) {
            fail(state, "no menu picture");
            return;
        }
        const Clock::time_point start = Clock::now();
        if (!session.activate(TITLE_BUTTON)) {
            fail(state, "the button is not there");
            return;
        }
        if (!session.showNext(loaded, shown) || session.helper->isMenuShowing()) {
            fail(state, "no title picture");
            return;
        }
        state.SetIterationTime(ms(shown - start) / 1000);
        state.counters["load_ms"] = ms(loaded - start);
    }
}
BENCHMARK(BM_ButtonToTitlePicture)->Arg(0)->Arg(1)->Apply(addStatistics);

void BM_SeekInTitleToPicture(benchmark::State& state) {
    Movie movie(g_work + "/library");
    Session session(movie);
    session.helper->start();
    Clock::time_point loaded, shown;
    if (!session.showNext(loaded, shown)) {
        fail(state, "no menu picture");
        return;
    }
    if (!session.activate(TITLE_BUTTON)) {
        fail(state, "the button is not there");
        return;
    }
    if (!session.showNext(loaded, shown)) {
        fail(state, "no title picture");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const int target = SEEK_TARGETS_MS[n++ % 2];
        const Clock::time_point start = Clock::now();
        if (!session.player.seek(target)) {
            fail(state, "the seek was refused");
            return;
        }
        session.helper->notifySeek(target);
        if (!session.player.waitForPicture(shown)) {
            fail(state, "no picture after the seek");
            return;
        }
        state.SetIterationTime(ms(shown - start) / 1000);
    }
}
BENCHMARK(BM_SeekInTitleToPicture)->Apply(addStatistics);

// --- the peers ---

// The twin's pack files copied by ffmpeg into MP4 files of their own (in
// main): GStreamer alone, without the helper, the remuxer and the server.
std::string twinMP4(int which) { return g_work + (which == 0 ? "/menu.mp4" : "/title.mp4"); }

// The argument: 0 the menu's pack file, 1 the title set's.
void BM_PeerMP4FileToPicture(benchmark::State& state) {
    const std::string uri = "file://" + twinMP4(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Player player;
        const Clock::time_point start = Clock::now();
        player.play(uri);
        Clock::time_point shown;
        if (!player.waitForPicture(shown)) {
            fail(state, "no picture");
            return;
        }
        state.SetIterationTime(ms(shown - start) / 1000);
    }
}
BENCHMARK(BM_PeerMP4FileToPicture)->Arg(0)->Arg(1)->Apply(addStatistics);

void BM_PeerMP4FileSeekToPicture(benchmark::State& state) {
    Player player;
    player.play("file://" + twinMP4(1));
    Clock::time_point shown;
    if (!player.waitForPicture(shown)) {
        fail(state, "no picture");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const int target = SEEK_TARGETS_MS[n++ % 2];
        const Clock::time_point start = Clock::now();
        if (!player.seek(target) || !player.waitForPicture(shown)) {
            fail(state, "no picture after the seek");
            return;
        }
        state.SetIterationTime(ms(shown - start) / 1000);
    }
}
BENCHMARK(BM_PeerMP4FileSeekToPicture)->Apply(addStatistics);

// ffmpeg's whole run, its start-up included, to the first decoded frame of
// the disc's MPEG-2 pack file: argument 0 the menu's from its start, 1 the
// title set's from its start, 2 the title set's after an accurate seek to
// 3.6 s (input seeking: the frames before the place are decoded and
// dropped).
void BM_PeerFfmpegFirstFrame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string command = std::string("ffmpeg -nostdin -v error ") + (which == 2 ? "-ss 3.6 " : "") +
                                "-f mpeg -i " + g_corpus + "/" + DISC + "/VIDEO_TS/" +
                                (which == 0 ? "VIDEO_TS.VOB" : "VTS_01_1.VOB") + " -map 0:v -frames:v 1 -f null -";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        run(command);
        state.SetIterationTime(ms(Clock::now() - start) / 1000);
    }
}
BENCHMARK(BM_PeerFfmpegFirstFrame)->Arg(0)->Arg(1)->Arg(2)->Apply(addStatistics);

// One Play of the menu and one of an MP4 file, untimed: GStreamer's
// plugins, the decoders and the engine's code are loaded before the first
// timed run.
void warmUp() {
    Movie movie(g_work + "/warm-up");
    Session session(movie);
    session.helper->start();
    Clock::time_point loaded, shown;
    Player peer;
    peer.play("file://" + twinMP4(1));
    if (!session.showNext(loaded, shown) || !peer.waitForPicture(shown)) {
        std::fprintf(stderr, "the warm-up run shows no picture\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QERA_BENCH_NETNS") == nullptr) {
        std::vector<char*> args;
        std::string netns = std::string(QERA_SOURCE_DIR) + "/tests/support/netns-run";
        args.push_back(&netns[0]);
        for (int i = 0; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        args.push_back(nullptr);
        setenv("QERA_BENCH_NETNS", "1", 1);
        execv(args[0], args.data());
        std::perror("netns-run");
        return 1;
    }
    gst_init(&argc, &argv);
    char templ[] = "/tmp/qera-dvdnav-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        return 1;
    }
    const std::string base = templ;
    g_work = base;
    const char* corpus = std::getenv("QERA_DISC_CORPUS");
    const char* h264 = std::getenv("QERA_H264_CORPUS");
    if (corpus != nullptr && h264 != nullptr) {
        g_corpus = corpus;
        g_h264 = h264;
    } else {
        g_corpus = base + "/corpus";
        g_h264 = base + "/h264";
        run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-disc-corpus " + g_corpus);
        run(std::string("/usr/bin/python3 ") + QERA_SOURCE_DIR + "/tests/support/make-h264-corpus " + g_corpus +
            " " + g_h264);
    }
    // Into the page cache before the first run.
    run("cat " + g_h264 + "/" + DISC + ".velldvd " + g_corpus + "/" + DISC + "/VIDEO_TS/*.VOB >/dev/null");
    const std::string twin = g_h264 + "/" + DISC + "/VIDEO_TS/";
    run("ffmpeg -nostdin -v error -y -f mpeg -i " + twin + "VIDEO_TS.VOB -map 0:v -map 0:a -c copy -f mp4 " +
        twinMP4(0));
    run("ffmpeg -nostdin -v error -y -f mpeg -i " + twin + "VTS_01_1.VOB -map 0:v -map 0:a -c copy -f mp4 " +
        twinMP4(1));
    warmUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run("rm -rf " + base);
    return 0;
}
