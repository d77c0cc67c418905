// The navigation emulator's loading, stream choice, time line and resume
// record, on corpus packages (some edited by a script to show missing title
// sets or a marked provider) and on corpus PGCs whose cell times the test
// sets.
#include "support/DiscCorpus.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CDVDEmulator.h"
#include "discmedia/CVideoDVDBaseClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The archive is declared before the emulator that gets its address, so it is built first and
// destroyed last. The constructor uses EXPECT because ASSERT cannot return from a constructor; a
// package that fails to load is reported, but the test runs on.
struct Loaded {
    CZIPFile zip;
    CDVDEmulator emulator;
    explicit Loaded(const std::string& package) {
        EXPECT_TRUE(zip.OpenFile(package.c_str())) << package;
        EXPECT_TRUE(emulator.SetDVDFilesFromZip(&zip)) << package;
    }
};

// The initial registers that the navigation helper sets.
void initialRegisters(CDVDEmulator& e) {
    // Clears the position as well as the registers, so this helper has to run before inTitle and
    // before a test sets its own registers.
    std::memset(&e.state, 0, sizeof(e.state));
    const int ones[] = {3, 4, 5, 6, 7, 8};
    for (int r : ones) {
        e.state.sprm[r] = 1;
    }
    // 15 and 62 are the DVD-Video values for no audio stream and no subpicture stream, so the
    // automatic choice has something to decide.
    e.state.sprm[1] = 15;
    e.state.sprm[2] = 62;
    e.state.sprm[12] = 0xFFFF;
    e.state.sprm[13] = 15;
    e.state.sprm[16] = 0xFFFF;
    e.state.sprm[17] = 15;
    e.state.sprm[18] = 0xFFFF;
    e.state.sprm[19] = 15;
    e.state.sprm[20] = 47;
    // Cells count from 1; the 0 that the memset leaves would name none.
    e.state.cell = 1;
}

// Writes the position alone: registers, title number and still time keep their values. The program
// is set to 1 whatever the cell, so a test that starts in a later program must set pgn afterwards.
void inTitle(CDVDEmulator& e, int vts, int pgcn, int cell = 1) {
    e.state.domain = CDVDEmulator::DOMAIN_TITLE;
    e.state.menuFlag = 0;
    e.state.vts = vts;
    e.state.pgcn = pgcn;
    e.state.cell = cell;
    e.state.pgn = 1;
}

// A copy of a corpus package changed by a python snippet that gets the
// open ZipFile of the source as src and the output's as out.
std::string editedPackage(const TempDir& dir, const std::string& disc, const std::string& snippet) {
    const std::string package = dir.file(disc + "-edited.velldvd");
    // The snippet runs between the opening and the closing of the archives. It has to copy the
    // entries it wants to keep and end with a newline, or the closing statement would join its
    // last line.
    const CommandResult r = runPython(dir.path(),
                                      "import sys, zipfile\n"
                                      "src = zipfile.ZipFile(sys.argv[1])\n"
                                      "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_STORED)\n" +
                                          snippet + "out.close()\n",
                                      {corpusPackage(disc), package});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return package;
}

// The first letter goes in the low byte, the order that the language registers and
// GetAudioInformation use here: "de" is 0x64 and 0x65 and gives 0x6564.
uint16_t language(const char* two) { return static_cast<uint16_t>(two[0] | two[1] << 8); }

TEST(NavigationEmulator, TitleSetsEndAtTheFirstMissingFile) {
    TempDir dir;
    const std::string package = editedPackage(dir, "two-titlesets",
                                              "for i in src.infolist():\n"
                                              "    out.writestr(i.filename, src.read(i))\n"
                                              "out.writestr('AV_TS/VTS_04_0.IFO', src.read('AV_TS/VTS_02_0.IFO'))\n");
    // The package now holds title sets 1, 2 and 4. Loading counts upwards and stops at the gap, so
    // set 4 is not reached although its file is there.
    Loaded loaded(package);
    EXPECT_NE(loaded.emulator.GetTitleSet(1), nullptr);
    EXPECT_NE(loaded.emulator.GetTitleSet(2), nullptr);
    EXPECT_EQ(loaded.emulator.GetTitleSet(3), nullptr);
    EXPECT_EQ(loaded.emulator.GetTitleSet(4), nullptr) << "title set 3 is missing";
    EXPECT_EQ(loaded.emulator.GetTitleSet(0), nullptr);

    // An archive that was never opened has no files to offer, so loading must report failure.
    CZIPFile empty;
    CDVDEmulator emulator;
    EXPECT_FALSE(emulator.SetDVDFilesFromZip(&empty)) << "no video manager";
}

