// The corpus of DVD-Video discs that tests/support/make-disc-corpus
// authors with dvdauthor (built by the CTest fixture before these tests):
// each disc's VIDEO_TS folder and its movie package, and their twins.
#pragma once

#include "support/TestSupport.h"

#include "discmedia/CVirtualFileSystem.h"

#include <fstream>
#include <string>
#include <vector>

namespace QeraTest {

inline std::vector<std::string> corpusDiscs() {
    std::vector<std::string> discs;
    std::ifstream list(std::string(QERA_DISC_CORPUS) + "/discs");
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) {
            discs.push_back(line);
        }
    }
    return discs;
}

inline std::string corpusPackage(const std::string& disc) { return std::string(QERA_DISC_CORPUS) + "/" + disc + ".velldvd"; }
inline std::string corpusFolder(const std::string& disc) { return std::string(QERA_DISC_CORPUS) + "/" + disc; }
inline std::string corpusVideoTs(const std::string& disc) { return corpusFolder(disc) + "/VIDEO_TS"; }

// The H.264/AAC twins that tests/support/make-h264-corpus writes of each
// disc: the same information files, the new packs, the cell indexes
// (".ASI") and "NavInfo.ifn" in the package; the VIDEO_TS folder with the
// new VOBs; and the packed elementary streams of each domain
// ("<domain>.h264", "<domain>-a<j>.aac").
inline std::string h264Package(const std::string& disc) { return std::string(QERA_H264_CORPUS) + "/" + disc + ".velldvd"; }
inline std::string h264VideoTs(const std::string& disc) { return std::string(QERA_H264_CORPUS) + "/" + disc + "/VIDEO_TS"; }
inline std::string h264Streams(const std::string& disc) { return std::string(QERA_H264_CORPUS) + "/" + disc + "/streams"; }

// The whole view, read in pieces of the given size.
inline std::string readView(CVirtualFileSystem& view, int piece = 65536) {
    std::string data;
    std::vector<char> buffer(static_cast<size_t>(piece));
    view.Seek(0);
    for (;;) {
        const int n = view.ReadBytes(buffer.data(), piece);
        if (n <= 0) {
            break;
        }
        data.append(buffer.data(), static_cast<size_t>(n));
    }
    return data;
}

} // namespace QeraTest
