// Restores an arbitrary resume record (it comes from outside: it travels
// with the account) on a corpus package and drives the navigation from it
// with arbitrary actions. A record that names nothing of the package must
// be refused; whatever is restored, no step may read or write outside the
// tables, report more buttons than the records hold or list more cells
// than a PGC has.
//
// Input: the 1404-byte record, then one byte an action.
#include "FuzzPackage.h"
#include "discmedia/CDVDEmulator.h"
#include "discmedia/CZIPFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const FOLDER = "AV_TS";

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void CheckPiece(CDVDEmulator& e, int result) {
    Check(result >= -1 && result <= DVDButtons::MAX_BUTTON_RECORDS, "a step's result");
    _CellIdentifier cells[CPGCI::MAX_CELLS];
    int vts = 0, count = 0, audio = 0, subpicture = 0, still = 0;
    bool wide = false, streams = false;
    e.SelectVideoToPlay(&vts, cells, &count, &wide, &streams, &audio, &subpicture, &still);
    Check(count >= 0 && count <= CPGCI::MAX_CELLS, "the cell count");
    unsigned char palette[64];
    e.GetPalette(palette);
    e.GetPlayBackPositionInTime();
    e.GetCurrentChapter();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < static_cast<size_t>(CDVDEmulator::RESUME_SIZE)) {
        return 0;
    }
    static CZIPFile* zip = [] {
        CZIPFile* z = new CZIPFile;
        const std::string package = FuzzPackage::buildTreeFile("disc-corpus/menu-commands.velldvd");
        if (!z->OpenFile(package.c_str())) {
            std::fprintf(stderr,
                         "no package %s: build the disc corpus first (ctest -R DiscCorpus), or name its build "
                         "tree in QERA_FUZZ_BUILD\n",
                         package.c_str());
            std::abort();
        }
        return z;
    }();
    CDVDEmulator e;
    if (!e.SetDVDFilesFromZip(zip)) {
        std::abort();
    }
    e.ResetState();
    // The emulator announces menu buttons on standard output.
    static std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    if (!e.SetResumeData(data)) {
        Check(e.state.domain == CDVDEmulator::DOMAIN_FIRST_PLAY, "a refused record starts from the first play");
    }
    int result = e.PlayDVD(FOLDER, -1);
    CheckPiece(e, result);
    for (size_t i = CDVDEmulator::RESUME_SIZE; i < size && i < CDVDEmulator::RESUME_SIZE + 64; ++i) {
        const int action = data[i];
        switch (action % 8) {
        case 0: result = e.PlayDVD(FOLDER, 0); break;
        case 1: result = e.PlayDVD(FOLDER, action / 8); break;
        case 2: result = e.PlayDVD(FOLDER, -1); break;
        case 3: e.NextPG_Search(); break;
        case 4: e.PrevPG_Search(); break;
        case 5: e.MenuCall(action / 8 % 8); break;
        case 6: e.Title_Play(action / 8); break;
        default:
            e.SetCurrentPlaybackTime(action * 40);
            e.EvaluateCellCommands(action * 40 + 100);
            break;
        }
        CheckPiece(e, result);
    }
    return 0;
}