TEST(NavigationEmulator, MarkedProviderLoadsNoIndexAndWidensHalfWidthMenus) {
    TempDir dir;
    // The index of another disc serves: only whether it is loaded matters.
    const std::string snippet =
        "for i in src.infolist():\n"
        "    data = src.read(i)\n"
        "    if i.filename == 'AV_TS/VIDEO_TS.IFO':\n"
        "        data = bytearray(data)\n"
        "        data[0x40:0x5C] = sys.argv[3].encode()\n"
        "        data[0x101] = (data[0x101] & ~0x0C) | 0x08\n"
        "        data = bytes(data)\n"
        "    out.writestr(i.filename, data)\n"
        "out.writestr('AV_TS/NavInfo.ifn', open(sys.argv[4], 'rb').read())\n";
    const std::string index = dir.file("index.ifn");
    const CommandResult w = runShell(std::string(SYSTEM_PYTHON) + " " + QERA_WRITE_NAVINFO + " " +
                                     shellQuote(corpusVideoTs("firstplay-menu")) + " " + shellQuote(index));
    ASSERT_EQ(w.exitCode, 0) << w.output;
    // The two names differ in their last character alone, which shows that the whole field is
    // compared. Each has exactly 28 characters, the length of the slice 0x40 to 0x5C; another
    // length would shift the bytes behind it, including the video attributes changed next.
    for (const char* provider : {"QERA HALF WIDTH MENU AUTHOR ", "QERA HALF WIDTH MENU AUTHOR."}) {
        const std::string package = dir.file(std::string("p") + provider[27] + ".velldvd");
        // editedPackage passes just the two package paths, and this snippet also needs the
        // provider and the index as arguments 3 and 4.
        const CommandResult r = runPython(dir.path(),
                                          "import sys, zipfile\n"
                                          "src = zipfile.ZipFile(sys.argv[1])\n"
                                          "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_STORED)\n" +
                                              snippet + "out.close()\n",
                                          {corpusPackage("firstplay-menu"), package, provider, index});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        Loaded loaded(package);
        const bool marked = provider[27] == ' ';
        // Both packages contain the index file, so its absence from the emulator comes from the
        // provider name.
        EXPECT_EQ(loaded.emulator.HasNavigationIndex(), !marked) << provider;
        int width = 0;
        int height = 0;
        loaded.emulator.GetResolution(0, true, width, height);
        // The snippet sets the size bits of the menu to 0x08, code 2, which is 352 pixels wide;
        // the marked provider has that doubled to 704.
        EXPECT_EQ(width, marked ? 704 : 352) << provider;
    }
}

