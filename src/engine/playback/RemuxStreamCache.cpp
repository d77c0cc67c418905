#include "playback/RemuxStreamCache.h"

#include "discmedia/CVellToMP4.h"

#include <cstring>

namespace YEX {

const Poco::UInt32 RemuxStreamCache::MIN_CACHED_LENGTH;

namespace {
// The size and type words in front of a box's payload.
const int BOX_HEAD = 8;
} // namespace

RemuxStreamCache::RemuxStreamCache(CVellToMP4* remuxer) : RemuxStreamCache(remuxer, MIN_CACHED_LENGTH) {}

RemuxStreamCache::RemuxStreamCache(CVellToMP4* remuxer, Poco::UInt32 minCachedLength) : m_remuxer(remuxer) {
    int beforeMoov = 0;
    int moov = 0;
    int endOfMoov = 0;
    int free = 0;
    m_remuxer->GetHeaderSizes(beforeMoov, moov, endOfMoov, free);
    m_paddingStart = endOfMoov + BOX_HEAD;
    // A box too short to hold a payload has no padding to answer.
    m_paddingLength = free > BOX_HEAD ? free - BOX_HEAD : 0;
    if (moov < 0 || static_cast<Poco::UInt32>(moov) < minCachedLength) {
        return;
    }
    const Poco::UInt32 length = static_cast<Poco::UInt32>(moov);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
    Poco::UInt32 done = 0;
    while (done < length) {
        const int n = m_remuxer->Read(bytes.get() + done, done, static_cast<int>(length - done));
        if (n <= 0) {
            // The header could not be produced: every read goes to the
            // remuxer, which reports its failure there.
            return;
        }
        done += static_cast<Poco::UInt32>(n);
    }
    m_cached = std::move(bytes);
    m_cachedLength = length;
}

RemuxStreamCache::~RemuxStreamCache() = default;

bool RemuxStreamCache::read(char* buffer, Poco::UInt32 position, Poco::UInt32 length) const {
    const Poco::UInt64 end = static_cast<Poco::UInt64>(position) + length;
    if (end < m_cachedLength) {
        std::memcpy(buffer, m_cached.get() + position, length);
        return true;
    }
    // A read that begins at the first payload byte goes to the remuxer.
    if (m_paddingLength != 0 && static_cast<Poco::Int64>(position) > m_paddingStart &&
        static_cast<Poco::Int64>(end) < static_cast<Poco::Int64>(m_paddingStart) + m_paddingLength) {
        std::memset(buffer, 0, length);
        return true;
    }
    return false;
}

} // namespace YEX
