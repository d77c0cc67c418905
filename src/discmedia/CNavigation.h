// The title chooser: which cells make up title t (or the main title, the
// one with the longest PGC) of a package, and which audio streams it has,
// without running any navigation command.
#pragma once

#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"
#include "discmedia/CZIPFile.h"

#include <cstdint>

// One cell to play: VOB id and cell id in host order, and whether it starts
// a program (a chapter).
struct _CellIdentifier {
    int32_t vobId;
    int32_t cellId;
    bool chapterStart;
};

class CNavigation {
public:
    // The cells of one PGC: a caller's cell array holds this many.
    static const int MAX_CELLS = CPGCI::MAX_CELLS;

    // Loads the video manager of the package (not owned); a package without
    // a readable one has no titles and every open fails.
    explicit CNavigation(CZIPFile* container);
    ~CNavigation();
    CNavigation(const CNavigation&) = delete;
    CNavigation& operator=(const CNavigation&) = delete;

    // The cells of title (1-based) as its longest PGC plays them with that
    // angle; false (count 0) for a title outside the disc, a missing or
    // refused title set or a title without a PGC.
    bool OpenTitle(int title, int angle, int* vts, _CellIdentifier* cells, int* count, bool* wide);
    // OpenTitle of the title whose PGC plays longest (the first of equals).
    bool OpenMainTitle(int angle, int* vts, _CellIdentifier* cells, int* count, bool* wide);
    // Reads the video manager again.
    bool OpenMainIFO();
    // The main title's number (1 when no title has a PGC).
    int ChooseMainTitle();

    int GetTitleCount() const { return m_titleCount; }
    int GetOpenedTitle() const { return m_openedTitle; }
    int GetAudioStreamCount() const { return m_audioCount; }
    bool IsAudioAvailable(int stream) const { return stream >= 0 && stream < 8 && m_audioAvailable[stream] != 0; }
    // The language code (two letters as a u16) and code extension of stream.
    unsigned GetAudioLanguage(int stream) const;
    int GetAudioCodeExtension(int stream) const;
    const CVTSM& GetVideoManager() const { return m_vmg; }

    // The longest PGC of VTS_TTN ttn in the title set: its 1-based number
    // and its time in seconds (frames ignored); 0 when none.
    static int LongestPgc(const CVTSI& vts, int ttn, int* seconds);
    // Reads title set n of the package into vts.
    static bool LoadTitleSet(CZIPFile* container, int n, CVTSI* vts);

private:
    CVTSI m_unusedVtsi;
    int m_audioCount = 0;
    unsigned char m_audioAttributes[8][8];
    unsigned char m_audioAvailable[8];
    int m_titleCount = 0;
    int m_openedTitle = 0;
    CVTSM m_vmg;
    CZIPFile* m_container;
};
