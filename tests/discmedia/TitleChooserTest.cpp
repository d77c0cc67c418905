// The title chooser on the corpus packages against lsdvd -x on the same
// discs' VIDEO_TS folders, and on packages whose title sets were edited to
// show angle blocks, equal lengths and missing files.
#include "support/DiscCorpus.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/CNavigation.h"
#include "discmedia/CVTSI.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// An audio or subtitle line of lsdvd cut after its language code
// ("\tAudio: 1, Language: en"); other lines as they are.
std::string cutAfterLanguage(const std::string& line) {
    const std::string language = ", Language: ";
    for (const std::string kind : {"\tAudio: ", "\tSubtitle: "}) {
        if (line.compare(0, kind.size(), kind) != 0) {
            continue;
        }
        const std::size_t digits = line.find_first_not_of("0123456789", kind.size());
        if (digits == kind.size() || digits == std::string::npos ||
            line.compare(digits, language.size(), language) != 0 || line.size() < digits + language.size() + 2) {
            return line;
        }
        return line.substr(0, digits + language.size() + 2);
    }
    return line;
}

// lsdvd's title lines, with each stream line cut after its language code
// and the palettes left out (the tool prints neither codecs nor palettes).
std::string lsdvdTitles(const std::string& folder) {
    const CommandResult r = runShell("lsdvd -x " + shellQuote(folder) + " 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(r.output);
    std::string out;
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        started = started || line.rfind("Title: ", 0) == 0;
        if (!started || line.find("\tPalette:") == 0) {
            continue;
        }
        out += cutAfterLanguage(line) + "\n";
    }
    return out;
}

std::string discTitles(const std::string& package) {
    const CommandResult r = runShell(std::string(QERA_DISC_TITLES) + " " + shellQuote(package));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

int longestTrack(const std::string& listing) {
    const size_t at = listing.find("Longest track: ");
    return at == std::string::npos ? -1 : std::stoi(listing.substr(at + 15));
}

unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(&s[0]); }

// A package of the corpus disc with its IFOs replaced (name, bytes) and
// some entries left out, written by python's zipfile.
std::string editedPackage(const TempDir& dir, const std::string& disc, const std::vector<std::pair<std::string, std::string>>& replaced,
                          const std::vector<std::string>& dropped = {}) {
    const std::string out = dir.file(disc + "-edited.velldvd");
    std::vector<std::string> args = {corpusPackage(disc), out};
    for (const auto& r : replaced) {
        const std::string path = dir.file(r.first);
        writeFile(path, r.second);
        args.push_back("AV_TS/" + r.first + "=" + path);
    }
    for (const auto& d : dropped) {
        args.push_back("AV_TS/" + d + "=");
    }
    const CommandResult r = runPython(dir.path(),
                                      "import sys, zipfile\n"
                                      "src, out = sys.argv[1:3]\n"
                                      "edits = dict(a.split('=', 1) for a in sys.argv[3:])\n"
                                      "with zipfile.ZipFile(src) as a, zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as b:\n"
                                      "    for info in a.infolist():\n"
                                      "        if info.filename in edits:\n"
                                      "            if edits[info.filename]:\n"
                                      "                b.write(edits[info.filename], info.filename)\n"
                                      "        else:\n"
                                      "            b.writestr(info.filename, a.read(info.filename))\n",
                                      args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

// The byte offset of PGC n (1-based) of the title set file's VTS_PGCIT.
size_t pgcOffset(std::string& ifo, int n) {
    const size_t pgcit = static_cast<size_t>(ReadBE32(bytesOf(ifo) + CVTSI::VTS_PTT_SRPT_SECTOR + 4)) * 2048;
    return pgcit + ReadBE32(bytesOf(ifo) + pgcit + 8 * n + 4);
}

} // namespace

TEST(TitleChooser, ToolAgreesWithLsdvdOnEveryCorpusDisc) {
    for (const std::string& disc : corpusDiscs()) {
        SCOPED_TRACE(disc);
        const std::string ours = discTitles(corpusPackage(disc));
        const std::string reference = lsdvdTitles(corpusFolder(disc));
        ASSERT_NE(reference.find("Title: 01"), std::string::npos) << reference;
        EXPECT_EQ(ours.substr(0, ours.find("Main title: ")), reference);

        // The chooser's main title is lsdvd's longest track.
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(corpusPackage(disc).c_str()));
        CNavigation navigation(&zip);
        _CellIdentifier cells[CNavigation::MAX_CELLS];
        int count = -1;
        int vts = 0;
        bool wide = true;
        ASSERT_TRUE(navigation.OpenMainTitle(1, &vts, cells, &count, &wide));
        EXPECT_EQ(navigation.GetOpenedTitle(), longestTrack(reference));
        EXPECT_GT(count, 0);
        EXPECT_TRUE(cells[0].chapterStart);
        EXPECT_FALSE(wide);
    }
}

