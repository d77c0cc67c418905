// A package holding cell-index records described in JSON (written by
// support/write-cell-index, python3), and the records read from it as the
// remuxer reads an index: one after the other until its end.
#pragma once

#include "support/TestSupport.h"

#include "discmedia/CCellInformation.h"
#include "discmedia/CMP4Parameters.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QeraTest {

class CellIndexPackage {
public:
    explicit CellIndexPackage(const std::string& json) {
        writeFile(_dir.file("index.json"), json);
        const CommandResult r = runShell(std::string(SYSTEM_PYTHON) + " " + QERA_SOURCE_DIR +
                                         "/tests/support/write-cell-index " + shellQuote(_dir.file("index.json")) +
                                         " " + shellQuote(_dir.file("package.zip")));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(_zip.OpenFile(_dir.file("package.zip").c_str()));
        _index.reset(new CVirtualFileSystem(&_zip));
        EXPECT_TRUE(_index->OpenFile("AV_TS\\VTS_01_1.ASI"));
        for (int i = 0; i < 100 && _index->CurrentFilePosition() < _index->FileLength(); ++i) {
            records.emplace_back(new CCellInformation(_index.get(), 0, &mask));
        }
        EXPECT_GE(_index->CurrentFilePosition(), _index->FileLength()) << "the reading must end";
    }

    // Adds record i as the remuxer does: capturing the codec parameters
    // while the movie has none.
    bool add(CMP4Parameters& m, size_t i, bool chapterStart = false) {
        bool capture[CMP4Parameters::AUDIO_STREAMS];
        for (int j = 0; j < CMP4Parameters::AUDIO_STREAMS; ++j) {
            capture[j] = m.audioSampleRate[j] == 0;
        }
        return records.at(i)->AddCell(&m, m.videoWidth == 0, capture, chapterStart);
    }

    int mask = 0;
    std::vector<std::unique_ptr<CCellInformation>> records;

private:
    TempDir _dir;
    CZIPFile _zip;
    std::unique_ptr<CVirtualFileSystem> _index;
};

} // namespace QeraTest
