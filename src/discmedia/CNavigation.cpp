/*
 * Picks the cells to play for a title from the disc's IFO tables. OpenMainIFO loads the video
 * manager, whose title table maps each title to a title set and a title number within it;
 * LoadTitleSet reads that set, LongestPgc selects one PGC in it, and OpenTitle lists its cells for
 * one angle. ChooseMainTitle compares titles by the same LongestPgc measure. OpenTitle also fills
 * the audio state behind the audio getters, so they are meaningful once it has succeeded.
 */
#include "discmedia/CNavigation.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CVideoDVDBaseClass.h"
#include "discmedia/CVirtualFileSystem.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned char BLOCK_MODE_FIRST_CELL = 1;
const unsigned char BLOCK_TYPE_NONE = 0;

} // namespace

CNavigation::CNavigation(CZIPFile* container) : m_container(container) {
    std::memset(m_audioAttributes, 0, sizeof(m_audioAttributes));
    std::memset(m_audioAvailable, 0, sizeof(m_audioAvailable));
    OpenMainIFO();
}

CNavigation::~CNavigation() {
    m_vmg.Release();
    m_unusedVtsi.Release();
}

bool CNavigation::OpenMainIFO() {
    m_titleCount = 0;
    m_openedTitle = 0;
    if (m_container == nullptr) {
        return false;
    }
    CVirtualFileSystem file(m_container);
    // A manager without a title table counts as unreadable, since title lookups go through it.
    if (!file.OpenFile("AV_TS\\VIDEO_TS.IFO") || !m_vmg.LoadFromFile(&file) || m_vmg.ttSrpt == nullptr) {
        m_vmg.Release();
        return false;
    }
    m_titleCount = m_vmg.ttSrpt->GetTitleCount();
    return true;
}

bool CNavigation::LoadTitleSet(CZIPFile* container, int n, CVTSI* vts) {
    char name[32];
    std::snprintf(name, sizeof(name), "AV_TS\\VTS_%02d_0.IFO", n);
    CVirtualFileSystem file(container);
    return file.OpenFile(name) && vts->LoadFromFile(&file);
}

int CNavigation::LongestPgc(const CVTSI& vts, int ttn, int* seconds) {
    int best = 0;
    // Starts below zero so that a PGC with a playing time of 0 can still be chosen.
    int bestSeconds = -1;
    if (vts.vtsPgcit != nullptr) {
        for (int i = 1; i <= vts.vtsPgcit->pgcCount; ++i) {
            // The low seven bits hold the title number within the set; the top bit is masked off,
            // so 0x81 and 0x01 both belong to title 1.
            if ((vts.vtsPgcit->category[i - 1][0] & 0x7F) != ttn) {
                continue;
            }
            const _PGC_PB_TM time = vts.vtsPgcit->GetPgc(i)->GetPlaybackTime();
            const int length = CVideoDVDBaseClass::Seconds(&time);
            if (length > bestSeconds) {
                best = i;
                bestSeconds = length;
            }
        }
    }
    if (seconds != nullptr) {
        *seconds = bestSeconds < 0 ? 0 : bestSeconds;
    }
    return best;
}

