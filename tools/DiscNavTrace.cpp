// Plays the navigation of a DVD-structured movie package with a script of
// actions and prints the observable state after each one, in the notation
// of the reference trace that tests/discmedia/tools/dvdnav-trace.c prints
// from libdvdnav:
//
//   disc-nav-trace PACKAGE ACTION...
//
// Actions: "play" (the piece shown ends; after a timed still cell the
// next cell plays on, as the reference counts it), "press:N" (activate button N),
// "menu:N" (menu call), "title:N" (play title N), "part:N" (part N of the
// current title, as a JumpVTS_PTT command goes there), "next" and "prev"
// (chapter search from the start of the current cell), "select:N" (move
// the highlight to button N, as a remote's arrow keys do, without
// activating it), "png:FILE" (write the menu shown as a PNG: its
// subpicture with the selected button highlighted; the trace line names
// the button).
#include "MenuPicture.h"

#include "discmedia/CDVDEmulator.h"
#include "discmedia/CZIPFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

const char* const FOLDER = "AV_TS";
const int NO_AUDIO = 15;
const int NO_SUBPICTURE = 62;
// The trace: the emulator's own announcements on standard output are dropped.
std::FILE* g_trace = nullptr;

// The part of title VTS_TTN that the current program lies in: the last PTT
// of the current PGC starting at or before it.
int CurrentPart(CDVDEmulator& e) {
    const CVTSI* set = e.GetTitleSet(e.state.vts);
    if (set == nullptr || set->vtsPttSrpt == nullptr || e.state.vtsTtn < 1 ||
        e.state.vtsTtn > set->vtsPttSrpt->titleCount) {
        return 0;
    }
    const int t = e.state.vtsTtn - 1;
    int part = 0;
    for (int k = 0; k < set->vtsPttSrpt->pttCount[t]; ++k) {
        const _PTT& ptt = set->vtsPttSrpt->ptt[t][k];
        if (ptt.pgcn == e.state.pgcn && ptt.pgn <= e.state.pgn) {
            part = k + 1;
        }
    }
    return part;
}

void PrintState(CDVDEmulator& e, const char* action, int result) {
    if (result < 0) {
        std::fprintf(g_trace, "%s: end\n", action);
        return;
    }
    const _DVD_NAV_STATE& s = e.state;
    const bool title = s.domain == CDVDEmulator::DOMAIN_TITLE && s.menuFlag == 0;
    std::fprintf(g_trace, "%s: domain %d", action, s.domain);
    if (s.domain == CDVDEmulator::DOMAIN_TITLE || s.domain == CDVDEmulator::DOMAIN_VTSM) {
        std::fprintf(g_trace, " vts %d", s.vts);
    } else {
        std::fprintf(g_trace, " vts -");
    }
    if (title) {
        std::fprintf(g_trace, " title %d part %d", s.ttn, CurrentPart(e));
    } else {
        std::fprintf(g_trace, " title - part -");
    }
    if (s.domain == CDVDEmulator::DOMAIN_VMGM) {
        std::fprintf(g_trace, " pgc -");
    } else {
        std::fprintf(g_trace, " pgc %d", s.pgcn);
    }
    std::fprintf(g_trace, " program %d cell %d", s.pgn, s.cell);
    if (title) {
        const int audio = s.sprm[1];
        const int spu = s.sprm[2] & 0x3F;
        const int shownSpu = spu == NO_SUBPICTURE ? -1 : ((s.sprm[2] & 0x40) != 0 ? spu : static_cast<int8_t>(spu | 0x80));
        std::fprintf(g_trace, " audio %d spu %d", audio == NO_AUDIO ? -1 : audio, shownSpu);
    } else {
        std::fprintf(g_trace, " audio - spu -");
    }
    const int buttons = result;
    std::fprintf(g_trace, " selected %d buttons %d", e.GetCurrentButton(), buttons);
    for (int k = 0; k < buttons && k < DVDButtons::MAX_BUTTON_RECORDS; ++k) {
        const _DVDLOGBTN& b = e.buttons[k];
        std::fprintf(g_trace, " [%d %d %d %d]", b.xStart, b.yStart, b.xEnd, b.yEnd);
    }
    std::fprintf(g_trace, "\n");
}

// Whether the state after a timed still continues the piece last reported:
// the same PGC at the still cell's next cell.
bool GoesOnAfterTheStill(const _DVD_NAV_STATE& shown, const _DVD_NAV_STATE& now) {
    return now.domain == shown.domain && now.menuFlag == shown.menuFlag && now.vts == shown.vts &&
           now.pgcn == shown.pgcn && now.cell == shown.cell + 1;
}

