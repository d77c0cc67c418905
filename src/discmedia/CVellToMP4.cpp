/*
 * Turns a selection of cells in an open package into a virtual MP4 that can be read by position. A
 * package is opened or borrowed first; then either PlayThisItem takes the selection from the
 * navigation and builds the movie at once, or ConvertTitle takes it from the title tables and
 * SetParameter builds it. Both ways meet in the shared members for title set, domain, cells, audio
 * and aspect, which SetParameter hands to m_info. Reads, sizes and subpictures are then served by
 * m_info, and a failure is reported from m_error or, when that is empty, from m_info.
 */
#include "discmedia/CVellToMP4.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CVellToMP4::~CVellToMP4() { CloseContainer(); }

// Leaves the remuxer without a package. It runs before each opening, after a failed one and in the
// destructor, and it deletes only a container that was created here.
void CVellToMP4::CloseContainer() {
    // The movie's readers point into the container.
    m_info.CloseFile();
    if (!m_borrowed) {
        delete m_container;
    }
    m_container = nullptr;
    m_borrowed = false;
}

void CVellToMP4::BeginCall() {
    // Each call reports its own failure only; a refused movie keeps its
    // reason, since its reads keep failing with it.
    m_error[0] = 0;
    m_info.ClearFailure();
}

bool CVellToMP4::OpenVellFile(std::istream* stream) {
    CloseContainer();
    BeginCall();
    if (stream == nullptr) {
        std::snprintf(m_error, sizeof(m_error), "no package was given");
        return false;
    }
    m_container = new CZIPFile;
    if (!m_container->OpenFile(stream)) {
        CloseContainer();
        std::snprintf(m_error, sizeof(m_error), "the package cannot be opened");
        return false;
    }
    return true;
}

bool CVellToMP4::OpenVellFile(const char* path) {
    CloseContainer();
    BeginCall();
    if (path == nullptr) {
        std::snprintf(m_error, sizeof(m_error), "no package was given");
        return false;
    }
    // The container is stored before it is opened, so that CloseContainer can delete it when the
    // opening fails.
    m_container = new CZIPFile;
    if (!m_container->OpenFile(path)) {
        CloseContainer();
        std::snprintf(m_error, sizeof(m_error), "the package %s cannot be opened", path);
        return false;
    }
    return true;
}

// The container stays the caller's and must live until this remuxer closes it or is destroyed,
// since the movie reads from it.
bool CVellToMP4::OpenVellFile(CZIPFile* container) {
    CloseContainer();
    BeginCall();
    if (container == nullptr) {
        std::snprintf(m_error, sizeof(m_error), "no package was given");
        return false;
    }
    m_container = container;
    m_borrowed = true;
    return true;
}

bool CVellToMP4::PlayThisItem(CSelectVideo* navigation, bool useSelectedAudio) {
    BeginCall();
    if (navigation == nullptr) {
        std::snprintf(m_error, sizeof(m_error), "no navigation to select what to play");
        return false;
    }
    int audio = 0;
    int subpicture = 0;
    int still = 0;
    m_cellCount = 0;
    // The navigation appends at most one PGC's cells.
    navigation->SelectVideoToPlay(&m_titleSet, m_cells, &m_cellCount, &m_is169, &m_titleDomain, &audio, &subpicture,
                                  &still);
    // A count outside the list is treated as no cells, so that SetParameter never runs past the
    // array.
    if (m_cellCount < 0 || m_cellCount > MAX_CELLS) {
        m_cellCount = 0;
    }
    if (!useSelectedAudio) {
        audio = 0;
    }
    m_audioCount = 0;
    for (int i = 0; i < AUDIO_STREAMS; ++i) {
        int language = -1;
        int extension = -1;
        // Streams are taken up to the first one the navigation does not know, so the known ones
        // are consecutive from 0. The remaining records get -1.
        if (!navigation->GetAudioInformation(i, &language, &extension)) {
            break;
        }
        m_audio[i].language = language;
        m_audio[i].extension = extension;
        ++m_audioCount;
    }
    for (int i = m_audioCount; i < AUDIO_STREAMS; ++i) {
        m_audio[i].language = m_audio[i].extension = -1;
    }
    unsigned char palette[64] = {};
    navigation->GetPalette(palette);
    m_info.SetSubpicInfo(navigation->IsPAL(), palette);
    // The navigation supplies no title numbers, so those of an earlier ConvertTitle must not
    // remain.
    m_titleCount = m_currentTitle = UNKNOWN_TITLE;
    return SetParameter(audio, 0, still);
}