TEST(TitleChooser, CellsAndStreamsOfATitle) {
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(corpusPackage("chapters-ntsc").c_str()));
    CNavigation navigation(&zip);
    ASSERT_EQ(navigation.GetTitleCount(), 3);
    _CellIdentifier cells[CNavigation::MAX_CELLS];
    int count = 0;
    int vts = 0;
    bool wide = false;
    // Title 2: the clip twice (dvdauthor stores it once, as VOB 1 of four
    // cells), chapters at cells 1, 4 and 5 of 8.
    ASSERT_TRUE(navigation.OpenTitle(2, 1, &vts, cells, &count, &wide));
    EXPECT_EQ(vts, 1);
    ASSERT_EQ(count, 8);
    std::string starts;
    for (int i = 0; i < count; ++i) {
        starts += cells[i].chapterStart ? '1' : '0';
    }
    EXPECT_EQ(starts, "10011000");
    EXPECT_EQ(cells[3].vobId, 1);
    EXPECT_EQ(cells[3].cellId, 4);
    EXPECT_EQ(cells[4].vobId, 1);
    EXPECT_EQ(cells[4].cellId, 1);

    CZIPFile streamsZip;
    ASSERT_TRUE(streamsZip.OpenFile(corpusPackage("streams").c_str()));
    CNavigation streams(&streamsZip);
    ASSERT_TRUE(streams.OpenTitle(1, 1, &vts, cells, &count, &wide));
    EXPECT_EQ(streams.GetAudioStreamCount(), 2);
    EXPECT_TRUE(streams.IsAudioAvailable(0));
    EXPECT_TRUE(streams.IsAudioAvailable(1));
    EXPECT_FALSE(streams.IsAudioAvailable(2));
    EXPECT_EQ(streams.GetAudioLanguage(0), static_cast<unsigned>('e' << 8 | 'n'));
    EXPECT_EQ(streams.GetAudioLanguage(1), static_cast<unsigned>('d' << 8 | 'e'));

    // Outside the titles: false and no cells.
    count = 5;
    EXPECT_FALSE(navigation.OpenTitle(0, 1, &vts, cells, &count, &wide));
    EXPECT_EQ(count, 0);
    count = 5;
    EXPECT_FALSE(navigation.OpenTitle(4, 1, &vts, cells, &count, &wide));
    EXPECT_EQ(count, 0);
}

TEST(TitleChooser, AngleBlockGivesOnlyTheChosenAngle) {
    // Cells 1 to 3 of title 3 (chapters-ntsc) made an angle block.
    TempDir dir;
    std::string ifo = readFile(corpusVideoTs("chapters-ntsc") + "/VTS_01_0.IFO");
    const size_t pgc = pgcOffset(ifo, 3);
    const size_t playback = pgc + ReadBE16(bytesOf(ifo) + pgc + CPGCI::PGC_CELL_PLAYBACK_OFFSET);
    const unsigned char modes[3] = {0x50, 0x90, 0xD0}; // first, in and last cell of an angle block
    for (int c = 0; c < 3; ++c) {
        ifo[playback + 24 * c] = static_cast<char>(modes[c]);
    }
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(editedPackage(dir, "chapters-ntsc", {{"VTS_01_0.IFO", ifo}}).c_str()));
    CNavigation navigation(&zip);
    _CellIdentifier cells[CNavigation::MAX_CELLS];
    int count = 0;
    int vts = 0;
    bool wide = false;
    ASSERT_TRUE(navigation.OpenTitle(3, 2, &vts, cells, &count, &wide));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(cells[0].cellId, 2);
    EXPECT_EQ(cells[1].cellId, 4);
}

