/*
 * Plays one item at a time through GStreamer's playbin and reports to the Listener on the main
 * loop. Messages and pictures arrive on GStreamer's threads, which only queue them through post();
 * an idle source then runs dispatch(), and handle() updates the state and calls the listener. Each
 * queued entry carries the generation of its item, and reset(), run by load(), cancel() and the
 * destructor, bumps it so that entries of an earlier item are discarded. The mutex covers the
 * queue, the source id and the latest picture; the other item state belongs to the main thread.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/media/MediaFramework.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace QeraPlatform {

struct MediaPlayer::Impl {
    // What the posting threads hand to the main loop, tagged with the
    // generation of the item that was current when it was posted.
    struct Posted {
        // Frame says only that a newer picture waits in sample. Stopped tells the listener of a
        // rate of 0 after load() has already cleared observedRate.
        enum Kind { Message, Frame, Stopped } kind;
        unsigned generation;
        GstMessage* message; // for Message only
    };

    Listener& listener;
    Options options;
    GstElement* playbin = nullptr;
    GstElement* videoSink = nullptr; // owned by playbin

    // Bumped on every load and cancel, on the main thread only while no
    // streaming thread runs (the pipeline is in the NULL state).
    std::atomic<unsigned> generation{0};

    mutable std::mutex mutex; // guards queue, sourceId, sample
    std::deque<Posted> queue;
    guint sourceId = 0;
    GstSample* sample = nullptr;
    std::atomic<bool> framePosted{false};

    // Main-thread state of the current item.
    bool loaded = false;
    // Set by the first ASYNC_DONE of an item. Until then position and duration read 0 and seeks
    // are refused.
    bool ready = false;
    bool failed = false;
    bool ended = false;
    // Set from a buffering report below 100 percent until one reaches 100; play() does not start
    // the pipeline meanwhile.
    bool empty = false;
    // What the user asked for, as opposed to what the pipeline does: during a refill it stays true
    // while the pipeline is paused, and so decides whether playback resumes.
    bool wantPlaying = false;
    // The rate last reported: playRate while the pipeline is in PLAYING, otherwise 0. playRate
    // keeps the chosen speed through a pause.
    double observedRate = 0.0;
    double playRate = 1.0;
    std::int64_t duration = 0;
    // Answers positionMs() when the pipeline cannot give a position, as may happen in the middle
    // of a seek.
    mutable std::int64_t lastPosition = 0;
    int width = 0;
    int height = 0;
    // Cleared by the destructor while a dispatch runs, which then stops.
    bool* alive = nullptr;

    Impl(Listener& l, Options o) : listener(l), options(std::move(o)) {}

    // Callable from any thread. One idle source serves all entries queued before it runs. It uses
    // default priority, since at idle priority other work of the main loop could hold it back.
    void post(Posted::Kind kind, unsigned gen, GstMessage* message = nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({kind, gen, message});
        if (sourceId == 0) {
            sourceId = g_idle_add_full(G_PRIORITY_DEFAULT, &Impl::dispatchThunk, this, nullptr);
        }
    }

    static GstBusSyncReply syncHandler(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Runs on the thread that posted the message, which is often a streaming thread.
        if (self->options.onPosted) {
            self->options.onPosted(GST_MESSAGE_TYPE_NAME(message));
        }
        self->post(Posted::Message, self->generation.load(), gst_message_ref(message));
        // Nothing is left on the bus itself, so no bus watch is needed; dispatch() is the one
        // consumer.
        return GST_BUS_DROP;
    }

    static GstFlowReturn newSample(GstAppSink* sink, gpointer data) {
        return static_cast<Impl*>(data)->keep(gst_app_sink_pull_sample(sink));
    }

    // The picture of a paused item (after loading and after each seek).
    static GstFlowReturn newPreroll(GstAppSink* sink, gpointer data) {
        return static_cast<Impl*>(data)->keep(gst_app_sink_pull_preroll(sink));
    }

    // Takes over the reference to the sample. A null one means that the sink has stopped or
    // reached its end.
    GstFlowReturn keep(GstSample* fresh) {
        if (fresh == nullptr) {
            return GST_FLOW_EOS;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (sample != nullptr) {
                gst_sample_unref(sample);
            }
            sample = fresh;
        }
        // At most one Frame entry is under way. If three pictures arrive before the main loop
        // runs, one entry is queued and latestFrame() then gives the third. The sample is stored
        // first, so a picture is there when the entry is handled.
        if (!framePosted.exchange(true)) {
            post(Posted::Frame, generation.load());
        }
        return GST_FLOW_OK;
    }

    static gboolean dispatchThunk(gpointer data) {
        static_cast<Impl*>(data)->dispatch();
        return G_SOURCE_REMOVE;
    }

    void dispatch() {
        std::deque<Posted> taken;
        {
            // The queue is emptied and sourceId cleared under one lock, so an entry posted from
            // now on adds a new source. Handling happens outside the lock because the listener may
            // call load() or latestFrame(), which take the same mutex.
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(queue);
            sourceId = 0;
        }
        bool stillAlive = true;
        alive = &stillAlive;
        while (!taken.empty()) {
            Posted posted = taken.front();
            taken.pop_front();
            // stillAlive is tested first: once a listener has destroyed the player, generation may
            // no longer be read. The loop then goes on only to release the remaining messages,
            // using nothing but locals.
            if (stillAlive && posted.generation == generation.load()) {
                handle(posted);
            }
            if (posted.message != nullptr) {
                gst_message_unref(posted.message);
            }
        }
        // The flag lives on this stack frame, so the pointer to it must not outlast the function.
        if (stillAlive) {
            alive = nullptr;
        }
    }

    void handle(const Posted& posted) {
        if (posted.kind == Posted::Frame) {
            // Cleared before the call, so that a picture arriving while the listener draws is
            // announced by an entry of its own.
            framePosted = false;
            listener.playerFrameReady();
            return;
        }
        if (posted.kind == Posted::Stopped) {
            listener.playerRateChanged(0.0);
            return;
        }
        GstMessage* message = posted.message;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const std::string text = error != nullptr ? error->message : "playback error";
            g_clear_error(&error);
            g_free(debug);
            fail(text);
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            // A flushing seek ends in ASYNC_DONE too; the test on ready keeps playerReady() to
            // once per item.
            if (!ready && !failed) {
                ready = true;
                readInfo();
                listener.playerReady();
            }
            break;
        case GST_MESSAGE_STATE_CHANGED:
            // The elements inside playbin report their own state changes; only those of the whole
            // pipeline count.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin)) {
                GstState previous;
                GstState current;
                GstState pending;
                gst_message_parse_state_changed(message, &previous, &current, &pending);
                setObservedRate(current == GST_STATE_PLAYING ? playRate : 0.0);
            }
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 100;
            gst_message_parse_buffering(message, &percent);
            // Only the crossings are acted on. Reports of 40, 70 and 100 while playing pause the
            // pipeline at 40, do nothing at 70 and resume at 100, with the listener told twice.
            if (percent < 100 && !empty) {
                empty = true;
                if (wantPlaying) {
                    // Held, not paused: playback goes on after the refill
                    // unless pause() comes first.
                    gst_element_set_state(playbin, GST_STATE_PAUSED);
                }
                listener.playerBufferEmptyChanged(true);
            } else if (percent >= 100 && empty) {
                empty = false;
                if (wantPlaying) {
                    gst_element_set_state(playbin, GST_STATE_PLAYING);
                }
                listener.playerBufferEmptyChanged(false);
            }
            break;
        }
        case GST_MESSAGE_EOS:
            if (!ended) {
                ended = true;
                // Held at the end, as a player that pauses there.
                wantPlaying = false;
                gst_element_set_state(playbin, GST_STATE_PAUSED);
                listener.playerEnded();
            }
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            // Before the item is ready readInfo() has yet to ask for the duration anyway.
            if (ready) {
                gint64 value = 0;
                if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &value) && value > 0) {
                    duration = value / GST_MSECOND;
                }
            }
            break;
        default:
            break;
        }
    }

    // One broken item often posts several errors; only the first is reported. Stopping the
    // pipeline waits for its streaming threads, so it must not happen on one of them, which is a
    // reason for errors to come through the queue.
    void fail(const std::string& text) {
        if (failed) {
            return;
        }
        failed = true;
        wantPlaying = false;
        gst_element_set_state(playbin, GST_STATE_NULL);
        setObservedRate(0.0);
        listener.playerFailed(text);
    }

    void setObservedRate(double rate) {
        if (rate != observedRate) {
            observedRate = rate;
            listener.playerRateChanged(rate);
        }
    }

    // Called once the item has prerolled, when the duration and the negotiated caps are normally
    // known. What cannot be found stays 0, as do both sizes for an item without video.
    void readInfo() {
        gint64 value = 0;
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &value) && value > 0) {
            duration = value / GST_MSECOND;
        }
        GstPad* pad = nullptr;
        g_signal_emit_by_name(playbin, "get-video-pad", 0, &pad);
        if (pad == nullptr) {
            return;
        }
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps) && info.par_d > 0) {
                // Corrects the width for pixels that are not square and leaves the height alone:
                // 720 by 576 with a pixel ratio of 16/15 gives 720 * 16 / 15 = 768 by 576. The
                // product is formed in 64 bits so that large ratios do not overflow.
                width = static_cast<int>(static_cast<std::int64_t>(info.width) * info.par_n / info.par_d);
                height = info.height;
            }
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }

    // Stops the pipeline and forgets the item: after this nothing posted for
    // it reaches the listener.
    void reset() {
        // The order matters: going to NULL ends the streaming threads, and whatever they post
        // until then still carries the old generation. Were the number raised first, a late
        // message of the old item would pass for one of the new.
        gst_element_set_state(playbin, GST_STATE_NULL);
        ++generation;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (sample != nullptr) {
                gst_sample_unref(sample);
                sample = nullptr;
            }
        }
        // A Frame entry of the old generation is discarded without reaching handle(), so the flag
        // must be cleared here or no later picture would be announced.
        framePosted = false;
        // observedRate is left out: load() and cancel() each zero it and report the stop in their
        // own way. The volume is kept by playbin and carries over to the next item.
        loaded = ready = failed = ended = empty = wantPlaying = false;
        playRate = 1.0;
        duration = 0;
        lastPosition = 0;
        width = height = 0;
    }
};

MediaPlayer::MediaPlayer(Listener& listener, Options options)
    : _impl(std::make_unique<Impl>(listener, std::move(options))) {
    // A warm-up still setting GStreamer up is waited for: what is left of
    // it is what this construction would do itself. One that holds the
    // pipeline's plugins goes on: this player's first item needs them.
    MediaFramework::continueWarmUp();
    MediaFramework::waitForPlayerSetUp();
    MediaFramework::initialise();
    Impl& d = *_impl;
    d.playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* appsink = gst_element_factory_make("appsink", nullptr);
    // The destructor does not run when a constructor throws, so the elements are released by hand
    // here and in the audio branch below.
    if (d.playbin == nullptr || appsink == nullptr) {
        if (d.playbin != nullptr) {
            gst_object_unref(d.playbin);
        }
        if (appsink != nullptr) {
            gst_object_unref(appsink);
        }
        throw std::runtime_error("GStreamer's playbin or appsink is not installed");
    }
    // Takes over the floating reference of the new element. The sink's own is taken by playbin
    // when it is set as "video-sink".
    gst_object_ref_sink(d.playbin);
    // latestFrame() relies on this format: one plane with three bytes to a pixel. playbin inserts
    // a conversion where the decoder gives something else.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGB");
    // One picture is kept; later ones replace it rather than queue up.
    g_object_set(appsink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Impl::newSample;
    callbacks.new_preroll = &Impl::newPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, &d, nullptr);
    g_object_set(d.playbin, "video-sink", appsink, nullptr);
    d.videoSink = appsink;
    if (!d.options.audioSink.empty()) {
        GError* error = nullptr;
        // TRUE gives the bin a ghost pad for its unlinked end, which lets playbin link to it like
        // a single sink. An empty option leaves the choice of output to playbin.
        GstElement* audio = gst_parse_bin_from_description(d.options.audioSink.c_str(), TRUE, &error);
        if (audio == nullptr) {
            const std::string text = error != nullptr ? error->message : "?";
            g_clear_error(&error);
            gst_object_unref(d.playbin);
            throw std::runtime_error("bad audio output \"" + d.options.audioSink + "\": " + text);
        }
        // The parser can return a usable bin and still set an error for a recoverable problem.
        g_clear_error(&error);
        g_object_set(d.playbin, "audio-sink", audio, nullptr);
    }
    GstBus* bus = gst_element_get_bus(d.playbin);
    gst_bus_set_sync_handler(bus, &Impl::syncHandler, &d, nullptr);
    gst_object_unref(bus);
}

MediaPlayer::~MediaPlayer() {
    Impl& d = *_impl;
    // Comes first, so that no streaming thread still uses the Impl while the rest is taken apart.
    d.reset();
    GstBus* bus = gst_element_get_bus(d.playbin);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(d.playbin);
    // Reached with a dispatch under way when a listener destroys the player from its callback.
    if (d.alive != nullptr) {
        *d.alive = false;
    }
    std::lock_guard<std::mutex> lock(d.mutex);
    // A source left behind would call dispatch() on a freed Impl.
    if (d.sourceId != 0) {
        g_source_remove(d.sourceId);
    }
    for (const Impl::Posted& posted : d.queue) {
        if (posted.message != nullptr) {
            gst_message_unref(posted.message);
        }
    }
}

void MediaPlayer::load(const std::string& uri) {
    Impl& d = *_impl;
    // Read before anything is cleared. The Stopped entry is posted after reset() so that it
    // carries the new generation; tagged with the old one it would be dropped.
    const bool wasPlaying = d.observedRate != 0.0;
    d.reset();
    d.observedRate = 0.0;
    if (wasPlaying) {
        // Told on the main loop, like every other report.
        d.post(Impl::Posted::Stopped, d.generation.load());
    }
    d.loaded = true;
    g_object_set(d.playbin, "uri", uri.c_str(), nullptr);
    // PAUSED makes playbin open the item and decode its first picture. The change normally
    // completes later, with the ASYNC_DONE that leads to playerReady().
    if (gst_element_set_state(d.playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // Mostly an ERROR message follows; this one covers the case where none does.
        GError* error = g_error_new(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, "cannot open %s", uri.c_str());
        d.post(Impl::Posted::Message, d.generation.load(), gst_message_new_error(GST_OBJECT(d.playbin), error, nullptr));
        g_error_free(error);
    }
}

void MediaPlayer::cancel() {
    Impl& d = *_impl;
    const bool wasPlaying = d.observedRate != 0.0;
    d.reset();
    d.observedRate = 0.0;
    if (wasPlaying) {
        // Told directly, inside the call, unlike in load(); the state is already cleared if the
        // listener asks for it.
        d.listener.playerRateChanged(0.0);
    }
}

bool MediaPlayer::isReady() const { return _impl->ready; }

void MediaPlayer::play() {
    Impl& d = *_impl;
    if (!d.loaded || d.failed) {
        return;
    }
    d.wantPlaying = true;
    // Lets the next end of the item be reported again.
    d.ended = false;
    // During a refill only the wish is recorded; the buffering report of 100 percent starts the
    // pipeline.
    if (!d.empty) {
        gst_element_set_state(d.playbin, GST_STATE_PLAYING);
    }
}

void MediaPlayer::pause() {
    Impl& d = *_impl;
    if (!d.loaded || d.failed) {
        return;
    }
    d.wantPlaying = false;
    gst_element_set_state(d.playbin, GST_STATE_PAUSED);
}

void MediaPlayer::setRate(double rate) {
    Impl& d = *_impl;
    // A rate of 0 or less is a pause and leaves playRate alone, so play() goes on at the earlier
    // speed.
    if (rate <= 0.0) {
        pause();
        return;
    }
    if (rate != d.playRate && d.ready) {
        gint64 position = 0;
        if (!gst_element_query_position(d.playbin, GST_FORMAT_TIME, &position)) {
            position = 0;
        }
        // GStreamer changes speed through a seek, here to the current position with the end left
        // as it was. playRate follows only if the seek was accepted, so it does not claim a speed
        // the pipeline refused.
        if (gst_element_seek(d.playbin, rate, GST_FORMAT_TIME,
                             static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                             GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
            d.playRate = rate;
        }
    }
    play();
}

double MediaPlayer::rate() const { return _impl->observedRate; }

bool MediaPlayer::bufferEmpty() const { return _impl->empty; }

void MediaPlayer::setVolume(double volume) {
    // Values outside 0 to 1 are brought to the nearer bound, so 1.4 becomes 1; playbin itself
    // would amplify above 1.
    g_object_set(_impl->playbin, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}

double MediaPlayer::volume() const {
    gdouble volume = 0.0;
    g_object_get(_impl->playbin, "volume", &volume, nullptr);
    return volume;
}

std::int64_t MediaPlayer::positionMs() const {
    Impl& d = *_impl;
    if (!d.ready) {
        return 0;
    }
    gint64 position = 0;
    if (gst_element_query_position(d.playbin, GST_FORMAT_TIME, &position) && position >= 0) {
        // GStreamer counts in nanoseconds: 12,345,678,901 becomes 12345 ms, cut and not rounded.
        d.lastPosition = position / GST_MSECOND;
    }
    return d.lastPosition;
}

std::int64_t MediaPlayer::durationMs() const { return _impl->ready ? _impl->duration : 0; }

bool MediaPlayer::seekToSecond(std::int64_t second) {
    Impl& d = *_impl;
    if (!d.ready || d.failed || second < 0) {
        return false;
    }
    // A seek also sets the speed, so playRate is passed along to keep the chosen one.
    const bool ok = gst_element_seek(d.playbin, d.playRate, GST_FORMAT_TIME,
                                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                     GST_SEEK_TYPE_SET, second * GST_SECOND, GST_SEEK_TYPE_NONE,
                                     GST_CLOCK_TIME_NONE);
    if (ok) {
        d.ended = false;
        // Until the pipeline can answer again, positionMs() gives the target: second 75 reads as
        // 75000.
        d.lastPosition = second * 1000;
    }
    return ok;
}

int MediaPlayer::presentationWidth() const { return _impl->width; }
int MediaPlayer::presentationHeight() const { return _impl->height; }

bool MediaPlayer::latestFrame(VideoFrame& frame) const {
    Impl& d = *_impl;
    GstSample* sample = nullptr;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.sample == nullptr) {
            return false;
        }
        // A reference of our own keeps this picture while it is copied outside the lock; the
        // streaming thread may replace d.sample meanwhile without being held up.
        sample = gst_sample_ref(d.sample);
    }
    bool ok = false;
    GstVideoInfo info;
    // Caps and buffer are borrowed from the sample and are not released separately.
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame mapped;
    if (caps != nullptr && buffer != nullptr && gst_video_info_from_caps(&info, caps) &&
        gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
        const int w = GST_VIDEO_FRAME_WIDTH(&mapped);
        const int h = GST_VIDEO_FRAME_HEIGHT(&mapped);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
        frame.width = w;
        frame.height = h;
        frame.rgb.resize(static_cast<std::size_t>(w) * h * 3);
        for (int row = 0; row < h; ++row) {
            // Rows are copied one by one because GStreamer may pad them: at a width of 854 a row
            // has 2562 bytes of pixels but usually a stride of 2564. The result is tightly packed,
            // with row r starting at r * w * 3.
            std::memcpy(frame.rgb.data() + static_cast<std::size_t>(row) * w * 3,
                        data + static_cast<std::size_t>(row) * stride, static_cast<std::size_t>(w) * 3);
        }
        gst_video_frame_unmap(&mapped);
        ok = true;
    }
    gst_sample_unref(sample);
    return ok;
}

int MediaPlayer::audioTrackCount() const {
    gint count = 0;
    g_object_get(_impl->playbin, "n-audio", &count, nullptr);
    return count;
}

int MediaPlayer::currentAudioTrack() const {
    gint current = -1;
    g_object_get(_impl->playbin, "current-audio", &current, nullptr);
    return current;
}

bool MediaPlayer::setCurrentAudioTrack(int index) {
    // With two tracks 0 and 1 pass; with no audio the count is 0 and every index is refused.
    if (index < 0 || index >= audioTrackCount()) {
        return false;
    }
    g_object_set(_impl->playbin, "current-audio", index, nullptr);
    return true;
}

} // namespace QeraPlatform
