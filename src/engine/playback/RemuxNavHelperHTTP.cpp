#include "playback/RemuxNavHelperHTTP.h"

#include "playback/NavSegment.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"
#include "playback/RemuxNavSegmentSource.h"
#include "playback/RemuxStream.h"

#include "net/NetworkCancel.h"

#include <Poco/Bugcheck.h>

#include <memory>

#include <streambuf>

namespace YEX {

const std::string RemuxNavHelperHTTP::PLAY_PATH = "/play.velldvd";

// What a published set reads: the segment's stream until the set is
// withdrawn, then nothing. A request that outlived the server's bounded
// wait for its connections keeps the set alive by its counted reference;
// once closed, its next seek fails and its answer ends, so it never reads
// a segment that is gone or another one. Closed under the remux mutex,
// which every read holds.
//
// A read of a package still downloading waits for the download while it
// holds the remux mutex, for ever when the download's server has gone:
// each read runs under a network cancel that interrupt() gives (without
// the mutex), so that the server's stop and the close never wait for the
// network. Reads after an interrupt run under a fresh cancel.
class RemuxNavHelperHTTP::ClosableStream : public std::istream {
public:
    explicit ClosableStream(std::istream& segment) : std::istream(nullptr), m_buf(segment.rdbuf()) { init(&m_buf); }
    void close() { m_buf.close(); }
    void interrupt() { m_buf.interrupt(); }

private:
    class Buf : public std::streambuf {
    public:
        explicit Buf(std::streambuf* target) : m_target(target), m_cancel(std::make_shared<NetworkCancel>()) {}
        void close() { m_target = nullptr; }
        void interrupt() {
            std::shared_ptr<NetworkCancel> given;
            {
                Poco::ScopedLock<Poco::FastMutex> guard(m_cancelGuard);
                given = m_cancel;
                m_cancel = std::make_shared<NetworkCancel>();
            }
            given->cancel();
        }

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode mode) override {
            return interruptible([&] { return m_target->pubseekoff(off, dir, mode); }, pos_type(off_type(-1)));
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
            return interruptible([&] { return m_target->pubseekpos(pos, mode); }, pos_type(off_type(-1)));
        }
        int_type underflow() override {
            return interruptible([&] { return m_target->sgetc(); }, traits_type::eof());
        }
        int_type uflow() override { return interruptible([&] { return m_target->sbumpc(); }, traits_type::eof()); }
        std::streamsize xsgetn(char* s, std::streamsize n) override {
            return interruptible([&] { return m_target->sgetn(s, n); }, std::streamsize(0));
        }
        std::streamsize showmanyc() override { return m_target != nullptr ? m_target->in_avail() : -1; }

    private:
        template <typename Read, typename Result> Result interruptible(Read read, Result closed) {
            if (m_target == nullptr) {
                return closed;
            }
            std::shared_ptr<NetworkCancel> cancel;
            {
                Poco::ScopedLock<Poco::FastMutex> guard(m_cancelGuard);
                cancel = m_cancel;
            }
            NetworkCancel::Scope scope(*cancel);
            return read();
        }

        std::streambuf* m_target;
        Poco::FastMutex m_cancelGuard;
        std::shared_ptr<NetworkCancel> m_cancel;
    };

    Buf m_buf;
};

namespace {

// A segment's parameter set: it keeps its preset stream alive as long as
// any request holds the set.
class SegmentParams : public PlaybackHTTPServerParams {
public:
    SegmentParams(ContentItem* item, const std::shared_ptr<std::istream>& stream)
        : PlaybackHTTPServerParams(item, CIDAT_DEFAULT), m_stream(stream) {
        setPresetStream(m_stream.get());
    }

private:
    std::shared_ptr<std::istream> m_stream;
};

} // namespace

RemuxNavHelperHTTP::RemuxNavHelperHTTP(ContentItem* item)
    : RemuxNavHelperHTTP(item, std::unique_ptr<NavSegmentSource>(new RemuxNavSegmentSource)) {}

RemuxNavHelperHTTP::RemuxNavHelperHTTP(ContentItem* item, std::unique_ptr<NavSegmentSource> source)
    : RemuxNavHelper(item, std::move(source)) {
    RemuxStream::install();
}

RemuxNavHelperHTTP::~RemuxNavHelperHTTP() {
    // No load may reach the overrides from here on, and no server may keep
    // a set that points into this helper.
    endLoads();
    Poco::ScopedLock<Poco::Mutex> lock(mutex());
    stopServer(true);
    m_playbackServer = nullptr;
}

void RemuxNavHelperHTTP::init(ContentItem* item) { RemuxNavHelper::init(item); }

void RemuxNavHelperHTTP::setPlaybackServer(PlaybackHTTPServer* server) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex());
    if (server == m_playbackServer) {
        return;
    }
    stopServer(false);
    {
        Poco::ScopedLock<Poco::FastMutex> guard(m_guard);
        m_playbackServer = server;
    }
    if (server != nullptr && !m_params.isNull()) {
        prepareServer();
    }
}

PlaybackHTTPServer* RemuxNavHelperHTTP::playbackServer() const {
    Poco::ScopedLock<Poco::FastMutex> guard(m_guard);
    return m_playbackServer;
}

std::string RemuxNavHelperHTTP::getPlayURL() const {
    Poco::ScopedLock<Poco::FastMutex> guard(m_guard);
    return m_playURL;
}

void RemuxNavHelperHTTP::prepareServer() {
    poco_assert_msg(m_playbackServer != nullptr, "_playbackServer != NULL");
    m_playbackServer->start();
    m_playbackServer->addParams(m_params);
}

void RemuxNavHelperHTTP::stopServer(bool drop) {
    if (m_published) {
        // A connection that waits for the package's data holds the remux
        // mutex and keeps the server's stop waiting: its read fails now.
        m_published->interrupt();
    }
    if (m_playbackServer != nullptr) {
        // Aborts every connection and waits for them, without the remux
        // mutex: a connection may be waiting for it.
        m_playbackServer->stop();
        if (!m_params.isNull()) {
            m_playbackServer->removeParams(m_params);
        }
    }
    if (drop) {
        Poco::ScopedLock<Poco::Mutex> remux(m_remuxMutex);
        if (m_published) {
            m_published->close();
        }
        Poco::ScopedLock<Poco::FastMutex> guard(m_guard);
        m_params = nullptr;
        m_published.reset();
    }
}

bool RemuxNavHelperHTTP::prepareContent() {
    stopServer(true);
    Poco::ScopedLock<Poco::Mutex> remux(m_remuxMutex);
    if (!RemuxNavHelper::prepareContent()) {
        return false;
    }
    NavSegment* prepared = segment();
    std::shared_ptr<ClosableStream> published(new ClosableStream(*prepared->stream()));
    // A new request id: no request of an earlier segment finds this set.
    // With the preset stream and its size set, the set needs no file
    // information.
    Poco::SharedPtr<PlaybackHTTPServerParams> params(new SegmentParams(m_item, published));
    params->setStreamMutex(&m_remuxMutex);
    params->setDataSize(prepared->dataSize());
    {
        Poco::ScopedLock<Poco::FastMutex> guard(m_guard);
        m_params = params;
        m_published = published;
        m_playURL = params->getPlayURL();
    }
    if (m_playbackServer != nullptr) {
        prepareServer();
    }
    return true;
}

void RemuxNavHelperHTTP::releaseContent() {
    stopServer(true);
    RemuxNavHelper::releaseContent();
}

} // namespace YEX
