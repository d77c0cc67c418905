// What the DVD navigation helper asks of one prepared menu or title
// segment, and of the source that prepares them: the title remuxer fills
// these in. The helper holds one segment at a time, under its own lock; a
// segment expects one call at a time.
#pragma once

#include <Poco/Types.h>

#include <istream>
#include <memory>

class CDVDEmulator;
class CSubpictureDecoder;
class CZIPFile;

namespace YEX {

class NavSegment {
public:
    virtual ~NavSegment() = default;

    // The segment's length in milliseconds.
    virtual int duration() const = 0;
    // Where the segment starts on the emulator's time line of its PGC, in
    // milliseconds (a segment may begin at a later program).
    virtual int start() const = 0;
    // What a published parameter set serves: the seekable stream of the
    // segment (owned by the segment) and its length in bytes.
    virtual std::istream* stream() = 0;
    virtual Poco::UInt32 dataSize() const = 0;
    // The picture is 16:9.
    virtual bool isWidescreen() const = 0;
    // A new decoder (owned by the caller) for the first subpicture unit at
    // or after time (ms, on the segment's own time line) of the segment's
    // subpicture stream number stream (the emulator's numbering of the
    // multiplexed streams); null when there is none.
    virtual CSubpictureDecoder* subpictureAfterTime(int stream, int time) = 0;
};

class NavSegmentSource {
public:
    virtual ~NavSegmentSource() = default;

    // The segment of what the emulator has just advanced to (its current
    // title set, cells, streams and still time), read from container;
    // null when it cannot be prepared.
    virtual std::unique_ptr<NavSegment> prepare(CZIPFile& container, CDVDEmulator& emulator) = 0;
};

} // namespace YEX
