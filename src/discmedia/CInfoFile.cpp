#include "discmedia/CInfoFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Block positions are 32-bit: the joined pack data must stay below 4 GiB.
const int64_t PACK_DATA_LIMIT = int64_t(1) << 32;

const char* TrackName(int type) {
    switch (type) {
    case TrackVideo:
        return "video";
    case TrackAudio:
        return "audio";
    default:
        return "subpicture";
    }
}

} // namespace

CInfoFile::CInfoFile()
    : m_movie(new CMP4Parameters), m_cache(new BlockCache[CACHED_TYPES * CMP4Parameters::STREAMS]),
      m_subpicture(new unsigned char[SUBPICTURE_BUFFER]), m_span(new unsigned char[SPAN_SIZE]) {}

CInfoFile::~CInfoFile() { CloseFile(); }

void CInfoFile::Refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_error, sizeof(m_error), format, args);
    va_end(args);
    m_refused = true;
}

void CInfoFile::ClearFailure() {
    // A refused movie keeps its reason: every read fails with it.
    if (!m_refused) {
        m_error[0] = 0;
    }
}

void CInfoFile::Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_error, sizeof(m_error), format, args);
    va_end(args);
}

void CInfoFile::CloseFile() {
    while (m_records != nullptr) {
        CCellInformation* next = m_records->next;
        delete m_records;
        m_records = next;
    }
    m_index.reset();
    m_packs.reset();
    m_movie->Clear();
    for (int i = 0; i < CACHED_TYPES * CMP4Parameters::STREAMS; ++i) {
        m_cache[i].block = -1;
    }
    m_spanStart = -1;
    m_spanLength = 0;
    m_refused = false;
    m_error[0] = 0;
}

bool CInfoFile::OpenFile(CZIPFile* container, char* indexPath, int preferredAudio, int value) {
    CloseFile();
    m_value = value;
    m_index.reset(new CVirtualFileSystem(container));
    m_packs.reset(new CVirtualFileSystem(container));
    const bool haveIndex = container != nullptr && indexPath != nullptr && m_index->OpenFile(indexPath);
    bool havePacks = false;
    if (indexPath != nullptr) {
        const size_t n = std::strlen(indexPath);
        if (n >= 3) {
            std::memcpy(indexPath + n - 3, "xvo", 3);
        }
        havePacks = container != nullptr && m_packs->OpenFile(indexPath);
    }
    if (m_packs->FileLength() >= PACK_DATA_LIMIT) {
        Refuse("the pack data %s hold %lld bytes: 4 GiB or more cannot be addressed", indexPath,
               static_cast<long long>(m_packs->FileLength()));
        return false;
    }

    int audioMask = 0;
    int count = 0;
    // A domain needs both: without its pack data the index's cells could
    // not be served, so that the domain gives the empty movie it gives
    // without its index (a package holds neither for a domain it lacks).
    while (haveIndex && havePacks && m_index->CurrentFilePosition() < m_index->FileLength()) {
        const int64_t start = m_index->CurrentFilePosition();
        CCellInformation* record = new CCellInformation(m_index.get(), 0, &audioMask);
        record->next = m_records;
        m_records = record;
        ++count;
        // A refused record leaves the index at its end: the records after
        // it cannot be found, so the index is refused whole.
        if (!record->IsValid() || m_index->CurrentFilePosition() <= start) {
            Refuse("the cell index is damaged: record %d at byte %lld does not hold what it claims", count,
                   static_cast<long long>(start));
            break;
        }
    }
    m_tree.reset(new CMP4File(audioMask, preferredAudio));
    return !m_refused;
}

void CInfoFile::SetAudioInformation(const _AudioLanguage* languages) {
    m_languages = languages;
    m_movie->audioLanguages = languages;
}

void CInfoFile::SetStillTime(int seconds) {
    m_movie->stillTime = static_cast<uint32_t>(seconds >= ENDLESS_STILL ? LONGEST_STILL : std::max(seconds, 0));
}

void CInfoFile::SetSubpicInfo(bool isPAL, const unsigned char* palette) {
    m_isPAL = isPAL;
    if (palette != nullptr) {
        std::memcpy(m_palette, palette, sizeof(m_palette));
    }
}

bool CInfoFile::AddCell(int vobId, int cellId, bool chapterStart) {
    if (m_refused || m_tree == nullptr) {
        return false;
    }
    CCellInformation* record = m_records;
    while (record != nullptr && (!record->IsValid() || record->GetVobId() != static_cast<uint32_t>(vobId) ||
                                 record->GetCellId() != static_cast<uint32_t>(cellId))) {
        record = record->next;
    }
    if (record == nullptr) {
        return false;
    }
    CMP4Parameters* m = m_movie.get();
    bool captureAudio[CMP4Parameters::AUDIO_STREAMS];
    for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
        captureAudio[j] = m->audioSampleRate[j] == 0;
    }
    if (!record->AddCell(m, m->videoWidth == 0, captureAudio, chapterStart)) {
        Refuse("cell %d of VOB %d %s", cellId, vobId, record->GetRefusal());
        return false;
    }
    m_tree->SetParameters(m);
    return true;
}

