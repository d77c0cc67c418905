// The DVD-Video navigation of one movie package: its information files and
// navigation-pack index, the navigation state, the menu buttons of the
// piece shown, the stream choice, the time line of the current PGC and the
// resume record. No exceptions; results are the only signals.
#pragma once

#include "discmedia/CPGCI.h"
#include "discmedia/CSelectVideo.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"
#include "discmedia/CZIPFile.h"
#include "discmedia/DVDButtons.h"
#include "discmedia/NavigationInfo.h"

#include <cstddef>
#include <cstdint>

// The navigation state block (140 bytes, host order).
struct _DVD_NAV_STATE {
    uint16_t gprm[16];
    uint16_t reservedRegisters[8];
    uint16_t sprm[24];
    int32_t domain;
    int32_t menu;
    int32_t vts;
    int32_t ttn;
    int32_t vtsTtn;
    int32_t pgcn;
    int32_t pgn;
    int32_t cell;
    int32_t reserved;
    int32_t phase;
    int32_t commandIndex;
};
static_assert(sizeof(_DVD_NAV_STATE) == 140, "the state block is 140 bytes");

class CDVDEmulator : public CSelectVideo {
public:
    enum Domain { DOMAIN_FIRST_PLAY = 0, DOMAIN_TITLE = 1, DOMAIN_VTSM = 2, DOMAIN_VMGM = 3 };
    static const int MAX_TITLE_SETS = 100;
    static const int RESUME_SIZE = 1404;
    static const int RESUME_VERSION = 1;
    static const uint8_t ENDLESS_STILL = 255;
    // Offsets in the resume record.
    enum ResumeField {
        RESUME_STATE = 8,
        RESUME_BUTTONS = 148,
        RESUME_COMMANDS = 1108,
        RESUME_BUTTON = 1396,
        RESUME_POSITION = 1400,
    };

    CDVDEmulator();
    ~CDVDEmulator() override;
    CDVDEmulator(const CDVDEmulator&) = delete;
    CDVDEmulator& operator=(const CDVDEmulator&) = delete;

    // Loading.
    bool SetDVDFilesFromZip(CZIPFile* container);
    static int OpenDVDAndPlay(char*) { return 0; }
    static int LogManager(char*) { return 0; }

    // The PGC that the state names, or null; refreshed from the state.
    CPGCI* GetCurrentPGC();
    int GetCurrentButton() const { return state.sprm[8] / 1024; }

    // Buttons and still tests of a menu cell.
    int DumpBtns(CPGCI* pgc, const char* file, int cell);
    int DumpBtnsNew(CPGCI* pgc, int vts, int menu, int cell, int still);
    bool IsMenuStill(CPGCI* pgc, const char* file, int cell);
    bool IsMenuStillNew(CPGCI* pgc, int vts, int menu, int cell);
    int GetLastCellToPlayBack(CPGCI* pgc, int cell);
    int CalculatePlayBackTime(CPGCI* pgc, int first, int last, int still);

    // Time line and chapters of the current PGC (ms from its start).
    void SetCurrentPlaybackTime(int ms) { m_playbackTime = ms; }
    int GetPlayBackPositionInTime();
    int GetRemainingPlayBackTime() const { return m_duration; }
    int GetCNFromTime(int ms);
    int GetPGNFromTime(int ms, int* offset);
    int GetCurrentChapter() { return GetPGNFromTime(m_playbackTime, nullptr); }
    int NextPG_Search();
    int PrevPG_Search();

    // Streams and pictures.
    int SelectVideoToPlay(int* vts, _CellIdentifier* cells, int* count, bool* wide, bool* streams, int* audio,
                          int* subpicture, int* still) override;
    bool GetAudioInformation(int i, int* language, int* extension) override;
    bool IsPAL() override;
    void GetPalette(unsigned char* out) override;
    int GetAudioCount();
    int GetSubpictureCount();
    bool GetSubpictureInformation(int i, int* language, int* extension);
    int GetSelectedAudio();
    void SetSelectedAudio(int i);
    bool GetSelectedSubpicture(int* stream);
    void SetSelectedSubpicture(bool show, int stream);
    int SelectAudio();
    int SelectSubpicture();
    int GetStreamNumberForSubpicture(int i);
    int GetAspectRatio(int vts, int menu);
    void GetCurrentResolution(int& width, int& height);
    void GetResolution(int vts, bool menu, int& width, int& height);

    // Resume.
    static int GetResumeDataSize() { return RESUME_SIZE; }
    bool GetResumeData(void* out);
    bool SetResumeData(const void* record);

    // The program of cell c in pgc: the last program starting at or before
    // it; 1 without programs.
    static int ProgramOfCell(const CPGCI* pgc, int cell);
    // The start cell of program p (cell 1 without programs).
    static int ProgramStartCell(const CPGCI* pgc, int program);

    // The loaded tables (title set slot n for title set n; slot 0 empty).
    const CVTSM& VideoManager() const { return m_vmg; }
    const CVTSI* TitleSet(int n) const { return n > 0 && n < MAX_TITLE_SETS ? m_titleSets[n] : nullptr; }
    bool HasNavigationIndex() const { return m_index != nullptr; }

    _DVD_NAV_STATE state;
    // The still time of the last shown piece: seconds, 255 endless, 0 none.
    uint8_t cellStillTime = 0;
    _DVDLOGBTN buttons[DVDButtons::MAX_BUTTON_RECORDS];
    _C_CMD buttonCommands[DVDButtons::MAX_BUTTONS];

private:
    CPGCI* PgcOfState(const _DVD_NAV_STATE& s) const;
    // The title domain with a title PGC (not a menu).
    bool InTitle() const;
    // The cell of the current PGC that contains ms, and where it starts.
    int CellAtTime(int ms, int* cellStart);
    // Copies the state, buttons and commands into the resume image.
    void SaveResumeImage(int button);
    // Whether a restored state names a PGC, cell, phase and command of this
    // package, and its button argument a button.
    bool IsPlayableState(const _DVD_NAV_STATE& s, int button) const;
    // The video attribute (2 bytes) of a domain's MAT.
    const unsigned char* VideoAttribute(int vts, bool menu) const;
    const unsigned char* StreamAttributes(bool audio, int* count) const;
    bool ReadPack(const char* file, uint32_t sector, unsigned char* pack);
    int ChooseStream(bool audio);

    NavigationInfo* m_index = nullptr;
    CVTSM m_vmg;
    CVTSI* m_titleSets[MAX_TITLE_SETS] = {};
    int m_duration = 0;
    int m_playbackTime = 0;
    int m_lastCellCheckTime = 0;
    unsigned char m_resume[RESUME_SIZE] = {};
    int m_resumeFlag = 0;
    CZIPFile* m_container = nullptr;
    CPGCI* m_pgc = nullptr;
};
