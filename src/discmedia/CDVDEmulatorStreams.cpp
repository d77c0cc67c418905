// What the current piece plays: its cells with the angle choice, its audio
// and subpicture streams, and the picture attributes of its domain.
#include "discmedia/ByteOrder.h"
#include "discmedia/CDVDEmulator.h"

#include <cstring>

namespace {

const int VMG_MENU_VIDEO_ATTR = 0x100;
const int AUDIO_ATTR_SIZE = 8;
const int SUBP_ATTR_SIZE = 6;
const int MAX_AUDIO_STREAMS = 8;
const int MAX_SUBP_STREAMS = 32;
const int NO_AUDIO = 15;
const int NO_SUBPICTURE = 62;

int LanguageOf(const unsigned char* attribute) { return ReadLE16(attribute + 2); }

} // namespace

bool CDVDEmulator::InTitle() const { return state.domain == DOMAIN_TITLE && state.menuFlag == 0; }

const unsigned char* CDVDEmulator::VideoAttribute(int vts, bool menu) const {
    if (vts == 0) {
        return vmg.mat == nullptr ? nullptr : vmg.mat + VMG_MENU_VIDEO_ATTR;
    }
    const CVTSI* set = GetTitleSet(vts);
    if (set == nullptr || set->mat == nullptr) {
        return nullptr;
    }
    return set->mat + (menu ? CVTSI::MENU_VIDEO_ATTR : CVTSI::TITLE_VIDEO_ATTR);
}

const unsigned char* CDVDEmulator::StreamAttributes(bool audio, int* count) const {
    *count = 0;
    const unsigned char* mat = nullptr;
    if (state.vts == 0) {
        mat = vmg.mat;
    } else if (const CVTSI* set = GetTitleSet(state.vts)) {
        mat = set->mat;
    }
    if (mat == nullptr) {
        return nullptr;
    }
    const bool title = InTitle() && state.vts != 0;
    const int countAt = audio ? (title ? CVTSI::TITLE_AUDIO_COUNT : CVTSI::MENU_AUDIO_COUNT)
                              : (title ? CVTSI::TITLE_SUBP_COUNT : CVTSI::MENU_SUBP_COUNT);
    const int limit = audio ? MAX_AUDIO_STREAMS : MAX_SUBP_STREAMS;
    *count = mat[countAt] > limit ? limit : mat[countAt];
    return mat + countAt + 1;
}

int CDVDEmulator::GetAudioCount() {
    int count = 0;
    StreamAttributes(true, &count);
    return count;
}

int CDVDEmulator::GetSubpictureCount() {
    int count = 0;
    StreamAttributes(false, &count);
    return count;
}

bool CDVDEmulator::GetAudioInformation(int i, int* language, int* extension) {
    int count = 0;
    const unsigned char* attributes = StreamAttributes(true, &count);
    if (attributes == nullptr || i < 0 || i >= count) {
        return false;
    }
    const unsigned char* attribute = attributes + (InTitle() ? i * AUDIO_ATTR_SIZE : 0);
    *language = LanguageOf(attribute);
    *extension = attribute[5];
    return *language != 0;
}

bool CDVDEmulator::GetSubpictureInformation(int i, int* language, int* extension) {
    int count = 0;
    const unsigned char* attributes = StreamAttributes(false, &count);
    if (attributes == nullptr || i < 0 || i >= count) {
        return false;
    }
    const unsigned char* attribute = attributes + (InTitle() ? i * SUBP_ATTR_SIZE : 0);
    *language = LanguageOf(attribute);
    *extension = attribute[5];
    return true;
}

int CDVDEmulator::GetSelectedAudio() { return InTitle() ? state.sprm[1] : 0; }

void CDVDEmulator::SetSelectedAudio(int i) {
    if (InTitle()) {
        state.sprm[1] = static_cast<uint16_t>(i);
    }
    std::memcpy(m_resume + RESUME_STATE + offsetof(_DVD_NAV_STATE, sprm) + 2, &state.sprm[1], 2);
}

bool CDVDEmulator::GetSelectedSubpicture(int* stream) {
    *stream = state.sprm[2] & 0x3F;
    return (state.sprm[2] & 0x40) != 0;
}

void CDVDEmulator::SetSelectedSubpicture(bool show, int stream) {
    state.sprm[2] = static_cast<uint16_t>((state.sprm[2] & ~0x7F) + (show ? 0x40 : 0) + (stream & 0x3F));
    std::memcpy(m_resume + RESUME_STATE + offsetof(_DVD_NAV_STATE, sprm) + 4, &state.sprm[2], 2);
}

int CDVDEmulator::ChooseStream(bool audio) {
    CPGCI* pgc = GetCurrentPGC();
    int count = 0;
    const unsigned char* attributes = StreamAttributes(audio, &count);
    if (!InTitle() || pgc == nullptr || attributes == nullptr) {
        return -1;
    }
    const int size = audio ? AUDIO_ATTR_SIZE : SUBP_ATTR_SIZE;
    const int control = audio ? CPGCI::PGC_AUDIO_CONTROL : CPGCI::PGC_SUBP_CONTROL;
    const int entry = audio ? 2 : 4;
    const int limit = audio ? MAX_AUDIO_STREAMS : MAX_SUBP_STREAMS;
    auto available = [&](int i) { return i >= 0 && i < limit && (pgc->header[control + entry * i] & 0x80) != 0; };
    const int current = audio ? state.sprm[1] : (state.sprm[2] & 0x3F);
    if (current <= count && available(current)) {
        return current;
    }
    const int language = audio ? state.sprm[16] : state.sprm[18];
    const int extension = audio ? state.sprm[17] : state.sprm[19];
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 0; i < count; ++i) {
            const unsigned char* attribute = attributes + i * size;
            const bool sameLanguage = LanguageOf(attribute) == language;
            const bool sameExtension = attribute[5] == extension;
            const bool wanted = pass == 0 ? sameLanguage && sameExtension
                                          : (pass == 1 ? sameLanguage : (pass == 2 ? sameExtension : true));
            if (wanted && available(i)) {
                return i;
            }
        }
    }
    return audio ? NO_AUDIO : NO_SUBPICTURE;
}