bool CInfoFile::CheckBlocks() {
    const CMP4Parameters& m = *m_movie;
    const int64_t packData = m_packs == nullptr ? 0 : m_packs->FileLength();
    for (int type = 0; type < CACHED_TYPES; ++type) {
        for (int s = 0; s < CMP4Parameters::STREAMS; ++s) {
            uint64_t total = 0;
            for (const _BlockPosition& b : m.blocks[type][s]) {
                const uint32_t inPack = b.position % PACK_SIZE;
                if (b.length < 0 || inPack + static_cast<uint32_t>(b.length) > PACK_SIZE) {
                    Refuse("the cell index is damaged: a %s block of %d bytes at %u leaves its pack", TrackName(type),
                           b.length, b.position);
                    return false;
                }
                if (b.length > 0 && static_cast<int64_t>(b.position) + b.length > packData) {
                    Refuse("the cell index is damaged: a %s block at %u lies beyond the %lld bytes of pack data",
                           TrackName(type), b.position, static_cast<long long>(packData));
                    return false;
                }
                total += static_cast<uint32_t>(b.length);
            }
            // The regions are as long as the index says; their bytes must
            // all come from blocks, or the samples would read as zeros.
            const uint64_t expected = type == TrackVideo   ? (s == 0 ? m.videoBytes : 0)
                                      : type == TrackAudio ? (s < CMP4Parameters::AUDIO_STREAMS ? m.audioBytes[s] : 0)
                                                           : total;
            if (total < expected) {
                Refuse("the cell index is damaged: the %s blocks of stream %d hold %llu of its %llu bytes",
                       TrackName(type), s, static_cast<unsigned long long>(total),
                       static_cast<unsigned long long>(expected));
                return false;
            }
        }
    }
    return true;
}

bool CInfoFile::Finalize(bool is169) {
    if (m_refused || m_tree == nullptr) {
        return false;
    }
    CMP4Parameters* m = m_movie.get();
    m->aspectX = is169 ? 16 : 4;
    m->aspectY = is169 ? 9 : 3;

    for (int type = 0; type < CACHED_TYPES; ++type) {
        for (int s = 0; s < CMP4Parameters::STREAMS; ++s) {
            std::vector<uint32_t>& index = m->blockIndex[type][s];
            index.clear();
            uint32_t sum = 0;
            const std::vector<_BlockPosition>& blocks = m->blocks[type][s];
            for (size_t b = 0; b < blocks.size(); ++b) {
                if (b % 32 == 0) {
                    index.push_back(sum);
                }
                sum += static_cast<uint32_t>(std::max<int16_t>(blocks[b].length, 0));
            }
        }
    }

    // Every subpicture unit begins at a block boundary of its stream.
    for (int k = 0; k < CMP4Parameters::SUBPICTURE_STREAMS; ++k) {
        const std::vector<_BlockPosition>& blocks = m->blocks[TrackSubpicture][k];
        std::vector<uint32_t>& offsets = m->chunkOffsets[TrackSubpicture][k];
        const std::vector<uint32_t>& sizes = m->sampleSizes[TrackSubpicture][k];
        size_t cursor = 0;
        uint32_t running = 0;
        for (size_t u = 0; u < offsets.size(); ++u) {
            offsets[u] = running;
            const uint32_t size = u < sizes.size() ? sizes[u] : 0;
            uint32_t taken = 0;
            while (size > 0 && taken < size && cursor < blocks.size()) {
                taken += static_cast<uint32_t>(std::max<int16_t>(blocks[cursor++].length, 0));
            }
            running += taken;
        }
    }

    m->stillDuration = m->stillTime > 0 ? m->stillTime * CMP4Parameters::TIME_SCALE : 0;
    if (!m->compositionOffsets.empty()) {
        for (uint32_t& delay : m->audioDelay) {
            delay += m->compositionOffsets.front().value + 5000;
        }
    }
    m_tree->SetParameters(m);
    if (!m_tree->HeaderFits()) {
        Refuse("the title's MP4 boxes need more than the %u bytes of its header", m->headerSize);
        return false;
    }
    return CheckBlocks();
}

uint32_t CInfoFile::FileLen() const { return m_movie->fileLength; }

void CInfoFile::GetHeaderSizes(int& ftypAndUuid, int& moov, int& endOfMoov, int& free) {
    if (m_tree == nullptr) {
        ftypAndUuid = moov = endOfMoov = free = 0;
        return;
    }
    m_tree->GetHeaderSizes(ftypAndUuid, moov, endOfMoov, free);
}
