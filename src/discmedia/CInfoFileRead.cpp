// Reading the virtual MP4: the header through the box tree's window, the
// streams' regions from their blocks, gaps as zeros, the chapter samples
// from memory; and the subpicture unit due at a time.
#include "discmedia/CInfoFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

int CInfoFile::Read(unsigned char* buffer, unsigned position, unsigned length) {
    if (m_refused) {
        return -1;
    }
    ClearFailure();
    const CMP4Parameters& m = *m_movie;
    if (buffer == nullptr || m_tree == nullptr || position >= m.fileLength) {
        return 0;
    }
    // The count placed is an int: a request beyond 2 GiB gets what it holds.
    uint32_t remaining = std::min<uint32_t>(std::min<uint32_t>(length, INT32_MAX), m.fileLength - position);
    uint32_t pos = position;
    unsigned char* out = buffer;
    int placed = 0;
    auto advance = [&](uint32_t n) {
        out += n;
        pos += n;
        remaining -= n;
        placed += static_cast<int>(n);
    };

    if (remaining > 0 && pos < m.headerSize) {
        const uint32_t n = std::min(remaining, m.headerSize - pos);
        int skip = static_cast<int>(pos);
        int capacity = static_cast<int>(n);
        unsigned char* window = out;
        const int stored = m_tree->WriteAtomToBuffer(&window, &skip, &capacity);
        // The boxes fill the header exactly (checked when finalising); what
        // a window might not reach is padding.
        if (stored < static_cast<int>(n)) {
            std::memset(out + std::max(stored, 0), 0, n - static_cast<uint32_t>(std::max(stored, 0)));
        }
        advance(n);
    }

    // The streams' regions in file order, each followed by its gap up to
    // the next region's start.
    for (int r = 0; r <= CMP4Parameters::AUDIO_STREAMS && remaining > 0; ++r) {
        const bool video = r == 0;
        const int stream = video ? 0 : r - 1;
        const uint32_t start = video ? m.videoStart : m.audioStart[stream];
        const uint32_t bytes = video ? m.videoBytes : m.audioBytes[stream];
        const uint32_t next = r < CMP4Parameters::AUDIO_STREAMS ? m.audioStart[r] : m.chapterStart;
        if (pos >= next) {
            continue;
        }
        if (pos < start + bytes) {
            const uint32_t offset = pos - start;
            const uint32_t wanted = std::min(remaining, start + bytes - pos);
            const int got = ReadFromFile(out, offset, static_cast<int>(wanted), video ? TrackVideo : TrackAudio, stream);
            if (got < 0) {
                return -1;
            }
            if (static_cast<uint32_t>(got) < wanted) {
                Fail("the %s data of stream %d end at %u of their %u bytes", video ? "video" : "audio", stream,
                     offset + static_cast<uint32_t>(got), bytes);
                return -1;
            }
            if (video) {
                AdaptNALHeaders(out, offset, wanted);
            }
            advance(wanted);
        }
        if (remaining > 0 && pos < next) {
            const uint32_t zeros = std::min(remaining, next - pos);
            std::memset(out, 0, zeros);
            advance(zeros);
        }
    }

    if (remaining > 0 && pos < m.fileLength) {
        const uint32_t n = std::min(remaining, m.fileLength - pos);
        std::memcpy(out, m.chapterText + (pos - m.chapterStart), n);
        advance(n);
    }
    return placed;
}

int CInfoFile::ReadFromFile(unsigned char* buffer, uint32_t offset, int length, int type, int stream) {
    if (length <= 0 || type < 0 || type >= CACHED_TYPES || stream < 0 || stream >= CMP4Parameters::STREAMS ||
        m_packs == nullptr) {
        return 0;
    }
    const std::vector<_BlockPosition>& blocks = m_movie->blocks[type][stream];
    const std::vector<uint32_t>& index = m_movie->blockIndex[type][stream];
    // The last index entry at or before the offset starts the walk: at most
    // 32 blocks from the one that holds it.
    size_t entry = static_cast<size_t>(std::upper_bound(index.begin(), index.end(), offset) - index.begin());
    entry = entry > 0 ? entry - 1 : 0;
    size_t block = entry * 32;
    uint32_t blockStart = entry < index.size() ? index[entry] : 0;
    if (index.empty()) {
        block = 0;
    }
    while (block < blocks.size() && blockStart + static_cast<uint32_t>(std::max<int>(blocks[block].length, 0)) <= offset) {
        blockStart += static_cast<uint32_t>(std::max<int>(blocks[block].length, 0));
        ++block;
    }
    if (block >= blocks.size()) {
        return 0;
    }
    BlockCache& cache = m_cache[type * CMP4Parameters::STREAMS + stream];
    // A span serves one walk only: each read looks at the pack data afresh,
    // so that data cut short since the last read fail as they would have.
    m_spanStart = -1;
    m_spanLength = 0;
    uint32_t inBlock = offset - blockStart;
    int copied = 0;
    while (copied < length && block < blocks.size()) {
        const _BlockPosition& b = blocks[block];
        const int blockLength = std::max<int>(b.length, 0);
        if (cache.block != static_cast<int64_t>(block)) {
            const uint32_t inPack = b.position % PACK_SIZE;
            const unsigned char* pack =
                PackBytes(static_cast<int64_t>(b.position - inPack), static_cast<int>(inPack) + blockLength);
            if (pack == nullptr) {
                cache.block = -1;
                Fail("the pack data end inside the block at %u of %s stream %d", b.position,
                     type == TrackVideo ? "video" : type == TrackAudio ? "audio" : "subpicture", stream);
                return -1;
            }
            std::memcpy(cache.bytes, pack + inPack, static_cast<size_t>(std::min(blockLength, PACK_SIZE - static_cast<int>(inPack))));
            cache.block = static_cast<int64_t>(block);
        }
        const int n = std::min(length - copied, std::min(blockLength, PACK_SIZE) - static_cast<int>(inBlock));
        std::memcpy(buffer + copied, cache.bytes + inBlock, static_cast<size_t>(n));
        copied += n;
        inBlock = 0;
        ++block;
    }
    return copied;
}

