// The navigation helper whose segments are published on the playback
// server: each prepared segment gets a parameter set of its own under a
// new request id, whose play URL ("/play.velldvd") the media back end
// plays; the old set is withdrawn first. The remux mutex serialises the
// steps that use the emulator and the remuxer with the server's reads of
// the published stream, one 16 KiB chunk at a time.
//
// Around each swap the server is stopped (its connections aborted and
// waited for) before the remux mutex is taken, because a connection may
// be waiting for that mutex, and started again once the new set is
// published. A request of an old set therefore never reads the new
// segment: its URL answers 404, and one still running when the server
// gave up waiting for it reads nothing more once the set is withdrawn.
//
// The owner attaches the server before start and detaches it
// (setPlaybackServer(nullptr)) before deleting the helper; the destructor
// detaches a server still attached.
#pragma once

#include "playback/RemuxNavHelper.h"

#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>

#include <memory>
#include <string>

namespace YEX {

class PlaybackHTTPServer;
class PlaybackHTTPServerParams;

class RemuxNavHelperHTTP : public RemuxNavHelper {
public:
    // The path below a set's base URL that the back end plays.
    static const std::string PLAY_PATH; // "/play.velldvd"

    // Segments from the title remuxer. Throws as RemuxNavHelper does.
    explicit RemuxNavHelperHTTP(ContentItem* item);
    RemuxNavHelperHTTP(ContentItem* item, std::unique_ptr<NavSegmentSource> source);
    ~RemuxNavHelperHTTP() override;

    // Detaches the server set before (stopping it when it runs and
    // withdrawing the current set), then attaches server (null for none):
    // when a segment is prepared already the server is started and the
    // set published on it; before the first load nothing starts. Setting
    // the server attached already changes nothing.
    void setPlaybackServer(PlaybackHTTPServer* server);
    PlaybackHTTPServer* playbackServer() const;

    // The play URL of the current segment's set; "" until the first
    // segment is prepared. Any thread.
    std::string getPlayURL() const override;
    // Held by every read of the published stream (and by the steps that
    // use the remuxer): who reads the current segment's stream beside the
    // server takes it, after mutex().
    Poco::Mutex& remuxMutex() { return m_remuxMutex; }

protected:
    void releaseContent() override;
    void init(ContentItem* item) override;
    bool prepareContent() override;

private:
    class ClosableStream;

    // Starts the server and publishes the current set; needs a server.
    void prepareServer();
    // Stops the server when it runs and withdraws the current set; with
    // drop the set is closed (it reads nothing more) and let go.
    void stopServer(bool drop);

    // Guards the play URL, the current set and the server pointer, which
    // the back end reads while a load swaps them.
    mutable Poco::FastMutex m_guard;
    std::string m_playURL;
    Poco::SharedPtr<PlaybackHTTPServerParams> m_params;
    // The current set's preset stream: it reads the segment until closed.
    std::shared_ptr<ClosableStream> m_published;
    PlaybackHTTPServer* m_playbackServer = nullptr;
};

} // namespace YEX
