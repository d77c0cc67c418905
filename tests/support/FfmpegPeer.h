// Running ffmpeg and ffprobe as the peers of the MP4 writer's tests.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace QeraTest {

// The lines of a text that are not empty, in order.
inline std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

// The output of a shell command that must succeed (a failure is reported
// with the command and its output).
inline std::string runOrFail(const std::string& command) {
    const CommandResult r = runShell(command);
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
    return r.output;
}

// mediainfo's byte-by-byte listing of a file, each run of spaces made one
// (the listing aligns its columns with them).
inline std::string mediaInfoDetails(const std::string& file) {
    std::string details;
    for (const char c : runOrFail("mediainfo --Details=1 " + shellQuote(file))) {
        if (c != ' ' || details.empty() || details.back() != ' ') {
            details += c;
        }
    }
    return details;
}

// The checksums of the decoded frames of a framemd5 listing, in order.
inline std::vector<std::string> frameHashes(const std::string& input, const std::string& map) {
    std::vector<std::string> hashes;
    for (const std::string& line : nonEmptyLines(runOrFail("ffmpeg -nostdin -v error -i " + shellQuote(input) + " " +
                                                           map + " -f framemd5 - 2>/dev/null"))) {
        if (line[0] != '#') {
            hashes.push_back(line.substr(line.rfind(' ') + 1));
        }
    }
    return hashes;
}

} // namespace QeraTest