// What the remuxer asks when it builds the piece: the streams are chosen then.
void SelectPiece(CDVDEmulator& e) {
    _CellIdentifier cells[CPGCI::MAX_CELLS];
    int vts = 0, count = 0, audio = 0, subpicture = 0, still = 0;
    bool wide = false, streams = false;
    e.SelectVideoToPlay(&vts, cells, &count, &wide, &streams, &audio, &subpicture, &still);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: disc-nav-trace PACKAGE ACTION...\n");
        return 2;
    }
    CZIPFile zip;
    CDVDEmulator emulator;
    if (!zip.OpenFile(argv[1]) || !emulator.SetDVDFilesFromZip(&zip)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    // The emulator announces the menu buttons it found on standard output;
    // the trace goes to a stream of its own.
    g_trace = fdopen(dup(1), "w");
    if (g_trace == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    emulator.ResetState();
    int result = emulator.PlayDVD(FOLDER, -1);
    SelectPiece(emulator);
    PrintState(emulator, "start", result);
    _DVD_NAV_STATE shown = emulator.state;
    for (int i = 2; i < argc && result >= 0; ++i) {
        const char* action = argv[i];
        int n = 0;
        if (std::strcmp(action, "play") == 0) {
            // After a timed still cell the playback goes on with the next
            // cell of the same PGC: the reference trace counts that as the
            // piece it reported, so play on.
            for (int cells = 0; cells <= CPGCI::MAX_CELLS; ++cells) {
                const uint8_t still = emulator.cellStillTime;
                result = emulator.PlayDVD(FOLDER, 0);
                if (result < 0 || still == 0 || still == CDVDEmulator::ENDLESS_STILL ||
                    !GoesOnAfterTheStill(shown, emulator.state)) {
                    break;
                }
                SelectPiece(emulator);
                shown = emulator.state;
            }
        } else if (std::sscanf(action, "press:%d", &n) == 1) {
            result = emulator.PlayDVD(FOLDER, n);
        } else if (std::sscanf(action, "menu:%d", &n) == 1) {
            // The player's position is where the shown piece starts.
            emulator.SetCurrentPlaybackTime(emulator.GetPlayBackPositionInTime());
            if (!emulator.MenuCall(n)) {
                std::fprintf(g_trace, "%s: refused\n", action);
                continue;
            }
            result = emulator.PlayDVD(FOLDER, -1);
        } else if (std::sscanf(action, "title:%d", &n) == 1) {
            emulator.Title_Play(n);
            result = emulator.PlayDVD(FOLDER, 0);
        } else if (std::sscanf(action, "part:%d", &n) == 1) {
            const unsigned char jump[8] = {0x30, 0x05, static_cast<unsigned char>((n >> 8) & 0x03),
                                           static_cast<unsigned char>(n), 0x00,
                                           static_cast<unsigned char>(emulator.state.vtsTtn & 0x7F), 0x00, 0x00};
            emulator.EvaluateJumpVTS_PTT(jump);
            result = emulator.PlayDVD(FOLDER, 0);
        } else if (std::strncmp(action, "png:", 4) == 0) {
            int button = 0;
            std::string error;
            if (!WriteMenuPicture(emulator, &zip, FOLDER, result, action + 4, &button, &error)) {
                std::fprintf(g_trace, "%s: refused: %s\n", action, error.c_str());
            } else {
                std::fprintf(g_trace, "%s: button %d\n", action, button);
            }
            continue;
        } else if (std::sscanf(action, "select:%d", &n) == 1) {
            if (n < 1 || n > result || n > DVDButtons::MAX_BUTTON_RECORDS) {
                std::fprintf(g_trace, "%s: refused\n", action);
                continue;
            }
            emulator.state.sprm[8] = static_cast<uint16_t>(n * 1024);
        } else if (std::strcmp(action, "next") == 0 || std::strcmp(action, "prev") == 0) {
            emulator.SetCurrentPlaybackTime(emulator.GetPlayBackPositionInTime());
            const int position =
                std::strcmp(action, "next") == 0 ? emulator.NextPG_Search() : emulator.PrevPG_Search();
            if (position < 0) {
                std::fprintf(g_trace, "%s: refused\n", action);
                continue;
            }
        } else {
            std::fprintf(stderr, "unknown action %s\n", action);
            return 2;
        }
        SelectPiece(emulator);
        PrintState(emulator, action, result);
        shown = emulator.state;
    }
    return 0;
}
