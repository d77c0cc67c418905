// A small reader of MP4 box trees for the tests: the boxes of a byte range,
// and the boxes found along a path of types ("moov/trak/tkhd").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QeraTest {

struct Mp4Box {
    std::string type;
    size_t begin = 0;   // of the box head
    size_t length = 0;  // of the whole box
    size_t payload = 0; // where the contents after the head begin
};

inline uint32_t be32(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

inline uint16_t be16(const std::string& s, size_t at) {
    return static_cast<uint16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}

// The boxes back to back in [begin, end); stops at a box that does not fit.
inline std::vector<Mp4Box> mp4Boxes(const std::string& s, size_t begin, size_t end) {
    std::vector<Mp4Box> boxes;
    while (begin + 8 <= end && begin + 8 <= s.size()) {
        Mp4Box box;
        box.begin = begin;
        box.length = be32(s, begin);
        box.type = s.substr(begin + 4, 4);
        box.payload = begin + 8;
        if (box.length < 8 || begin + box.length > end) {
            break;
        }
        boxes.push_back(box);
        begin += box.length;
    }
    return boxes;
}

// Every box at the end of path below [begin, end) ("moov/trak" gives each
// track box). Container boxes are entered at their payload; "stsd" and
// sample entries are not containers here.
inline std::vector<Mp4Box> mp4Find(const std::string& s, const std::string& path, size_t begin = 0,
                                   size_t end = std::string::npos) {
    if (end == std::string::npos) {
        end = s.size();
    }
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    std::vector<Mp4Box> found;
    for (const Mp4Box& box : mp4Boxes(s, begin, end)) {
        if (box.type != first) {
            continue;
        }
        if (slash == std::string::npos) {
            found.push_back(box);
        } else {
            for (const Mp4Box& inner : mp4Find(s, path.substr(slash + 1), box.payload, box.begin + box.length)) {
                found.push_back(inner);
            }
        }
    }
    return found;
}

} // namespace QeraTest
