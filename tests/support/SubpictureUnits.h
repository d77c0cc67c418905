// Subpicture units for the decoder's checks: gathered from the packs of a
// DVD-Video pack file (private stream 1, subpicture stream 0x20 + n), and
// built by hand from lines of runs for the cases that no authoring tool
// writes. Header-only, for the tests and the benchmark alike.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QeraTest {

struct SubpictureUnit {
    int64_t pts = 0; // 90 kHz, of the unit's first packet
    std::string bytes;
};

// The units of one subpicture stream of a program stream made of
// 2048-byte packs, in stream order; a unit is complete once the size of
// its header has arrived.
inline std::vector<SubpictureUnit> subpictureUnits(const std::string& packs, int stream = 0) {
    std::vector<SubpictureUnit> units;
    SubpictureUnit current;
    const auto* data = reinterpret_cast<const unsigned char*>(packs.data());
    for (size_t sector = 0; sector + 2048 <= packs.size(); sector += 2048) {
        const unsigned char* pack = data + sector;
        if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) {
            continue;
        }
        size_t pos = 14 + (pack[13] & 7);
        while (pos + 6 <= 2048 && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
            const int id = pack[pos + 3];
            const size_t end = pos + 6 + (static_cast<size_t>(pack[pos + 4]) << 8 | pack[pos + 5]);
            if (end > 2048) {
                break;
            }
            const size_t header = pos + 9 + pack[pos + 8];
            if (id == 0xBD && header < end && pack[header] == 0x20 + stream) {
                if (current.bytes.empty() && (pack[pos + 7] & 0x80) != 0) {
                    const unsigned char* p = pack + pos + 9;
                    current.pts = static_cast<int64_t>((p[0] >> 1) & 7) << 30 | static_cast<int64_t>(p[1]) << 22 |
                                  static_cast<int64_t>(p[2] >> 1) << 15 | static_cast<int64_t>(p[3]) << 7 | (p[4] >> 1);
                }
                current.bytes.append(reinterpret_cast<const char*>(pack + header + 1), end - header - 1);
                const auto* u = reinterpret_cast<const unsigned char*>(current.bytes.data());
                const size_t size = current.bytes.size() >= 2 ? (static_cast<size_t>(u[0]) << 8 | u[1]) : 0;
                if (size > 0 && current.bytes.size() >= size) {
                    current.bytes.resize(size);
                    units.push_back(current);
                    current = SubpictureUnit();
                }
            }
            pos = end;
        }
    }
    return units;
}

// Writes DVD-Video run-length codes: runs of (length, pixel value), a
// length of 0 meaning the rest of the line; every line ends on a byte.
class RunWriter {
public:
    void run(int length, int value) {
        if (length == 0) {
            bits(value, 16);
        } else if (length < 4) {
            bits(length << 2 | value, 4);
        } else if (length < 16) {
            bits(length << 2 | value, 8);
        } else if (length < 64) {
            bits(length << 2 | value, 12);
        } else {
            bits(length << 2 | value, 16);
        }
    }
    void endLine() {
        while (m_count % 8 != 0) {
            bits(0, 1);
        }
    }
    void line(const std::vector<std::pair<int, int>>& runs) {
        for (const auto& r : runs) {
            run(r.first, r.second);
        }
        endLine();
    }
    std::string bytes() const { return m_bytes; }

private:
    void bits(int value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_count % 8 == 0) {
                m_bytes.push_back('\0');
            }
            if ((value >> i) & 1) {
                m_bytes.back() = static_cast<char>(m_bytes.back() | (0x80 >> (m_count % 8)));
            }
            ++m_count;
        }
    }
    std::string m_bytes;
    int m_count = 0;
};

// The bytes of one field: lines given as their runs.
inline std::string runLines(const std::vector<std::vector<std::pair<int, int>>>& lines) {
    RunWriter w;
    for (const auto& l : lines) {
        w.line(l);
    }
    return w.bytes();
}

// A unit of two fields and a chain of control sequences, each given as
// its delay and its command bytes (without the end command). The last
// sequence links to itself.
struct UnitPlan {
    std::string top;
    std::string bottom;
    std::vector<std::pair<int, std::string>> sequences;
};

inline std::string be16(int v) { return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

inline std::string buildUnit(const UnitPlan& plan) {
    std::string unit = be16(0) + be16(0) + plan.top + plan.bottom;
    std::vector<size_t> starts;
    size_t pos = unit.size();
    for (const auto& s : plan.sequences) {
        starts.push_back(pos);
        pos += 4 + s.second.size() + 1;
    }
    for (size_t i = 0; i < plan.sequences.size(); ++i) {
        const size_t next = i + 1 < starts.size() ? starts[i + 1] : starts[i];
        unit += be16(plan.sequences[i].first) + be16(static_cast<int>(next)) + plan.sequences[i].second + "\xFF";
    }
    unit.replace(0, 2, be16(static_cast<int>(unit.size())));
    unit.replace(2, 2, be16(starts.empty() ? 0 : static_cast<int>(starts[0])));
    return unit;
}

// Command bytes. Colours and contrasts are given per pixel value
// (background, pattern, emphasis 1, emphasis 2).
inline std::string nibbles(const int v[4]) {
    return std::string{static_cast<char>(v[3] << 4 | v[2]), static_cast<char>(v[1] << 4 | v[0])};
}
inline std::string setColours(const int v[4]) { return "\x03" + nibbles(v); }
inline std::string setContrasts(const int v[4]) { return "\x04" + nibbles(v); }
inline std::string setArea(int x0, int x1, int y0, int y1) {
    return std::string{'\x05', static_cast<char>(x0 >> 4), static_cast<char>((x0 & 15) << 4 | x1 >> 8),
                       static_cast<char>(x1 & 0xFF), static_cast<char>(y0 >> 4),
                       static_cast<char>((y0 & 15) << 4 | y1 >> 8), static_cast<char>(y1 & 0xFF)};
}
inline std::string setOffsets(int top, int bottom) { return "\x06" + be16(top) + be16(bottom); }
// The offsets of a unit built from plan: the fields follow the header.
inline std::string fieldOffsets(const UnitPlan& plan) {
    return setOffsets(4, 4 + static_cast<int>(plan.top.size()));
}

struct ChangeEntry {
    int startLine;
    int endLine;
    int startColumn;
    int colours[4];
    int contrasts[4];
};

// One change command: a line-control entry per record (records of the
// same lines are not merged), ended by the terminator.
inline std::string changeColourContrast(const std::vector<ChangeEntry>& entries) {
    std::string body;
    for (const auto& e : entries) {
        const uint32_t lineControl = static_cast<uint32_t>(e.startLine) << 16 | 1u << 12 | static_cast<uint32_t>(e.endLine);
        body += be16(static_cast<int>(lineControl >> 16)) + be16(static_cast<int>(lineControl & 0xFFFF));
        body += be16(e.startColumn) + nibbles(e.colours) + nibbles(e.contrasts);
    }
    body += be16(0x0FFF) + be16(0xFFFF);
    return "\x07" + be16(static_cast<int>(body.size()) + 2) + body;
}

} // namespace QeraTest