TEST(NavigationEmulator, AutomaticAudioAndSubpictureChoice) {
    // One emulator serves the whole test, so each part must set the registers and position it
    // relies on.
    Loaded loaded(corpusPackage("streams"));
    CDVDEmulator& e = loaded.emulator;
    // The disc's title has audio "en" and "de" and one subpicture "en".
    struct Case {
        const char* name;
        uint16_t sprm1, sprm16, sprm17;
        int audio;
    } cases[] = {
        {"the preferred language", 15, language("de"), 15, 1},
        {"language and extension", 15, language("de"), 0, 1},
        {"the extension alone", 15, language("fr"), 0, 0},
        {"any available stream", 15, language("fr"), 15, 0},
        {"an available current stream stays", 1, language("en"), 0, 1},
        {"a stream beyond the count is chosen again", 5, language("de"), 15, 1},
    };
    // The language counts first, then the extension, then any stream, but a current stream that
    // exists is kept: SPRM1 = 1 stays although the preferred "en" is stream 0. With two streams, 5
    // is out of range and the choice is made anew.
    for (const Case& c : cases) {
        initialRegisters(e);
        inTitle(e, 1, 1);
        e.state.sprm[1] = c.sprm1;
        e.state.sprm[16] = c.sprm16;
        e.state.sprm[17] = c.sprm17;
        EXPECT_EQ(e.SelectAudio(), c.audio) << c.name;
        // The choice is stored in the register as well as returned.
        EXPECT_EQ(e.state.sprm[1], c.audio) << c.name;
    }
    initialRegisters(e);
    inTitle(e, 1, 1);
    // The register holds the display flag 0x40 and the stream number together. Choosing stream 0
    // must replace 62 and keep the flag, which leaves 0x40.
    e.state.sprm[2] = 0x40 | 62;
    EXPECT_EQ(e.SelectSubpicture(), 0);
    EXPECT_EQ(e.state.sprm[2], 0x40) << "the display flag stays";
    int stream = -1;
    EXPECT_TRUE(e.GetSelectedSubpicture(&stream));
    // The flag must not leak into the number: a register of 0x40 reports stream 0.
    EXPECT_EQ(stream, 0);

    int lang = 0;
    int extension = -1;
    EXPECT_EQ(e.GetAudioCount(), 2);
    EXPECT_TRUE(e.GetAudioInformation(1, &lang, &extension));
    EXPECT_EQ(lang, language("de"));
    // Streams count from 0, so with two of them index 2 is the first that is refused.
    EXPECT_FALSE(e.GetAudioInformation(2, &lang, &extension));
    EXPECT_EQ(e.GetSubpictureCount(), 1);
    EXPECT_TRUE(e.IsPAL());

    _CellIdentifier cells[CNavigation::MAX_CELLS];
    // The outputs start with values other than the expected ones, so an output that the call
    // leaves alone fails its check.
    int vts = -1, count = 0, audio = -1, subpicture = -1, still = -1;
    bool wide = true, streams = false;
    e.state.sprm[16] = language("de");
    // Audio 1 was chosen by language above; setting 15 again makes SelectVideoToPlay choose for
    // itself.
    e.state.sprm[1] = 15;
    EXPECT_EQ(e.SelectVideoToPlay(&vts, cells, &count, &wide, &streams, &audio, &subpicture, &still), 0);
    EXPECT_EQ(vts, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(cells[0].vobId, 1);
    EXPECT_EQ(cells[0].cellId, 1);
    EXPECT_TRUE(cells[0].chapterStart);
    EXPECT_FALSE(wide);
    EXPECT_TRUE(streams);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(still, 0);

    // In a menu neither stream is chosen and the audio setter keeps SPRM1.
    e.state.menuFlag = -1;
    e.state.domain = CDVDEmulator::DOMAIN_VTSM;
    e.state.sprm[1] = 1;
    // The setter is ignored in a menu, where the getter reports stream 0, so the title's own
    // choice survives the menu.
    e.SetSelectedAudio(0);
    EXPECT_EQ(e.state.sprm[1], 1);
    EXPECT_EQ(e.GetSelectedAudio(), 0);
    unsigned char record[CDVDEmulator::RESUME_SIZE];
    ASSERT_TRUE(e.GetResumeData(record));
    // The state follows the 8-byte header, and its SPRMs start at byte 48 with two bytes each,
    // which puts SPRM1 at + 2 and SPRM2 at + 4.
    EXPECT_EQ(ReadLE16(record + 8 + 48 + 2), 1) << "the resume image takes SPRM1";
    e.SetSelectedSubpicture(true, 3);
    ASSERT_TRUE(e.GetResumeData(record));
    // The flag 0x40 and stream 3 make 0x43. The disc has a single subpicture, so the setter takes
    // the number without checking it against the count.
    EXPECT_EQ(ReadLE16(record + 8 + 48 + 4), 0x43);
    EXPECT_EQ(e.SelectAudio(), 0);
}

TEST(NavigationEmulator, PictureAttributesAgreeWithLibdvdread) {
    // libdvdread's video attributes of every title set's menus and titles:
    // the standard (0 525/60, 1 625/50), the aspect code and the size code.
    const std::regex set("^vts ([0-9]+)$");
    const std::regex video("^ (menu|title) video mpeg [0-9]+ standard ([0-9]+) aspect ([0-9]+) size ([0-9]+)$");
    int compared = 0;
    for (const std::string& disc : corpusDiscs()) {
        const CommandResult dump = runShell(shellQuote(QERA_DVDREAD_DUMP) + " " + shellQuote(corpusVideoTs(disc)) +
                                            " 2>/dev/null");
        ASSERT_EQ(dump.exitCode, 0) << disc;
        Loaded loaded(corpusPackage(disc));
        CDVDEmulator& e = loaded.emulator;
        std::istringstream in(dump.output);
        // Stays 0 until the dump names a title set, so video lines before that are skipped.
        int vts = 0;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_match(line, m, set)) {
                vts = std::stoi(m[1]);
                continue;
            }
            if (!std::regex_match(line, m, video) || vts == 0) {
                continue;
            }
            const bool menu = m[1] == "menu";
            const bool pal = std::stoi(m[2]) != 0;
            const int aspect = std::stoi(m[3]);
            const int size = std::stoi(m[4]);
            int width = 0;
            int height = 0;
            e.GetResolution(vts, menu, width, height);
            // Indexed by the size code. Codes 2 and 3 are both 352 wide; the height below is
            // halved for code 3 alone.
            const int widths[4] = {720, 704, 352, 352};
            EXPECT_EQ(width, widths[size]) << disc << " " << line;
            EXPECT_EQ(height, size == 3 ? (pal ? 288 : 240) : (pal ? 576 : 480)) << disc << " " << line;
            // Aspect code 3 is reported as 1, and other codes are passed through.
            EXPECT_EQ(e.GetAspectRatio(vts, menu ? 1 : 0), aspect == 3 ? 1 : aspect) << disc << " " << line;
            if (!menu) {
                // IsPAL takes no title set but answers for the current position, so the emulator
                // has to be moved there first.
                inTitle(e, vts, 1);
                EXPECT_EQ(e.IsPAL(), pal) << disc << " " << line;
            }
            ++compared;
        }
    }
    // Guards against a dump format that no longer matches the patterns: the loop would then
    // compare nothing and pass.
    EXPECT_GE(compared, 20);
}

TEST(NavigationEmulator, CellBeforeTheFirstListsFromTheFirst) {
    // A damaged disc's link can name cell 0; the menu lists its cells from
    // cell 1 to the first with a command, as for cell 1.
    Loaded loaded(corpusPackage("menu-commands"));
    CDVDEmulator& e = loaded.emulator;
    // Cell n lies at index n - 1 of the cell table, so either number would point before its start
    // if it were used as it is.
    for (int cell : {0, -5}) {
        e.state.domain = CDVDEmulator::DOMAIN_VMGM;
        e.state.menuFlag = -1;
        e.state.vts = 0;
        e.state.pgcn = 1;
        e.state.cell = cell;
        e.cellStillTime = 0;
        _CellIdentifier cells[CNavigation::MAX_CELLS];
        int vts = -1, count = 0, audio = -1, subpicture = -1, still = -1;
        // Starts as true, so that the check below shows the call clearing it for a menu.
        bool wide = true, streams = true;
        e.SelectVideoToPlay(&vts, cells, &count, &wide, &streams, &audio, &subpicture, &still);
        EXPECT_EQ(count, 1) << cell;
        EXPECT_EQ(cells[0].cellId, 1) << cell;
        EXPECT_FALSE(streams);
        EXPECT_EQ(vts, 0);
    }
}

