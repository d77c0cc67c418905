// Prints the titles of a DVD-structured movie package in the terms lsdvd
// uses for a disc: per title its length, chapters, cells and streams, then
// the longest track (the title the chooser takes as the main title).
#include "discmedia/ByteOrder.h"
#include "discmedia/CNavigation.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CZIPFile.h"

#include <cstdio>

namespace {

// Milliseconds of a playback time as lsdvd counts them: the frames at 25
// or 29.97 frames per second.
long Milliseconds(const _PGC_PB_TM& t) {
    // Each nibble holds one decimal digit, so 0x25 reads as 2 * 10 + 5 = 25.
    auto bcd = [](unsigned char v) { return (v >> 4) * 10 + (v & 0x0F); };
    long ms = bcd(t.hour) * 3600000L + bcd(t.minute) * 60000L + bcd(t.second) * 1000L;
    // The top two bits of the frame byte carry the rate code and the low six the frame count in
    // BCD. With 0x52 the code is 1 (25 fps) and the count 12, which adds 480 ms. Codes 0 and 2
    // name no rate, so the frames are then left out.
    const int rate = (t.frame_u & 0xC0) >> 6;
    const double fps = rate == 1 ? 25.00 : (rate == 3 ? 29.97 : -1.0);
    if (fps > 0) {
        ms += static_cast<long>(bcd(t.frame_u & 0x3F) * 1000.0 / fps);
    }
    return ms;
}

void PrintLength(const char* label, long ms) {
    // Each unit is cut off before the next is taken: 3723480 ms prints as 01:02:03.480.
    std::printf("%s%02ld:%02ld:%02ld.%03ld", label, ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
}

void PrintLanguage(const unsigned char* attribute) {
    // The two letters sit in bytes 2 and 3 of audio and subpicture attributes alike, so one
    // function serves both. A zero first letter means no language is given.
    if (attribute[2] == 0) {
        std::printf("xx");
    } else {
        std::printf("%c%c", attribute[2], attribute[3]);
    }
}

} // namespace

// Exits with 2 for wrong arguments and 1 for a package that cannot be opened or has no titles. A
// single unreadable title is only reported and still ends in 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: disc-titles PACKAGE\n");
        return 2;
    }
    CZIPFile zip;
    if (!zip.OpenFile(argv[1])) {
        std::fprintf(stderr, "%s: not a readable movie package\n", argv[1]);
        return 1;
    }
    CNavigation navigation(&zip);
    if (navigation.GetTitleCount() == 0) {
        std::fprintf(stderr, "%s: no video manager with titles\n", argv[1]);
        return 1;
    }
    // Starting below zero lets a title of length 0 count. The strict comparison further down keeps
    // the first of equally long titles.
    long longest = -1;
    int longestTrack = 0;
    for (int t = 1; t <= navigation.GetTitleCount(); ++t) {
        _ATT_SRP entry;
        navigation.GetVideoManager().ttSrpt->GetTitleInformation(t, &entry);
        CVTSI set;
        int pgcNumber = 0;
        // LongestPgc runs only once the title set has loaded, and 0 from it means no usable PGC.
        // Either failure skips the title, which then takes no part in the longest track.
        if (!CNavigation::LoadTitleSet(&zip, entry.title_set_nr, &set) ||
            (pgcNumber = CNavigation::LongestPgc(set, entry.vts_ttn, nullptr)) == 0) {
            std::printf("Title: %02d, unreadable\n", t);
            continue;
        }
        _CellIdentifier cells[CNavigation::MAX_CELLS];
        int count = 0;
        int vts = 0;
        bool wide = false;
        // IsAudioAvailable is given a stream index but no title, so title t is opened ahead of it.
        // Of the values filled in here, only vts is printed later.
        navigation.OpenTitle(t, 1, &vts, cells, &count, &wide);
        const CPGCI& pgc = *set.vtsPgcit->GetPgc(pgcNumber);
        const long length = Milliseconds(pgc.GetPlaybackTime());
        if (length > longest) {
            longest = length;
            longestTrack = t;
        }
        int audio = 0;
        for (int i = 0; i < 8; ++i) {
            audio += navigation.IsAudioAvailable(i) ? 1 : 0;
        }
        int subpictures = 0;
        for (int i = 0; i < 32; ++i) {
            // The top bit of each four-byte control entry says whether the PGC has that stream.
            // This count covers all 32 entries, while the subtitle list below also stops at the
            // title set's stream count.
            subpictures += (pgc.header[CPGCI::PGC_SUBP_CONTROL + 4 * i] >> 7) & 1;
        }
        std::printf("Title: %02d, ", t);
        PrintLength("Length: ", length);
        // The PGC's cells, as the cell list below gives them: an angle block
        // counts all its angles, not only the cells that angle 1 plays.
        std::printf(" Chapters: %02d, Cells: %02d, Audio streams: %02d, Subpictures: %02d\n", pgc.GetNumberOfPrograms(),
                    pgc.GetNumberOfCells(), audio, subpictures);
        const unsigned char* video = set.mat + CVTSI::TITLE_VIDEO_ATTR;
        // One byte packs three answers: 0x4C gives 0 in bits 4-5 (NTSC), 3 in bits 2-3 (16/9) and
        // 0 in the low two (P&S + Letter).
        const bool ntsc = ((video[0] >> 4) & 3) == 0;
        const int size = (video[1] >> 2) & 3;
        const int width = size == 0 ? 720 : (size == 1 ? 704 : 352);
        // Size code 3 alone halves the height, to 240 lines for NTSC or 288 for PAL; codes 2 and 3
        // share the width 352.
        const int height = (ntsc ? 480 : 576) / (size == 3 ? 2 : 1);
        const char* frames[] = {"-1.00", "25.00", "-1.00", "29.97"};
        const char* formats[] = {"P&S + Letter", "Pan&Scan", "Letterbox", "?"};
        std::printf("\tVTS: %02d, TTN: %02d, FPS: %s, Format: %s, Aspect ratio: %s, Width: %d, Height: %d, DF: %s\n", vts,
                    entry.vts_ttn, frames[(pgc.GetPlaybackTime().frame_u & 0xC0) >> 6], ntsc ? "NTSC" : "PAL",
                    ((video[0] >> 2) & 3) == 3 ? "16/9" : "4/3", width, height, formats[video[0] & 3]);
        std::printf("\tNumber of Angles: %d\n", entry.nr_of_angles);
        const int streams = set.mat[CVTSI::TITLE_AUDIO_COUNT];
        // i is the stream's slot and shown the printed number: with slots 0 and 2 available the
        // lines say 1 and 2, but the languages come from attribute entries 0 and 2.
        for (int i = 0, shown = 0; i < streams && i < 8; ++i) {
            if (!navigation.IsAudioAvailable(i)) {
                continue;
            }
            std::printf("\tAudio: %d, Language: ", ++shown);
            PrintLanguage(set.mat + CVTSI::TITLE_AUDIO_ATTR + 8 * i);
            std::printf("\n");
        }
        for (int p = 1; p <= pgc.GetNumberOfPrograms(); ++p) {
            const int first = pgc.programMap[p - 1];
            // A program ends where the next one starts, the last one after the final cell. With a
            // map of 1, 4 and six cells, the chapters cover cells 1-3 and 4-6.
            const int next = p < pgc.GetNumberOfPrograms() ? pgc.programMap[p] : pgc.GetNumberOfCells() + 1;
            long chapter = 0;
            for (int c = first; c < next; ++c) {
                _C_PBI cell;
                if (pgc.GetCell(c, &cell, nullptr)) {
                    // Every cell read in the range is added, including the alternatives of an
                    // angle block.
                    chapter += Milliseconds(cell.playback_time);
                }
            }
            std::printf("\tChapter: %02d, ", p);
            PrintLength("Length: ", chapter);
            std::printf(", Start Cell: %02d\n", first);
        }
        for (int c = 1; c <= pgc.GetNumberOfCells(); ++c) {
            _C_PBI cell;
            pgc.GetCell(c, &cell, nullptr);
            std::printf("\tCell: %02d, ", c);
            PrintLength("Length: ", Milliseconds(cell.playback_time));
            std::printf("\n");
        }
        const int subpictureStreams = set.mat[CVTSI::TITLE_SUBP_COUNT];
        for (int i = 0, shown = 0; i < subpictureStreams && i < 32; ++i) {
            if (((pgc.header[CPGCI::PGC_SUBP_CONTROL + 4 * i] >> 7) & 1) == 0) {
                continue;
            }
            std::printf("\tSubtitle: %02d, Language: ", ++shown);
            PrintLanguage(set.mat + CVTSI::TITLE_SUBP_ATTR + 6 * i);
            std::printf("\n");
        }
    }
    // Stays 00 when no title could be read.
    std::printf("Longest track: %02d\n", longestTrack);
    std::printf("Main title: %02d\n", navigation.ChooseMainTitle());
    return 0;
}
