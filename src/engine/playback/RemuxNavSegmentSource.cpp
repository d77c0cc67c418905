/*
 * Turns the emulator's current selection into a playable segment. A new remuxer opens the package
 * and takes the selection, then passes to a segment that owns it. The segment's cache and stream
 * borrow that remuxer through raw pointers, so stream reads and the queries about size, aspect and
 * duration all concern the same movie.
 */
#include "playback/RemuxNavSegmentSource.h"

#include "playback/RemuxStream.h"
#include "playback/RemuxStreamCache.h"

#include "discmedia/CDVDEmulator.h"
#include "discmedia/CMP4Parameters.h"
#include "discmedia/CVellToMP4.h"

#include <algorithm>

namespace YEX {

namespace {
// The remuxer's time unit per millisecond.
const Poco::UInt64 UNITS_PER_MS = CMP4Parameters::TIME_SCALE / 1000;
} // namespace

RemuxNavSegment::RemuxNavSegment(std::unique_ptr<CVellToMP4> remuxer, int start)
    : m_remuxer(std::move(remuxer)), m_start(start) {
    // The cache reads the header while it is being built, so the remuxer must already be prepared.
    m_cache.reset(new RemuxStreamCache(m_remuxer.get()));
    m_stream.reset(new RemuxStream(m_remuxer.get()));
    m_stream->rdbuf()->setCache(m_cache.get());
}

// For a moment the cache and stream point at a deleted remuxer; neither destructor uses it, as
// this stream's buffer does not own it.
RemuxNavSegment::~RemuxNavSegment() {
    // Nothing reads the stream any more: its owner has withdrawn it.
    m_remuxer.reset();
    m_cache.reset();
    m_stream.reset();
}

int RemuxNavSegment::duration() const {
    // As the movie header gives it: the longest track, or the still.
    const CMP4Parameters& movie = m_remuxer->GetInfoFile().GetMovie();
    Poco::UInt64 longest = std::max(movie.stillDuration, movie.duration[TrackVideo][0]);
    for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        longest = std::max<Poco::UInt64>(longest, movie.duration[TrackAudio][j]);
    }
    return static_cast<int>(longest / UNITS_PER_MS);
}

std::istream* RemuxNavSegment::stream() { return m_stream.get(); }

Poco::UInt32 RemuxNavSegment::dataSize() const { return m_remuxer->GetFileLen(); }

bool RemuxNavSegment::isWidescreen() const { return m_remuxer->Is169(); }

CSubpictureDecoder* RemuxNavSegment::subpictureAfterTime(int stream, int time) {
    if (stream < 0 || time < 0) {
        return nullptr;
    }
    // The mask wraps high stream numbers round, which equals a modulo only while
    // SUBPICTURE_STREAMS is a power of two.
    return m_remuxer->GetSubpictureAfterTime(stream & (CMP4Parameters::SUBPICTURE_STREAMS - 1),
                                             static_cast<unsigned>(time));
}

std::unique_ptr<NavSegment> RemuxNavSegmentSource::prepare(CZIPFile& container, CDVDEmulator& emulator) {
    // Held by a unique_ptr so that a failure at either step frees it.
    std::unique_ptr<CVellToMP4> remuxer(new CVellToMP4);
    // The helper's open package, borrowed: one read of its directory.
    if (!remuxer->OpenVellFile(&container) || !remuxer->PlayThisItem(&emulator, false)) {
        return nullptr;
    }
    return std::unique_ptr<NavSegment>(new RemuxNavSegment(std::move(remuxer), emulator.GetPlayBackPositionInTime()));
}

} // namespace YEX