TEST(NavigationEmulator, AnAngleBlockPlaysTheCellOfTheAngleInItsProgram) {
    // "angles": cell 1, the block of cells 2 (angle 1) and 3 (angle 2) that
    // starts program 2, cell 4 in program 3; each cell is VOB n cell 1.
    Loaded loaded(corpusPackage("angles"));
    CDVDEmulator& e = loaded.emulator;
    // The expected VOB numbers in playing order: angle 1 plays cells 1, 2 and 4, angle 2 plays 1,
    // 3 and 4.
    const struct {
        int angle;
        const char* vobs;
    } cases[] = {{1, "124"}, {2, "134"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        initialRegisters(e);
        inTitle(e, 1, 1);
        // SPRM3 is the angle number, counted from 1.
        e.state.sprm[3] = static_cast<uint16_t>(c.angle);
        e.cellStillTime = 0;
        _CellIdentifier cells[CNavigation::MAX_CELLS];
        int vts = -1, count = 0, audio = -1, subpicture = -1, still = -1;
        bool wide = true, streams = false;
        EXPECT_EQ(e.SelectVideoToPlay(&vts, cells, &count, &wide, &streams, &audio, &subpicture, &still), 0);
        std::string vobs;
        std::string starts;
        for (int i = 0; i < count; ++i) {
            // One digit a cell, which works while the VOB numbers stay below 10.
            vobs += static_cast<char>('0' + cells[i].vobId);
            starts += cells[i].chapterStart ? '1' : '0';
        }
        EXPECT_EQ(vobs, c.vobs);
        // Each cell played opens a chapter. That includes cell 3 under angle 2, although its
        // program begins with the block's first cell, 2.
        EXPECT_EQ(starts, "111");
    }
}

TEST(NavigationEmulator, TheTimeLineOfAnAngleBlockCountsTheChosenAngle) {
    // "angles": cell 1, the block of cells 2 (angle 1) and 3 (angle 2) in
    // program 2, cell 4 in program 3. The stream holds one angle's cell, so
    // the time line does too.
    Loaded loaded(corpusPackage("angles"));
    CDVDEmulator& e = loaded.emulator;
    initialRegisters(e);
    inTitle(e, 1, 1);
    const CPGCI* pgc = e.GetCurrentPGC();
    ASSERT_NE(pgc, nullptr);
    ASSERT_EQ(pgc->GetNumberOfCells(), 4);
    // One element more than there are cells, so that the index is the cell number.
    int length[5] = {};
    for (int c = 1; c <= 4; ++c) {
        length[c] = static_cast<int>(CVideoDVDBaseClass::PGC_PB_TM2Milliseconds(&pgc->cellPlayback[c - 1].playback_time));
    }
    for (int angle : {1, 2}) {
        SCOPED_TRACE(angle);
        e.state.sprm[3] = static_cast<uint16_t>(angle);
        const int blockCell = angle == 1 ? 2 : 3;
        // Cell 4 starts after cell 1 and the chosen cell of the block; the length of the other
        // angle's cell must not be added.
        const int cell4 = length[1] + length[blockCell];
        const int end = cell4 + length[4];
        // The probes lie 10 ms inside a cell, clear of the boundaries.
        EXPECT_EQ(e.GetCNFromTime(length[1] + 10), blockCell);
        EXPECT_EQ(e.GetCNFromTime(cell4 + 10), 4);
        EXPECT_EQ(e.GetCNFromTime(end + 10), -1) << "past the stream";
        int offset = -1;
        EXPECT_EQ(e.GetPGNFromTime(cell4 + 10, &offset), 3);
        EXPECT_EQ(offset, 10);
        e.state.cell = 4;
        // A cell start more than 500 ms into the PGC is reported 100 ms late, so that the position
        // falls inside the cell; the duration below has no such addition.
        EXPECT_EQ(e.GetPlayBackPositionInTime(), cell4 + 100);
        EXPECT_EQ(e.CalculatePlayBackTime(e.GetCurrentPGC(), 1, -1, 0), end) << "the piece's duration";
        // From chapter 2, Next goes to chapter 3 where the stream has it.
        inTitle(e, 1, 1);
        e.state.sprm[3] = static_cast<uint16_t>(angle);
        e.SetCurrentPlaybackTime(length[1] + 10);
        EXPECT_EQ(e.NextPG_Search(), cell4 + 100);
        EXPECT_EQ(e.state.pgn, 3);
        EXPECT_EQ(e.state.cell, 4);
        inTitle(e, 1, 1);
    }
}

TEST(NavigationEmulator, PastTheLastCellTheChapterIsTheLast) {
    // A stream a few milliseconds longer than its tables: its end is still
    // in the last chapter.
    Loaded loaded(corpusPackage("chapters-ntsc"));
    CDVDEmulator& e = loaded.emulator;
    initialRegisters(e);
    inTitle(e, 1, 1);
    const CPGCI* pgc = e.GetCurrentPGC();
    ASSERT_NE(pgc, nullptr);
    int end = 0;
    for (int c = 1; c <= pgc->GetNumberOfCells(); ++c) {
        end += static_cast<int>(CVideoDVDBaseClass::PGC_PB_TM2Milliseconds(&pgc->cellPlayback[c - 1].playback_time));
    }
    const int last = pgc->GetNumberOfPrograms();
    // With a single chapter, the last and the first would be the same and the checks below would
    // prove little.
    ASSERT_GT(last, 1);
    // The last millisecond, the exact end and a little beyond. The cell lookup has no cell for the
    // last two, yet the chapter must stay the last one instead of becoming -1.
    for (int position : {end - 1, end, end + 5}) {
        e.SetCurrentPlaybackTime(position);
        EXPECT_EQ(e.GetCurrentChapter(), last) << position;
    }
    e.SetCurrentPlaybackTime(0);
    EXPECT_EQ(e.GetCurrentChapter(), 1);
}

TEST(NavigationEmulator, ResumeAfterAMenuCallReturnsToWherePlayingStopped) {
    // "menu-resume": title 2 has two chapters of a cell each; its root
    // menu's button 1 resumes.
    Loaded loaded(corpusPackage("menu-resume"));
    CDVDEmulator& e = loaded.emulator;
    e.ResetState();
    // PlayDVD returns the number of buttons when it stops at a menu and 0 when it stops at a
    // title. Its second argument is the button pressed, or -1 for none.
    ASSERT_EQ(e.PlayDVD("AV_TS", -1), 4) << "the root menu";
    ASSERT_EQ(e.PlayDVD("AV_TS", 3), 0) << "title 2";
    const CPGCI* pgc = e.GetCurrentPGC();
    ASSERT_NE(pgc, nullptr);
    ASSERT_EQ(pgc->GetNumberOfCells(), 2);
    const int cell2 = static_cast<int>(CVideoDVDBaseClass::PGC_PB_TM2Milliseconds(&pgc->cellPlayback[0].playback_time));
    // 300 ms into cell 2, which begins where cell 1 ends. A position inside the cell tells a true
    // resume from a restart of the chapter.
    const int position = cell2 + 300;
    e.SetCurrentPlaybackTime(position);
    // MenuCall records the request; the menu is shown by the PlayDVD that follows.
    ASSERT_TRUE(e.MenuCall(3));
    ASSERT_EQ(e.PlayDVD("AV_TS", -1), 4);
    // A second menu request from the menu leaves the resume as it was.
    ASSERT_TRUE(e.MenuCall(3));
    // If the second request stored a new resume point, it would save the menu and the title's
    // position would be lost.
    ASSERT_EQ(e.PlayDVD("AV_TS", -1), 4);
    ASSERT_EQ(e.PlayDVD("AV_TS", 1), 0) << "resume";
    EXPECT_EQ(e.state.domain, CDVDEmulator::DOMAIN_TITLE);
    EXPECT_EQ(e.state.ttn, 2);
    EXPECT_EQ(e.state.cell, 2);
    EXPECT_EQ(e.state.pgn, 2);
    // The exact position returns, not the start of cell 2 with its added 100 ms.
    EXPECT_EQ(e.GetPlayBackPositionInTime(), position) << "where playing stopped";
    // The chapter search starts from the cells again.
    e.SetCurrentPlaybackTime(position);
    // 300 ms is within the 2,500 ms in which going back means the previous chapter, so the result
    // is the start of chapter 1.
    EXPECT_EQ(e.PrevPG_Search(), 0);
}

// A corpus title PGC whose cells are given lengths in frames at a rate.
CPGCI* timedPgc(CDVDEmulator& e, const std::vector<int>& frames, int rate, const std::vector<int>& programs) {
    // chapters-ntsc title 2 has eight cells.
    inTitle(e, 1, 2);
    CPGCI* pgc = e.GetCurrentPGC();
    EXPECT_NE(pgc, nullptr);
    // The tables of the loaded disc are changed in place and stay so until the next call. Since
    // the PGC has eight cells, no more than eight lengths may be given.
    pgc->header[CPGCI::PGC_NR_OF_CELLS] = static_cast<unsigned char>(frames.size());
    pgc->header[CPGCI::PGC_NR_OF_PROGRAMS] = static_cast<unsigned char>(programs.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        // An entry names the first cell of its program, counted from 1: {1, 3} puts cells 1 and 2
        // into program 1.
        pgc->programMap[i] = static_cast<unsigned char>(programs[i]);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        CVideoDVDBaseClass::FrameCount2PGC_PB_TM(frames[i], rate, &pgc->cellPlayback[i].playback_time);
    }
    return pgc;
}

TEST(NavigationEmulator, CellStartsOnTheTimeLine) {
    Loaded loaded(corpusPackage("chapters-ntsc"));
    CDVDEmulator& e = loaded.emulator;
    // The start of cell 2 is the length of cell 1, plus 100 ms if that exceeds 500. At 25 frames a
    // second, 10 frames give 400 and 13 give 520 + 100 = 620. At the NTSC rate, 30 frames last
    // 1001 ms and give 1101, while 15 last 500 ms after rounding down and get no addition.
    struct Case {
        const char* name;
        int firstCellFrames, rate, position;
    } cases[] = {
        // A start up to 500 ms in is its exact start, not the PGC's.
        {"400 ms in", 10, 25, 400},
        {"500 ms in", 13, 25, 620},
        {"10 s in", 250, 25, 10100},
        {"one second of NTSC frames", 30, 30, 1101},
        {"15 NTSC frames", 15, 30, 500},
    };
    for (const Case& c : cases) {
        CPGCI* pgc = timedPgc(e, {c.firstCellFrames, 250}, c.rate, {1, 2});
        e.state.cell = 2;
        EXPECT_EQ(e.GetPlayBackPositionInTime(), c.position) << c.name;
        e.state.cell = 1;
        EXPECT_EQ(e.GetPlayBackPositionInTime(), 0) << c.name;
        // The piece's duration counts NTSC frames in hundreds of ms a three.
        EXPECT_EQ(e.CalculatePlayBackTime(pgc, 1, -1, 0),
                  c.rate == 25 ? (c.firstCellFrames + 250) * 40 : (c.firstCellFrames + 250) / 3 * 100)
            << c.name;
    }
    // On the time line the three cells start at 0, 1001 and 2002 and end at 3003, while the
    // duration counts 90 / 3 * 100 = 3000. The two measures differ on purpose in the checks that
    // follow.
    CPGCI* pgc = timedPgc(e, {30, 30, 30}, 30, {1, 3});
    EXPECT_EQ(e.CalculatePlayBackTime(pgc, 1, -1, 0), 3000) << "frames / 3 x 100, not 3003";
    EXPECT_EQ(e.GetRemainingPlayBackTime(), 3000);
    EXPECT_EQ(e.CalculatePlayBackTime(pgc, 4, -1, 0), 0) << "beyond the last cell";
    // The still time in seconds takes the place of the cells' 3000 ms; it is not added to them.
    EXPECT_EQ(e.CalculatePlayBackTime(pgc, 1, -1, 7), 7000) << "a still";
    EXPECT_EQ(e.GetCNFromTime(0), 1);
    EXPECT_EQ(e.GetCNFromTime(1000), 1);
    // A cell includes its first millisecond and excludes its end: 1000 is still cell 1, 1001 is
    // cell 2, and 3003 lies past the last cell.
    EXPECT_EQ(e.GetCNFromTime(1001), 2);
    EXPECT_EQ(e.GetCNFromTime(3003), -1);
    EXPECT_EQ(e.GetCNFromTime(-1), -1);
    int offset = -1;
    EXPECT_EQ(e.GetPGNFromTime(1500, &offset), 1) << "cell 2 lies in the program of cell 1";
    // The offset is 499, measured from cell 2, although the program itself began at 0.
    EXPECT_EQ(offset, 1500 - 1001) << "from the start of the cell";
    EXPECT_EQ(e.GetPGNFromTime(2100, &offset), 2);
    EXPECT_EQ(offset, 2100 - 2002);
    EXPECT_EQ(e.GetPGNFromTime(5000, &offset), -1);
}

TEST(NavigationEmulator, ChapterSearch) {
    Loaded loaded(corpusPackage("chapters-ntsc"));
    CDVDEmulator& e = loaded.emulator;
    // Three chapters of one 10-second cell each.
    struct Case {
        const char* name;
        bool next;
        int position, pgn, result;
    } cases[] = {
        {"back within 2,500 ms goes to the previous chapter", false, 12500, 1, 0},
        {"back later restarts the chapter", false, 12501, 2, 10100},
        {"back in chapter 1 restarts it", false, 400, 1, 0},
        {"back from the last chapter's start", false, 20000, 2, 10100},
        {"next", true, 12500, 3, 20100},
        {"next in the last chapter does nothing", true, 25000, 2, -1},
        {"outside the PGC", true, 40000, 2, -1},
    };
    for (const Case& c : cases) {
        timedPgc(e, {250, 250, 250}, 25, {1, 2, 3});
        // The state says chapter 2 even where the position lies in another, so the cases at 400
        // and 20000 show that the search starts from the position and not from pgn.
        e.state.pgn = 2;
        e.state.cell = 2;
        e.SetCurrentPlaybackTime(c.position);
        EXPECT_EQ(c.next ? e.NextPG_Search() : e.PrevPG_Search(), c.result) << c.name;
        EXPECT_EQ(e.state.pgn, c.pgn) << c.name;
        // With one cell a chapter, the cell equals the chapter after a move; a refused search must
        // leave both at 2.
        if (c.result >= 0) {
            EXPECT_EQ(e.state.cell, c.pgn) << c.name;
        } else {
            EXPECT_EQ(e.state.cell, 2) << c.name;
        }
    }
    e.SetCurrentPlaybackTime(1000);
    EXPECT_EQ(e.GetCurrentChapter(), 1);
    e.state.menuFlag = -1;
    e.state.domain = CDVDEmulator::DOMAIN_VTSM;
    EXPECT_EQ(e.NextPG_Search(), -1) << "no chapters in a menu";
}

TEST(NavigationEmulator, ResumeRecordRoundTripAndRefusals) {
    Loaded loaded(corpusPackage("firstplay-menu"));
    CDVDEmulator& e = loaded.emulator;
    initialRegisters(e);
    inTitle(e, 1, 2);
    // Odd values in the middle of the registers and the buttons and in the last byte of the
    // commands, so that a block copied short or to a wrong place is noticed.
    e.state.gprm[3] = 0xBEEF;
    e.buttons[4].xStart = 77;
    e.buttonCommands[35].bytes[7] = 0x5A;
    e.SetCurrentPlaybackTime(4321);
    unsigned char record[CDVDEmulator::RESUME_SIZE];
    // The sum of the parts: 8 for the header, 140 for the state, 960 for the buttons, 288 for the
    // commands, 4 for the button number and 4 for the position.
    ASSERT_EQ(CDVDEmulator::GetResumeDataSize(), 1404);
    // The image is taken at a navigation step; here a step of the test's.
    e.SetSelectedAudio(0);
    ASSERT_TRUE(e.GetResumeData(record));
    EXPECT_EQ(ReadLE32(record), 1u);
    EXPECT_EQ(ReadLE32(record + 4), 1404u);
    // The position comes last and is the current one, while the rest is the image from the last
    // step.
    EXPECT_EQ(ReadLE32(record + 1400), 4321u);

    // A record of the state above, as a navigation step would have stored it.
    std::memcpy(record + 8, &e.state, 140);
    std::memcpy(record + 148, e.buttons, 960);
    std::memcpy(record + 1108, e.buttonCommands, 288);
    // The current button is stored after the commands, at 8 + 140 + 960 + 288 = 1396.
    const int button = 2;
    std::memcpy(record + 1396, &button, 4);

    Loaded other(corpusPackage("firstplay-menu"));
    CDVDEmulator& r = other.emulator;
    initialRegisters(r);
    ASSERT_TRUE(r.SetResumeData(record));
    EXPECT_EQ(r.state.gprm[3], 0xBEEF);
    EXPECT_EQ(r.state.pgcn, 2);
    EXPECT_EQ(r.buttons[4].xStart, 77);
    EXPECT_EQ(r.buttonCommands[35].bytes[7], 0x5A);
    EXPECT_EQ(r.GetPlayBackPositionInTime(), 0) << "the stored position counts once its step is replayed";
    // A new position, to show that the restored image and the live position are kept apart.
    r.SetCurrentPlaybackTime(99);
    unsigned char again[CDVDEmulator::RESUME_SIZE];
    ASSERT_TRUE(r.GetResumeData(again));
    // The first 1400 bytes, everything but the position, must come back unchanged.
    EXPECT_EQ(std::memcmp(again, record, 1400), 0);
    EXPECT_EQ(ReadLE32(again + 1400), 99u);

    // Each case spoils one 4-byte field of a good record. A wrong version or size is refused
    // before anything is touched, so the old place stays; a bad value inside the state also
    // refuses the record, but sends the emulator to the first play.
    struct Case {
        const char* name;
        int offset;
        int32_t value;
        bool keepsState;
    } cases[] = {
        {"version 2", 0, 2, true},
        {"size 1400", 4, 1400, true},
        {"domain 4", 8 + 96, 4, false},
        {"domain -1", 8 + 96, -1, false},
        {"title set not loaded", 8 + 104, 7, false},
        {"PGC beyond the table", 8 + 116, 99, false},
        {"cell 0", 8 + 124, 0, false},
        {"cell beyond the PGC", 8 + 124, 200, false},
        {"phase 3", 8 + 132, 3, false},
        {"command index beyond the list", 8 + 136, 300, false},
        {"button 37", 1396, 37, false},
    };
    for (const Case& c : cases) {
        unsigned char bad[CDVDEmulator::RESUME_SIZE];
        std::memcpy(bad, record, sizeof(bad));
        std::memcpy(bad + c.offset, &c.value, 4);
        // A new emulator for each case, since a refusal can itself change the state.
        Loaded fresh(corpusPackage("firstplay-menu"));
        CDVDEmulator& f = fresh.emulator;
        initialRegisters(f);
        // PGC 3 and GPRM0 = 12 differ from the record's 2 and 0, so a partly copied record would
        // show.
        inTitle(f, 1, 3);
        f.state.gprm[0] = 12;
        EXPECT_FALSE(f.SetResumeData(bad)) << c.name;
        EXPECT_EQ(f.state.gprm[0], 12) << c.name << ": the registers stay";
        // The record holds 77 here; 0 proves that the buttons were not copied before the refusal.
        EXPECT_EQ(f.buttons[4].xStart, 0) << c.name;
        if (c.keepsState) {
            EXPECT_EQ(f.state.domain, CDVDEmulator::DOMAIN_TITLE) << c.name;
            EXPECT_EQ(f.state.pgcn, 3) << c.name;
        } else {
            EXPECT_EQ(f.state.domain, CDVDEmulator::DOMAIN_FIRST_PLAY) << c.name << ": starts from the first play";
            EXPECT_EQ(f.state.cell, 1) << c.name;
            EXPECT_EQ(f.state.phase, 0) << c.name;
        }
    }
}

} // namespace

