// The output of tests/discmedia/tools/dvdsub-peer (libavcodec's dvdsub
// decoder and libdvdread's PCI buttons) read back, and the maps of colour
// index and alpha per pixel that the subpicture checks compare.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace QeraTest {

struct PeerButton {
    int x0, y0, x1, y1;
    int highlight[8]; // colours per pixel value, then contrasts
    int select[8];
};

struct PeerUnit {
    int64_t pts = 0;
    std::string bytes;
    bool hasRect = false;
    int x = 0, y = 0, w = 0, h = 0;
    int colours[4] = {};
    int alpha[4] = {};
    std::string values;
    std::vector<PeerButton> buttons;
};

inline std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::vector<PeerUnit> parsePeer(const std::string& text) {
    std::vector<PeerUnit> units;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "unit") {
            PeerUnit u;
            std::string n, ptsWord, bytesWord, hex;
            words >> n >> ptsWord >> u.pts >> bytesWord >> hex;
            u.bytes = unhex(hex);
            units.push_back(u);
        } else if (kind == "rect" && !units.empty()) {
            PeerUnit& u = units.back();
            std::string word;
            u.hasRect = true;
            words >> u.x >> u.y >> u.w >> u.h >> word;
            for (int& c : u.colours) {
                words >> c;
            }
            words >> word;
            for (int& a : u.alpha) {
                words >> a;
            }
        } else if (kind == "values" && !units.empty()) {
            words >> units.back().values;
        } else if (kind == "button" && !units.empty()) {
            PeerButton b{};
            std::string word;
            words >> b.x0 >> b.y0 >> b.x1 >> b.y1 >> word;
            for (int& v : b.highlight) {
                words >> v;
            }
            words >> word;
            for (int& v : b.select) {
                words >> v;
            }
            units.back().buttons.push_back(b);
        }
    }
    return units;
}

// Colour index (-1 where a pixel is transparent) and alpha per pixel.
struct Maps {
    int height = 0;
    std::vector<int> index;
    std::vector<int> alpha;
    Maps() = default;
    explicit Maps(int h) : height(h), index(720 * static_cast<size_t>(h), -1), alpha(720 * static_cast<size_t>(h), 0) {}
    void set(int x, int y, int i, int a) {
        if (x >= 0 && x < 720 && y >= 0 && y < height) {
            index[static_cast<size_t>(y * 720 + x)] = a > 0 ? i : -1;
            alpha[static_cast<size_t>(y * 720 + x)] = a;
        }
    }
};

// The first difference and the number of differing pixels; empty when equal.
inline std::string differences(const Maps& ours, const Maps& theirs) {
    if (ours.height != theirs.height) {
        return "heights " + std::to_string(ours.height) + " and " + std::to_string(theirs.height);
    }
    int count = 0;
    std::string first;
    for (size_t i = 0; i < ours.alpha.size(); ++i) {
        if (ours.alpha[i] != theirs.alpha[i] || ours.index[i] != theirs.index[i]) {
            if (count++ == 0) {
                first = "at " + std::to_string(i % 720) + "," + std::to_string(i / 720) + " ours index " +
                        std::to_string(ours.index[i]) + " alpha " + std::to_string(ours.alpha[i]) + ", theirs index " +
                        std::to_string(theirs.index[i]) + " alpha " + std::to_string(theirs.alpha[i]);
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, first " + first;
}

// libavcodec's picture, optionally with a button's colour entry (colours
// and contrasts per pixel value) over the button's rectangle.
inline Maps peerMaps(const PeerUnit& u, int height, const PeerButton* button = nullptr, const int* entry = nullptr) {
    Maps maps(height);
    if (!u.hasRect) {
        return maps;
    }
    for (int y = 0; y < u.h; ++y) {
        for (int x = 0; x < u.w; ++x) {
            const int value = u.values[static_cast<size_t>(y * u.w + x)] - '0';
            const int fx = u.x + x;
            const int fy = u.y + y;
            if (button != nullptr && fx >= button->x0 && fx <= button->x1 && fy >= button->y0 && fy <= button->y1) {
                maps.set(fx, fy, entry[value], entry[4 + value] * 17);
            } else {
                maps.set(fx, fy, u.colours[value], u.alpha[value]);
            }
        }
    }
    return maps;
}

} // namespace QeraTest