const unsigned char* CInfoFile::PackBytes(int64_t packStart, int needed) {
    if (m_spanStart < 0 || packStart < m_spanStart || packStart + needed > m_spanStart + m_spanLength) {
        // A miss just past the span continues a walk through the stream and
        // reads a whole span; any other is a seek, whose first byte should
        // cost one pack only.
        const int64_t spanEnd = m_spanStart + m_spanLength;
        const bool walking = m_spanStart >= 0 && packStart >= spanEnd && packStart < spanEnd + SPAN_SIZE;
        m_packs->Seek(packStart);
        m_spanLength = std::max(m_packs->ReadBytes(m_span.get(), walking ? SPAN_SIZE : PACK_SIZE), 0);
        m_spanStart = packStart;
        if (m_spanLength < needed) {
            m_spanStart = -1;
            return nullptr;
        }
    }
    return m_span.get() + (packStart - m_spanStart);
}

void CInfoFile::AdaptNALHeaders(unsigned char* buffer, uint32_t offset, uint32_t length) const {
    const std::vector<_NALUnit>& units = m_movie->nalUnits;
    const uint64_t begin = offset;
    const uint64_t end = begin + length;
    // The first unit whose 4-byte head may reach into the request.
    auto first = std::upper_bound(units.begin(), units.end(), begin,
                                  [](uint64_t value, const _NALUnit& u) { return value < uint64_t(u.offset) + 4; });
    for (auto u = first; u != units.end() && u->offset < end; ++u) {
        const uint32_t size = u->size - 4;
        for (int k = 0; k < 4; ++k) {
            const uint64_t at = uint64_t(u->offset) + static_cast<uint64_t>(k);
            if (at >= begin && at < end) {
                buffer[at - begin] = static_cast<unsigned char>(size >> (24 - 8 * k));
            }
        }
    }
}

CSubpictureDecoder* CInfoFile::GetSubpictureAfterTime(int stream, unsigned ms) {
    ClearFailure();
    if (m_refused || stream < 0 || stream >= CMP4Parameters::SUBPICTURE_STREAMS) {
        return nullptr;
    }
    const CMP4Parameters& m = *m_movie;
    const std::vector<uint32_t>& times = m.presentationTimes[stream];
    const uint64_t t = uint64_t(ms) * 120;
    if (times.empty() || t > UINT32_MAX) {
        return nullptr;
    }
    const size_t unit =
        static_cast<size_t>(std::lower_bound(times.begin(), times.end(), static_cast<uint32_t>(t)) - times.begin());
    const std::vector<uint32_t>& sizes = m.sampleSizes[TrackSubpicture][stream];
    const std::vector<uint32_t>& offsets = m.chunkOffsets[TrackSubpicture][stream];
    if (unit >= times.size() || unit >= sizes.size() || unit >= offsets.size()) {
        return nullptr;
    }
    // A unit's size is a 16-bit field of the stream; the buffer bounds it.
    const int size = static_cast<int>(std::min<uint32_t>(sizes[unit], SUBPICTURE_BUFFER));
    const int got = ReadFromFile(m_subpicture.get(), offsets[unit], size, TrackSubpicture, stream);
    if (got < size || size == 0) {
        if (got >= 0) {
            Fail("subpicture unit %zu of stream %d has %d of its %d bytes", unit, stream, got, size);
        }
        return nullptr;
    }
    CSubpictureDecoder* decoder =
        new CSubpictureDecoder(m_subpicture.get(), size, m_isPAL, static_cast<int64_t>(times[unit]) * 250 / 3);
    decoder->SetPalette(m_palette);
    return decoder;
}