// "still-cell": the program of part 3 starts with a cell of a 2 s still,
// followed by two cells without one. Once the still is over the next cell
// plays on as it is, without holding.
TEST(NavigationEmulator, OnlyTheStillCellItselfHolds) {
    Loaded loaded(corpusPackage("still-cell"));
    CDVDEmulator& e = loaded.emulator;
    e.ResetState();
    ASSERT_EQ(e.PlayDVD("AV_TS", -1), 0) << "title 1";
    // The command to jump to part 3, with the part in byte 3 and the title in byte 5. The title's
    // number within its title set is read from the state, so the jump stays in the title now
    // playing.
    const unsigned char part3[8] = {0x30, 0x05, 0x00, 0x03, 0x00, static_cast<unsigned char>(e.state.vtsTtn), 0, 0};
    e.EvaluateJumpVTS_PTT(part3);
    // The jump has just set the destination; this call carries it out and stops at the still cell.
    ASSERT_EQ(e.PlayDVD("AV_TS", 0), 0);
    const CPGCI* pgc = e.GetCurrentPGC();
    ASSERT_NE(pgc, nullptr);
    ASSERT_EQ(pgc->GetNumberOfCells(), 5);
    ASSERT_EQ(e.state.cell, 3);
    ASSERT_EQ(e.cellStillTime, 2);
    // While the still holds, the remaining time is its 2 seconds and excludes the cells behind it.
    EXPECT_EQ(e.GetRemainingPlayBackTime(), 2000);

    ASSERT_EQ(e.PlayDVD("AV_TS", 0), 0) << "the still is over";
    EXPECT_EQ(e.state.cell, 4);
    EXPECT_EQ(e.state.pgn, 3) << "the same program";
    EXPECT_EQ(e.cellStillTime, 0);
    const int remaining = e.GetRemainingPlayBackTime();
    // Once the hold is gone, the remaining time is counted from cell 4 to the end with no still,
    // which requires cellStillTime to have been cleared.
    EXPECT_EQ(remaining, e.CalculatePlayBackTime(e.GetCurrentPGC(), 4, -1, 0)) << "cells 4 and 5 as they play";
    EXPECT_GT(remaining, 0);
}