TEST(TitleChooser, EachAngleOfTheCorpusAngleBlockPlaysItsOwnCell) {
    // "angles": cell 1, the block of cells 2 (angle 1) and 3 (angle 2), cell 4
    // (a chapter of its own); each cell is VOB n cell 1.
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(corpusPackage("angles").c_str()));
    CNavigation navigation(&zip);
    const struct {
        int angle;
        const char* vobs;
    } cases[] = {{1, "124"}, {2, "134"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        _CellIdentifier cells[CNavigation::MAX_CELLS];
        int count = 0;
        int vts = 0;
        bool wide = false;
        ASSERT_TRUE(navigation.OpenTitle(1, c.angle, &vts, cells, &count, &wide));
        std::string vobs;
        std::string starts;
        for (int i = 0; i < count; ++i) {
            vobs += static_cast<char>('0' + cells[i].vobId);
            starts += cells[i].chapterStart ? '1' : '0';
            EXPECT_EQ(cells[i].cellId, 1);
        }
        EXPECT_EQ(vobs, c.vobs);
        EXPECT_EQ(starts, "111");
    }
}

TEST(TitleChooser, EqualLengthsTakeTheFirst) {
    // Titles 1 and 3 of chapters-ntsc made as long as title 2 (frames
    // differ, which the choice ignores): the main title is 1.
    TempDir dir;
    std::string ifo = readFile(corpusVideoTs("chapters-ntsc") + "/VTS_01_0.IFO");
    const size_t second = pgcOffset(ifo, 2);
    for (int n : {1, 3}) {
        const size_t at = pgcOffset(ifo, n);
        ifo.replace(at + CPGCI::PGC_PLAYBACK_TIME, 3, ifo.substr(second + CPGCI::PGC_PLAYBACK_TIME, 3));
        ifo[at + CPGCI::PGC_PLAYBACK_TIME + 3] = static_cast<char>(0xC1);
    }
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(editedPackage(dir, "chapters-ntsc", {{"VTS_01_0.IFO", ifo}}).c_str()));
    CNavigation navigation(&zip);
    EXPECT_EQ(navigation.ChooseMainTitle(), 1);
}

TEST(TitleChooser, MissingOrDamagedFiles) {
    TempDir dir;
    _CellIdentifier cells[CNavigation::MAX_CELLS];
    int count = 0;
    int vts = 0;
    bool wide = false;
    {
        // No video manager: no titles, every open fails.
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(editedPackage(dir, "streams", {}, {"VIDEO_TS.IFO"}).c_str()));
        CNavigation navigation(&zip);
        EXPECT_EQ(navigation.GetTitleCount(), 0);
        EXPECT_FALSE(navigation.OpenMainTitle(1, &vts, cells, &count, &wide));
        EXPECT_FALSE(navigation.OpenTitle(1, 1, &vts, cells, &count, &wide));
    }
    {
        // The second title set missing: its titles fail, the main title is
        // chosen among the others.
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(editedPackage(dir, "two-titlesets", {}, {"VTS_02_0.IFO"}).c_str()));
        CNavigation navigation(&zip);
        ASSERT_EQ(navigation.GetTitleCount(), 3);
        EXPECT_EQ(navigation.ChooseMainTitle(), 1);
        EXPECT_FALSE(navigation.OpenTitle(2, 1, &vts, cells, &count, &wide));
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(navigation.OpenTitle(1, 1, &vts, cells, &count, &wide));
    }
    {
        // A title set whose PGC count lies beyond the model is refused.
        std::string ifo = readFile(corpusVideoTs("streams") + "/VTS_01_0.IFO");
        const size_t pgcit = static_cast<size_t>(ReadBE32(bytesOf(ifo) + CVTSI::VTS_PTT_SRPT_SECTOR + 4)) * 2048;
        WriteBE16(bytesOf(ifo) + pgcit, 1000);
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(editedPackage(dir, "streams", {{"VTS_01_0.IFO", ifo}}).c_str()));
        CNavigation navigation(&zip);
        EXPECT_FALSE(navigation.OpenTitle(1, 1, &vts, cells, &count, &wide));
        EXPECT_EQ(count, 0);
    }
}