bool CNavigation::OpenTitle(int title, int angle, int* vts, _CellIdentifier* cells, int* count, bool* wide) {
    if (count != nullptr) {
        *count = 0;
    }
    _ATT_SRP entry;
    if (count == nullptr || cells == nullptr || title < 1 || title > m_titleCount ||
        m_vmg.ttSrpt->GetTitleInformation(title, &entry) != 0) {
        return false;
    }
    if (vts != nullptr) {
        *vts = entry.title_set_nr;
    }
    // Recorded before the title set is read, so it stays even when the open then fails.
    m_openedTitle = title;
    CVTSI set;
    if (!LoadTitleSet(m_container, entry.title_set_nr, &set)) {
        return false;
    }
    m_audioCount = set.mat[CVTSI::TITLE_AUDIO_COUNT];
    std::memset(m_audioAvailable, 0, sizeof(m_audioAvailable));
    for (int i = 0; i < m_audioCount && i < 8; ++i) {
        std::memcpy(m_audioAttributes[i], set.mat + CVTSI::TITLE_AUDIO_ATTR + 8 * i, 8);
        m_audioAvailable[i] = 1;
    }
    if (wide != nullptr) {
        *wide = ((set.mat[CVTSI::TITLE_VIDEO_ATTR] >> 2) & 3) != 0;
    }
    const int chosen = LongestPgc(set, entry.vts_ttn, nullptr);
    // A non-zero result also means vtsPgcit is not null, which the dereference below relies on.
    if (chosen == 0) {
        return false;
    }
    const CPGCI& pgc = *set.vtsPgcit->GetPgc(chosen);
    for (int i = 0; i < 8; ++i) {
        // Replaces the provisional flags from the title set: the PGC decides per stream, in the
        // top bit of its 2-byte audio control entry.
        m_audioAvailable[i] = (pgc.header[CPGCI::PGC_AUDIO_CONTROL + 2 * i] >> 7) & 1;
    }
    int counter = 0;
    int blockFirst = 0;
    for (int n = 1; n <= pgc.GetNumberOfCells(); ++n) {
        _C_PBI playback;
        _C_POSIT position;
        pgc.GetCell(n, &playback, &position);
        // The top two bits give the place in an angle block and the next two its type. With angle
        // 2, cells of 0x50, 0x90 and 0xD0 count 1, 2 and 3, and only the second is kept; a 0x00
        // cell is outside any block and is kept for every angle.
        const unsigned char mode = playback.category[0] >> 6;
        const unsigned char type = (playback.category[0] >> 4) & 3;
        if (mode == BLOCK_MODE_FIRST_CELL) {
            counter = 1;
            blockFirst = n;
        } else if (mode != 0) {
            ++counter;
        } else {
            counter = 0;
        }
        if (type != BLOCK_TYPE_NONE && counter != angle) {
            continue;
        }
        _CellIdentifier& cell = cells[*count];
        cell.vobId = static_cast<int32_t>(VobIdOf(position.vob_id));
        cell.cellId = position.cell_nr;
        // A program starts at the first cell of an angle block, whichever
        // angle plays.
        cell.chapterStart = pgc.IsProgramStart(type != BLOCK_TYPE_NONE && blockFirst != 0 ? blockFirst : n);
        ++*count;
    }
    return true;
}

int CNavigation::ChooseMainTitle() {
    int main = 1;
    int longest = -1;
    for (int t = 1; t <= m_titleCount; ++t) {
        _ATT_SRP entry;
        m_vmg.ttSrpt->GetTitleInformation(t, &entry);
        // The title set is read again for every title, as each may be
        // damaged on its own; one that cannot be read has no length.
        CVTSI set;
        if (!LoadTitleSet(m_container, entry.title_set_nr, &set)) {
            continue;
        }
        int seconds = 0;
        if (LongestPgc(set, entry.vts_ttn, &seconds) != 0 && seconds > longest) {
            longest = seconds;
            main = t;
        }
    }
    return main;
}

bool CNavigation::OpenMainTitle(int angle, int* vts, _CellIdentifier* cells, int* count, bool* wide) {
    if (count != nullptr) {
        *count = 0;
    }
    if (m_titleCount < 1) {
        return false;
    }
    const int main = ChooseMainTitle();
    // OpenTitle returns before recording the title when cells or count is null, so it is recorded
    // here as well.
    m_openedTitle = main;
    return OpenTitle(main, angle, vts, cells, count, wide);
}

unsigned CNavigation::GetAudioLanguage(int stream) const {
    if (stream < 0 || stream >= 8) {
        return 0;
    }
    // Big-endian, so the first letter is the high byte: "en" gives 0x656E.
    return ReadBE16(m_audioAttributes[stream] + 2);
}

int CNavigation::GetAudioCodeExtension(int stream) const {
    if (stream < 0 || stream >= 8) {
        return 0;
    }
    return m_audioAttributes[stream][5];
}
