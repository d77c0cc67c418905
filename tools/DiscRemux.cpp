// Writes the virtual MP4 of one title of a DVD-structured movie package to
// a file, read through the title remuxer as the playback server reads it:
//
//   disc-remux PACKAGE OUT.mp4 [title:N] [audio:N] [piece:BYTES]
//   disc-remux PACKAGE OUT.mp4 nav [ACTION...]
//
// title:N takes title N from the package's tables (0, the default: the main
// title) with the audio stream N first. nav plays the navigation from the
// first play with the actions of disc-nav-trace ("play", "press:N",
// "menu:N", "title:N") and remuxes the piece it then selects.
#include "discmedia/CDVDEmulator.h"
#include "discmedia/CVellToMP4.h"
#include "discmedia/CZIPFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

const char* const FOLDER = "AV_TS";

bool PlayScript(CDVDEmulator& emulator, int argc, char** argv, int first) {
    // The emulator announces the menu buttons it finds on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return false;
    }
    emulator.ResetState();
    int result = emulator.PlayDVD(FOLDER, -1);
    for (int i = first; i < argc && result >= 0; ++i) {
        int n = 0;
        if (std::strcmp(argv[i], "play") == 0) {
            result = emulator.PlayDVD(FOLDER, 0);
        } else if (std::sscanf(argv[i], "press:%d", &n) == 1) {
            result = emulator.PlayDVD(FOLDER, n);
        } else if (std::sscanf(argv[i], "menu:%d", &n) == 1) {
            if (emulator.MenuCall(n)) {
                result = emulator.PlayDVD(FOLDER, -1);
            }
        } else if (std::sscanf(argv[i], "title:%d", &n) == 1) {
            emulator.Title_Play(n);
            result = emulator.PlayDVD(FOLDER, 0);
        } else {
            std::fprintf(stderr, "unknown action %s\n", argv[i]);
            return false;
        }
    }
    if (result < 0) {
        std::fprintf(stderr, "the navigation ended before the last action\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: disc-remux PACKAGE OUT.mp4 [title:N] [audio:N] [piece:BYTES]\n"
                             "       disc-remux PACKAGE OUT.mp4 nav [ACTION...]\n");
        return 2;
    }
    CZIPFile zip;
    if (!zip.OpenFile(argv[1])) {
        std::fprintf(stderr, "cannot open the package %s\n", argv[1]);
        return 1;
    }
    CVellToMP4 remuxer;
    remuxer.OpenVellFile(&zip);
    int title = 0;
    int audio = 0;
    int piece = 1 << 20;
    bool built = false;
    CDVDEmulator emulator;
    if (argc > 3 && std::strcmp(argv[3], "nav") == 0) {
        if (!emulator.SetDVDFilesFromZip(&zip) || !PlayScript(emulator, argc, argv, 4)) {
            std::fprintf(stderr, "cannot play the navigation of %s\n", argv[1]);
            return 1;
        }
        built = remuxer.PlayThisItem(&emulator, true);
    } else {
        for (int i = 3; i < argc; ++i) {
            if (std::sscanf(argv[i], "title:%d", &title) != 1 && std::sscanf(argv[i], "audio:%d", &audio) != 1 &&
                (std::sscanf(argv[i], "piece:%d", &piece) != 1 || piece <= 0)) {
                std::fprintf(stderr, "unknown argument %s\n", argv[i]);
                return 2;
            }
        }
        if (!remuxer.ConvertTitle(title, 0)) {
            std::fprintf(stderr, "%s\n", remuxer.GetError());
            return 1;
        }
        built = remuxer.SetParameter(audio, 0, 0);
    }
    if (!built) {
        std::fprintf(stderr, "cannot remux %s: %s\n", remuxer.GetIndexName(), remuxer.GetError());
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(piece));
    const unsigned length = remuxer.GetFileLen();
    for (unsigned position = 0; position < length;) {
        const int n = remuxer.Read(buffer.data(), position, piece);
        if (n <= 0) {
            std::fprintf(stderr, "reading at %u: %s\n", position, n < 0 ? remuxer.GetError() : "no bytes");
            std::fclose(out);
            return 1;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            std::fclose(out);
            return 1;
        }
        position += static_cast<unsigned>(n);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