int CDVDEmulator::SelectAudio() {
    const int chosen = ChooseStream(true);
    if (chosen < 0) {
        return 0;
    }
    state.sprm[1] = static_cast<uint16_t>(chosen);
    return chosen;
}

int CDVDEmulator::SelectSubpicture() {
    const int chosen = ChooseStream(false);
    if (chosen < 0) {
        return 0;
    }
    state.sprm[2] = static_cast<uint16_t>(chosen == NO_SUBPICTURE ? NO_SUBPICTURE : (state.sprm[2] & 0x40) + chosen);
    return chosen;
}

int CDVDEmulator::GetStreamNumberForSubpicture(int i) {
    CPGCI* pgc = GetCurrentPGC();
    if (pgc == nullptr || i < 0 || i >= MAX_SUBP_STREAMS) {
        return 0;
    }
    const unsigned char* entry = pgc->header + CPGCI::PGC_SUBP_CONTROL + 4 * i;
    return (entry[0] & 0x80) != 0 ? (entry[1] & 0x1F) : 0;
}

bool CDVDEmulator::IsPAL() {
    const unsigned char* video = VideoAttribute(state.vts, !InTitle());
    return video != nullptr && ((video[0] >> 4) & 3) != 0;
}

void CDVDEmulator::GetPalette(unsigned char* out) {
    CPGCI* pgc = GetCurrentPGC();
    for (int i = 0; i < 16; ++i) {
        const unsigned char* entry = pgc == nullptr ? nullptr : pgc->header + CPGCI::PGC_PALETTE + 4 * i;
        out[4 * i] = entry == nullptr ? 0 : entry[1];
        out[4 * i + 1] = entry == nullptr ? 0 : entry[2];
        out[4 * i + 2] = entry == nullptr ? 0 : entry[3];
        out[4 * i + 3] = 0;
    }
}

int CDVDEmulator::GetAspectRatio(int vts, int menu) {
    const unsigned char* video = VideoAttribute(vts, menu != 0);
    const int aspect = video == nullptr ? 0 : (video[0] >> 2) & 3;
    return aspect == 3 ? 1 : aspect;
}

void CDVDEmulator::GetResolution(int vts, bool menu, int& width, int& height) {
    const unsigned char* video = VideoAttribute(vts, menu);
    const bool pal = video != nullptr && ((video[0] >> 4) & 3) != 0;
    const int code = video == nullptr ? 0 : (video[1] >> 2) & 3;
    static const int widths[4] = {720, 704, 352, 352};
    width = widths[code];
    height = code == 3 ? (pal ? 288 : 240) : (pal ? 576 : 480);
}

void CDVDEmulator::GetCurrentResolution(int& width, int& height) { GetResolution(state.vts, !InTitle(), width, height); }

int CDVDEmulator::SelectVideoToPlay(int* vts, _CellIdentifier* cells, int* count, bool* wide, bool* streams, int* audio,
                                    int* subpicture, int* still) {
    CPGCI* pgc = GetCurrentPGC();
    const bool title = InTitle();
    *vts = state.vts;
    const unsigned char* video = VideoAttribute(state.vts, !title);
    *wide = video != nullptr && ((video[0] >> 2) & 3) != 0;
    *streams = title;
    *audio = title ? SelectAudio() : 0;
    *subpicture = title ? SelectSubpicture() : 0;
    *still = cellStillTime;
    const int cellCount = pgc == nullptr ? 0 : pgc->GetNumberOfCells();
    int first = 1;
    int last = cellCount;
    if (title) {
        if (cellStillTime == ENDLESS_STILL) {
            first = last = state.cell;
        }
    } else {
        first = state.cell;
        last = cellStillTime != 0 ? state.cell : GetLastCellToPlayBack(pgc, state.cell);
    }
    if (last > cellCount) {
        last = cellCount;
    }
    // A command may have named a cell before the first one.
    if (first < 1) {
        first = 1;
    }
    int counter = 0;
    int blockFirst = 0;
    for (int c = first; c <= last; ++c) {
        const unsigned char category = pgc->cellPlayback[c - 1].category[0];
        const int mode = category >> 6;
        counter = mode == 1 ? 1 : (mode >= 2 ? counter + 1 : 0);
        blockFirst = mode == 1 ? c : blockFirst;
        const int type = (category >> 4) & 3;
        if (type != 0 && counter != state.sprm[3]) {
            continue;
        }
        _CellIdentifier& cell = cells[*count];
        cell.vobId = static_cast<int32_t>(VobIdOf(pgc->cellPosition[c - 1].vob_id));
        cell.cellId = pgc->cellPosition[c - 1].cell_nr;
        // A program starts at the first cell of an angle block, whichever
        // angle plays.
        cell.chapterStart = pgc->IsProgramStart(type != 0 && blockFirst != 0 ? blockFirst : c);
        ++*count;
    }
    return 0;
}