// "menu-resume": the root menu's button 4 only sets GPRM1. Its post-
// commands, here made into a jump to title 1, wait for the menu's end:
// pressing the button leaves the menu showing with that highlight.
TEST(NavigationEmulator, AButtonWithoutALinkLeavesTheMenuShowing) {
    Loaded loaded(corpusPackage("menu-resume"));
    CDVDEmulator& e = loaded.emulator;
    e.ResetState();
    ASSERT_EQ(e.PlayDVD("AV_TS", -1), 4) << "the root menu";
    CPGCI* menu = e.GetCurrentPGC();
    ASSERT_NE(menu, nullptr);
    // The jump is written over the first post-command, so there has to be one.
    ASSERT_GE(menu->postCommandCount, 1);
    const unsigned char jumpTitle1[8] = {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    std::memcpy(menu->postCommands[0], jumpTitle1, sizeof(jumpTitle1));
    // A copy taken before the button press, to compare the position with afterwards.
    const _DVD_NAV_STATE before = e.state;

    // The result is the menu's button count, which here equals the number of the pressed button;
    // GetCurrentButton below checks the highlight itself.
    EXPECT_EQ(e.PlayDVD("AV_TS", 4), 4);
    // Shows that the button's command did run, and that the unchanged state is not the result of
    // an ignored press.
    EXPECT_EQ(e.state.gprm[1], 1);
    EXPECT_EQ(e.GetCurrentButton(), 4);
    EXPECT_EQ(e.state.domain, before.domain);
    EXPECT_NE(e.state.menuFlag, 0);
    EXPECT_EQ(e.state.vts, before.vts);
    EXPECT_EQ(e.state.pgcn, before.pgcn);
    EXPECT_EQ(e.state.cell, before.cell);
    // Phase and command index also stay, so the post-commands have not been started behind the
    // menu.
    EXPECT_EQ(e.state.phase, before.phase);
    EXPECT_EQ(e.state.commandIndex, before.commandIndex);

    // Its end runs the post-commands.
    EXPECT_EQ(e.PlayDVD("AV_TS", 0), 0);
    // The title reached is the one in the command written above, which proves that the edited
    // post-commands ran.
    EXPECT_EQ(e.state.domain, CDVDEmulator::DOMAIN_TITLE);
    EXPECT_EQ(e.state.ttn, 1);
}

// "still-cell", with a cell command that only sets GPRM1 given to the 2 s
// still cell 3 of title 1: when the still is over, playback goes on with
// cell 4 (the command links nowhere); the post-commands (a jump to title 2)
// wait for the PGC's end.
TEST(NavigationEmulator, ACellCommandWithoutALinkGoesOnWithTheNextCell) {
    Loaded loaded(corpusPackage("still-cell"));
    CDVDEmulator& e = loaded.emulator;
    e.ResetState();
    ASSERT_EQ(e.PlayDVD("AV_TS", -1), 0) << "title 1";
    CPGCI* pgc = e.GetCurrentPGC();
    ASSERT_NE(pgc, nullptr);
    ASSERT_EQ(pgc->GetNumberOfCells(), 5);
    const unsigned char setGprm1[8] = {0x71, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    std::memcpy(pgc->cellCommands[0], setGprm1, sizeof(setGprm1));
    pgc->cellCommandCount = 1;
    // The last category byte of cell 3, at index 2, names its cell command, counted from 1. The
    // command at index 0 and the count of 1 have to agree with it.
    pgc->cellPlayback[2].category[3] = 1;
    const unsigned char part3[8] = {0x30, 0x05, 0x00, 0x03, 0x00, static_cast<unsigned char>(e.state.vtsTtn), 0, 0};
    e.EvaluateJumpVTS_PTT(part3);
    ASSERT_EQ(e.PlayDVD("AV_TS", 0), 0);
    ASSERT_EQ(e.state.cell, 3);
    ASSERT_EQ(e.cellStillTime, 2);

    ASSERT_EQ(e.PlayDVD("AV_TS", 0), 0) << "the still is over";
    // The command ran when the still ended, not when the cell was entered, as the still had to be
    // over first.
    EXPECT_EQ(e.state.gprm[1], 1);
    EXPECT_EQ(e.state.domain, CDVDEmulator::DOMAIN_TITLE);
    EXPECT_EQ(e.state.ttn, 1);
    EXPECT_EQ(e.state.cell, 4);
    // Still among the cells: a command without a link must not be taken for the end of the PGC,
    // where the post-commands would lead to title 2.
    EXPECT_EQ(e.state.phase, CDVDEmulator::PHASE_CELLS);
}