bool CVellToMP4::ConvertTitle(int title, int angle) {
    BeginCall();
    if (m_container == nullptr) {
        std::snprintf(m_error, sizeof(m_error), "no package is open");
        return false;
    }
    std::unique_ptr<CNavigation> navigation(new CNavigation(m_container));
    static_assert(CNavigation::MAX_CELLS <= MAX_CELLS, "a PGC's cells fit the remuxer's cell list");
    m_cellCount = 0;
    // Zero and negative title numbers both choose the main title.
    const bool opened = title > 0 ? navigation->OpenTitle(title, angle, &m_titleSet, m_cells, &m_cellCount, &m_is169)
                                  : navigation->OpenMainTitle(angle, &m_titleSet, m_cells, &m_cellCount, &m_is169);
    if (!opened) {
        std::snprintf(m_error, sizeof(m_error), "the package has no title %d that can be played", title);
        m_cellCount = 0;
        return false;
    }
    // The count covers unavailable streams as well, which keeps stream numbers unchanged. Such a
    // stream gets -1, for which GetAudioInformation returns false.
    m_audioCount = std::min(navigation->GetAudioStreamCount(), AUDIO_STREAMS);
    for (int i = 0; i < AUDIO_STREAMS; ++i) {
        if (i < m_audioCount && navigation->IsAudioAvailable(i)) {
            // The tables hold the letters first to last; the record keeps
            // the first in its lowest byte, so that it reads as a text.
            const unsigned code = navigation->GetAudioLanguage(i);
            // For "en" the tables give 0x656E, which is stored as 0x6E65 with the e in the lowest
            // byte.
            m_audio[i].language = static_cast<int32_t>(((code & 0xFF) << 8) | (code >> 8));
            m_audio[i].extension = navigation->GetAudioCodeExtension(i);
        } else {
            m_audio[i].language = m_audio[i].extension = -1;
        }
    }
    m_titleCount = navigation->GetTitleCount();
    m_currentTitle = navigation->GetOpenedTitle();
    m_titleDomain = true;
    return true;
}

bool CVellToMP4::SetParameter(int preferredAudio, int value, int stillTime) {
    BeginCall();
    if (m_container == nullptr) {
        std::snprintf(m_error, sizeof(m_error), "no package is open");
        return false;
    }
    // Title set 1 gives VTS_01_1 in the title domain and VTS_01_0 for its menus; title set 0 gives
    // VIDEO_TS. The remainder keeps the number to two digits.
    if (m_titleSet > 0) {
        std::snprintf(m_indexName, sizeof(m_indexName), "AV_TS\\VTS_%02d_%d.ASI", m_titleSet % 100,
                      m_titleDomain ? 1 : 0);
    } else {
        std::snprintf(m_indexName, sizeof(m_indexName), "AV_TS\\VIDEO_TS.ASI");
    }
    // OpenFile works on a copy, so that GetIndexName still reports the name as built here.
    char name[sizeof(m_indexName)];
    std::memcpy(name, m_indexName, sizeof(name));
    if (!m_info.OpenFile(m_container, name, preferredAudio, value)) {
        // m_error stays empty here and below, so GetError passes on the reason held by m_info.
        return false;
    }
    m_info.SetAudioInformation(m_audio);
    m_info.SetStillTime(stillTime);
    // Cells are added in playing order, and a refusal ends the build at once. Finalize is reached
    // only when no cell was refused.
    for (int i = 0; i < m_cellCount; ++i) {
        m_info.AddCell(m_cells[i].vobId, m_cells[i].cellId, m_cells[i].chapterStart);
        if (m_info.IsRefused()) {
            return false;
        }
    }
    return m_info.Finalize(m_is169);
}

int CVellToMP4::Read(unsigned char* buffer, unsigned position, int length) {
    BeginCall();
    // A negative length has to stop here, as the cast to unsigned would turn it into a huge one.
    if (length <= 0) {
        return 0;
    }
    return m_info.Read(buffer, position, static_cast<unsigned>(length));
}

uint32_t CVellToMP4::GetFileLen() const { return m_info.FileLen(); }

void CVellToMP4::GetHeaderSizes(int& ftypAndUuid, int& moov, int& endOfMoov, int& free) {
    m_info.GetHeaderSizes(ftypAndUuid, moov, endOfMoov, free);
}

CSubpictureDecoder* CVellToMP4::GetSubpictureAfterTime(int stream, unsigned ms) {
    BeginCall();
    return m_info.GetSubpictureAfterTime(stream, ms);
}

// An index outside the streams leaves the outputs untouched. A stream without a language fills
// them with its record but still returns false.
bool CVellToMP4::GetAudioInformation(int index, int* language, int* extension) const {
    if (index < 0 || index >= m_audioCount || language == nullptr || extension == nullptr) {
        return false;
    }
    *language = m_audio[index].language;
    *extension = m_audio[index].extension;
    return *language >= 0;
}

const char* CVellToMP4::GetError() const { return m_error[0] != 0 ? m_error : m_info.GetError(); }
