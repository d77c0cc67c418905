// The navigation helper's segments made by the title remuxer: for what the
// emulator has advanced to, a remuxer prepared from the emulator's
// selection (its title set, cells, aspect, palette and still time) over the
// helper's open package, the header cache over it and the remux stream
// that the playback server publishes.
#pragma once

#include "playback/NavSegment.h"

#include <memory>

class CVellToMP4;

namespace YEX {

class RemuxStream;
class RemuxStreamCache;

class RemuxNavSegment : public NavSegment {
public:
    // Takes the prepared remuxer over; start is the segment's place on its
    // PGC's time line in ms.
    RemuxNavSegment(std::unique_ptr<CVellToMP4> remuxer, int start);
    // Deletes the remuxer, the cache and the stream, in that order.
    ~RemuxNavSegment() override;

    int duration() const override;
    int start() const override { return m_start; }
    std::istream* stream() override;
    Poco::UInt32 dataSize() const override;
    bool isWidescreen() const override;
    CSubpictureDecoder* subpictureAfterTime(int stream, int time) override;

    CVellToMP4& remuxer() const { return *m_remuxer; }

private:
    std::unique_ptr<CVellToMP4> m_remuxer;
    std::unique_ptr<RemuxStreamCache> m_cache;
    std::unique_ptr<RemuxStream> m_stream;
    int m_start;
};

class RemuxNavSegmentSource : public NavSegmentSource {
public:
    // Null when the package cannot be read by the remuxer or the selection
    // cannot be remuxed.
    std::unique_ptr<NavSegment> prepare(CZIPFile& container, CDVDEmulator& emulator) override;
};

} // namespace YEX
