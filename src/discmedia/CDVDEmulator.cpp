#include "discmedia/CDVDEmulator.h"

#include "discmedia/NavigationInfo.h"

#include <cstring>

namespace {

const int GPRM_COUNT = 16;
const int GENERAL_REGISTER_COUNT = 24; // the GPRMs and the reserved ones
const int SPRM_COUNT = 24;

} // namespace

CDVDEmulator::CDVDEmulator() {
    std::memset(titleSets, 0, sizeof(titleSets));
    ResetState();
}

CDVDEmulator::~CDVDEmulator() {
    delete navigationInfo;
    for (CVTSI*& set : titleSets) {
        delete set;
        set = nullptr;
    }
}

void CDVDEmulator::ResetState() {
    std::memset(&state, 0, sizeof(state));
    state.cell = 1;
    state.sprm[1] = 15;
    state.sprm[2] = 62;
    for (int n = 3; n <= 8; ++n) {
        state.sprm[n] = 1;
    }
    state.sprm[12] = 0xFFFF;
    state.sprm[13] = 15;
    state.sprm[16] = 0xFFFF;
    state.sprm[17] = 15;
    state.sprm[18] = 0xFFFF;
    state.sprm[19] = 15;
    state.sprm[20] = 47;
}

uint16_t CDVDEmulator::GetRegisterValue(int n) const {
    if (n >= 0 && n < GENERAL_REGISTER_COUNT) {
        return n < GPRM_COUNT ? state.gprm[n] : state.reservedRegisters[n - GPRM_COUNT];
    }
    if (n >= SPRM_BASE && n < SPRM_BASE + SPRM_COUNT) {
        return state.sprm[n - SPRM_BASE];
    }
    return 0;
}

void CDVDEmulator::SetRegisterValue(int n, uint16_t value) {
    if (n >= 0 && n < GENERAL_REGISTER_COUNT) {
        (n < GPRM_COUNT ? state.gprm[n] : state.reservedRegisters[n - GPRM_COUNT]) = value;
    } else if (n >= SPRM_BASE && n < SPRM_BASE + SPRM_COUNT) {
        state.sprm[n - SPRM_BASE] = value;
    }
}

int CDVDEmulator::InitMenuDescriptionLanguage(int v) {
    state.sprm[0] = static_cast<uint16_t>(v);
    return -1;
}

int CDVDEmulator::InitPlayerAudioMixingMode(int v) {
    state.sprm[11] = static_cast<uint16_t>(v);
    return -1;
}

int CDVDEmulator::InitParentalCountryCode(int v) {
    state.sprm[12] = static_cast<uint16_t>(v);
    return -1;
}

int CDVDEmulator::InitParentalLevel(int v) {
    state.sprm[13] = static_cast<uint16_t>(v);
    return -1;
}

int CDVDEmulator::InitVideoConfig(int v) {
    state.sprm[14] = static_cast<uint16_t>(v);
    return -1;
}

int CDVDEmulator::InitAudioConfig(int v) {
    state.sprm[15] = static_cast<uint16_t>(v);
    return -1;
}

int CDVDEmulator::InitAudioLanguage(int code, int ext) {
    state.sprm[16] = static_cast<uint16_t>(code);
    if (ext >= 0) {
        state.sprm[17] = static_cast<uint16_t>(ext);
    }
    return -1;
}

int CDVDEmulator::InitSubPicLanguage(int code, int ext) {
    state.sprm[18] = static_cast<uint16_t>(code);
    if (ext >= 0) {
        state.sprm[19] = static_cast<uint16_t>(ext);
    }
    return -1;
}

int CDVDEmulator::InitRegionCode(int v) {
    state.sprm[20] = static_cast<uint16_t>(v);
    return -1;
}

CVTSI* CDVDEmulator::GetTitleSet(int n) const {
    if (n < 1 || n >= TITLE_SET_SLOTS) {
        return nullptr;
    }
    return titleSets[n];
}

CPGCI* CDVDEmulator::GetPGC(int domain, int menuFlag, int vts, int pgcn) const {
    // Only the first language unit of a menu table is used.
    const auto firstUnitPgc = [pgcn](const CVTSM_PGCI_UTI* table) -> CPGCI* {
        if (table == nullptr || table->unitCount < 1 || table->pgcit[0] == nullptr) {
            return nullptr;
        }
        return table->pgcit[0]->GetPgc(pgcn);
    };
    if (domain == DOMAIN_FIRST_PLAY) {
        return vmg.firstPlayPgc;
    }
    if (domain == DOMAIN_VMGM) {
        return firstUnitPgc(vmg.vmgmPgciUt);
    }
    const CVTSI* set = GetTitleSet(vts);
    if (set == nullptr) {
        return nullptr;
    }
    if (menuFlag == 0) {
        return set->vtsPgcit == nullptr ? nullptr : set->vtsPgcit->GetPgc(pgcn);
    }
    return firstUnitPgc(set->vtsmPgciUt);
}

CPGCI* CDVDEmulator::GetCurrentPGC() {
    currentPgc = GetPGC(state.domain, state.menuFlag, state.vts, state.pgcn);
    return currentPgc;
}

int CDVDEmulator::GetProgramStartCell(const CPGCI* pgc, int p) {
    if (pgc == nullptr || pgc->GetNumberOfPrograms() == 0 || p < 1) {
        return 1;
    }
    if (p > pgc->GetNumberOfPrograms()) {
        return pgc->GetNumberOfCells() + 1;
    }
    return pgc->programMap[p - 1];
}

int CDVDEmulator::GetProgramOfCell(const CPGCI* pgc, int c) {
    // A cell belongs to the program it follows the start of: with programs
    // starting at cells 1, 3 and 5, cell 4 is in program 2.
    int program = 1;
    if (pgc == nullptr) {
        return program;
    }
    for (int p = 1; p <= pgc->GetNumberOfPrograms(); ++p) {
        if (pgc->programMap[p - 1] <= c) {
            program = p;
        }
    }
    return program;
}
