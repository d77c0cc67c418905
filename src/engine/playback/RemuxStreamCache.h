// The front of a remuxed title's virtual MP4 held in memory, and the
// zero-filled payload of its padding box answered without the remuxer:
// the player reads the file's header again and again, and producing it
// serialises the whole box tree.
#pragma once

#include <Poco/Types.h>

#include <memory>

class CVellToMP4;

namespace YEX {

class RemuxStreamCache {
public:
    // Below this "moov" length nothing is cached: such a header is cheap
    // to produce again.
    static const Poco::UInt32 MIN_CACHED_LENGTH = 32768;

    // Asks the remuxer (prepared, not owned) for its header sizes; caches
    // as many bytes from the start of the file as the "moov" box is long
    // when that is at least MIN_CACHED_LENGTH. A remuxer that fails to
    // read them leaves the cache empty.
    explicit RemuxStreamCache(CVellToMP4* remuxer);
    // The same with another least "moov" length worth caching.
    RemuxStreamCache(CVellToMP4* remuxer, Poco::UInt32 minCachedLength);
    ~RemuxStreamCache();
    RemuxStreamCache(const RemuxStreamCache&) = delete;
    RemuxStreamCache& operator=(const RemuxStreamCache&) = delete;

    // Fills buffer with the length bytes at position when the cache holds
    // them (the read ends before the cached length) or they lie strictly
    // inside the padding payload (zeros); returns false, with nothing
    // written, when the remuxer has to read them.
    bool read(char* buffer, Poco::UInt32 position, Poco::UInt32 length) const;

    Poco::UInt32 cachedLength() const { return m_cachedLength; }
    // The first payload byte of the "free" box and the payload's length.
    Poco::Int32 paddingStart() const { return m_paddingStart; }
    Poco::Int32 paddingLength() const { return m_paddingLength; }

private:
    CVellToMP4* m_remuxer;
    Poco::UInt32 m_cachedLength = 0;
    std::unique_ptr<unsigned char[]> m_cached;
    Poco::Int32 m_paddingStart = 0;
    Poco::Int32 m_paddingLength = 0;
};

} // namespace YEX
