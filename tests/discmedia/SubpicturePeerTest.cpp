// The subpicture decoder against independent decoders: every unit of the
// disc corpus (spumux's menus and subtitles), read by us from the movie
// package, and by libavcodec's dvdsub decoder and spuunmux from the
// VIDEO_TS folder. Pixel by pixel, the colour index (where a pixel shows)
// and the alpha must agree; a menu's highlighted or selected button takes
// the colours of the button's colour entry that libdvdread reads from the
// navigation pack.
#include "support/DiscCorpus.h"
#include "support/DvdsubPeer.h"
#include "support/SubpictureUnits.h"

#include "discmedia/CSubpictureDecoder.h"
#include "discmedia/CVirtualFileSystem.h"
#include "discmedia/CZIPFile.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// Our palette for the comparisons: sixteen distinct greys, so that a
// pixel's colour gives its palette index back.
void setGreyPalette(CSubpictureDecoder& d) {
    unsigned char palette[64] = {};
    for (int i = 0; i < 16; ++i) {
        palette[4 * i] = static_cast<unsigned char>(16 + 14 * i);
        palette[4 * i + 1] = 128;
        palette[4 * i + 2] = 128;
    }
    d.SetPalette(palette);
}

Maps ourMaps(CSubpictureDecoder& d) {
    int grey[16];
    for (int i = 0; i < 16; ++i) {
        int g = 0;
        int b = 0;
        d.GetPaletteEntry(i, &grey[i], &g, &b);
    }
    Maps maps(d.GetHeight());
    const unsigned char* frame = d.GetFrame();
    for (int y = 0; y < d.GetHeight(); ++y) {
        for (int x = 0; x < 720; ++x) {
            const unsigned char* p = frame + (y * 720 + x) * 4;
            int index = -2;
            for (int i = 0; i < 16; ++i) {
                if (grey[i] == p[0]) {
                    index = i;
                }
            }
            maps.set(x, y, index, p[3]);
        }
    }
    return maps;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string packFile(const std::string& disc, const std::string& vob) {
    CZIPFile zip;
    if (!zip.OpenFile(corpusPackage(disc).c_str())) {
        return std::string();
    }
    CVirtualFileSystem view(&zip);
    const std::string entry = "AV_TS\\" + vob.substr(0, vob.size() - 4) + ".XVO";
    return view.OpenFile(entry.c_str()) ? readView(view) : std::string();
}

// The picture height of the pack file's video: its first sequence header.
bool isPal(const std::string& packs) {
    const size_t at = packs.find(std::string("\x00\x00\x01\xB3", 4));
    return at != std::string::npos && at + 7 <= packs.size() &&
           ((static_cast<unsigned char>(packs[at + 5]) & 0x0F) << 8 | static_cast<unsigned char>(packs[at + 6])) == 576;
}

std::vector<std::string> vobsOf(const std::string& disc) {
    std::vector<std::string> names;
    DIR* dir = opendir(corpusVideoTs(disc).c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".VOB") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

std::unique_ptr<CSubpictureDecoder> decoderFor(const std::string& unit, int64_t pts, bool pal) {
    auto d = std::make_unique<CSubpictureDecoder>(reinterpret_cast<const unsigned char*>(unit.data()),
                                                  static_cast<int>(unit.size()), pal, pts * 1000 / 9);
    setGreyPalette(*d);
    return d;
}

// Runs the control sequences until the picture shows (or the chain ends).
void showPicture(CSubpictureDecoder& d) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    while (!d.IsVisible() && d.GetNextEventTimestamp() >= 0) {
        d.ProceedToNextSubpic(&pixels, &width, &height);
    }
}

// spuunmux's pictures of a pack file: per unit its placement and RGBA
// picture (empty where it wrote no image), turned into raw pixels by
// python's zlib.
struct SpuunmuxPicture {
    bool image = false;
    int x = 0, y = 0, w = 0, h = 0;
    std::string rgba;
};

const char* PNG_TO_RAW = R"PY(import struct, sys, zlib, re
xml = open(sys.argv[1]).read()
out = open(sys.argv[2], 'wb')
for spu in re.findall(r'<spu[^>]*>', xml):
    attr = dict(re.findall(r'(\w+)="([^"]*)"', spu))
    if 'image' not in attr:
        out.write(b'none\n'); continue
    data = open(sys.argv[3] + '/' + attr['image'], 'rb').read()
    pos, idat = 8, b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8]); body = data[pos + 8:pos + 8 + n]; pos += 12 + n
        if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10]); assert (depth, ctype) == (8, 6)
        elif kind == b'IDAT': idat += body
    raw, stride, pixels, prev = zlib.decompress(idat), 4 * w, bytearray(), bytearray(4 * w)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0; b = prev[i]; c = prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        pixels += line; prev = line
    out.write(b'image %s %s %d %d\n' % (attr.get('xoffset', '0').encode(), attr.get('yoffset', '0').encode(), w, h))
    out.write(bytes(pixels))
)PY";

std::vector<SpuunmuxPicture> spuunmux(const TempDir& dir, const std::string& vob, bool pal) {
    std::vector<SpuunmuxPicture> pictures;
    {
        // Entry i is the colour 0x00000i: its blue gives the index.
        std::ofstream palette(dir.path() + "/palette.rgb");
        for (int i = 0; i < 16; ++i) {
            palette << "0000" << (i < 16 ? "0" : "") << std::hex << i << "\n";
        }
    }
    const CommandResult r = runShell("cd " + shellQuote(dir.path()) + " && spuunmux -F " + (pal ? "PAL" : "NTSC") +
                                     " -p palette.rgb -o su " + shellQuote(vob) + " 2>&1");
    if (r.exitCode != 0) {
        ADD_FAILURE() << r.output;
        return pictures;
    }
    const CommandResult p = runPython(dir.path(), PNG_TO_RAW, {dir.path() + "/su.xml", dir.path() + "/raw", dir.path()});
    if (p.exitCode != 0) {
        ADD_FAILURE() << p.output;
        return pictures;
    }
    const std::string raw = readFile(dir.path() + "/raw");
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t eol = raw.find('\n', pos);
        std::istringstream header(raw.substr(pos, eol - pos));
        pos = eol + 1;
        SpuunmuxPicture picture;
        std::string kind;
        header >> kind;
        if (kind == "image") {
            picture.image = true;
            header >> picture.x >> picture.y >> picture.w >> picture.h;
            picture.rgba = raw.substr(pos, static_cast<size_t>(picture.w) * picture.h * 4);
            pos += picture.rgba.size();
        }
        pictures.push_back(picture);
    }
    return pictures;
}

Maps spuunmuxMaps(const SpuunmuxPicture& picture, int height) {
    Maps maps(height);
    for (int y = 0; picture.image && y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(picture.rgba.data()) + (y * picture.w + x) * 4;
            maps.set(picture.x + x, picture.y + y, p[2], p[3]);
        }
    }
    return maps;
}

TEST(SubpicturePeers, CorpusUnitsDecodeAsLibavcodecAndSpuunmuxDecodeThem) {
    int units = 0;
    int shown = 0;
    int buttons = 0;
    for (const std::string& disc : corpusDiscs()) {
        for (const std::string& vob : vobsOf(disc)) {
            SCOPED_TRACE(disc + " " + vob);
            const std::string vobPath = corpusVideoTs(disc) + "/" + vob;
            const std::string packs = packFile(disc, vob);
            ASSERT_FALSE(packs.empty());
            const bool pal = isPal(packs);
            const std::vector<SubpictureUnit> ours = subpictureUnits(packs);
            const CommandResult r = runShell(std::string(QERA_DVDSUB_PEER) + " " + shellQuote(vobPath));
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const std::vector<PeerUnit> peer = parsePeer(r.output);
            // The units gathered from the package are the peer's units.
            ASSERT_EQ(ours.size(), peer.size());
            if (ours.empty()) {
                continue;
            }
            TempDir dir;
            const std::vector<SpuunmuxPicture> pictures = spuunmux(dir, vobPath, pal);
            ASSERT_EQ(pictures.size(), ours.size());
            for (size_t i = 0; i < ours.size(); ++i) {
                SCOPED_TRACE("unit " + std::to_string(i));
                ASSERT_EQ(ours[i].bytes, peer[i].bytes);
                ASSERT_EQ(ours[i].pts, peer[i].pts);
                auto d = decoderFor(ours[i].bytes, ours[i].pts, pal);
                showPicture(*d);
                const Maps mine = ourMaps(*d);
                EXPECT_EQ(differences(mine, peerMaps(peer[i], d->GetHeight())), "") << "against libavcodec";
                EXPECT_EQ(differences(mine, spuunmuxMaps(pictures[i], d->GetHeight())), "") << "against spuunmux";
                ++units;
                shown += pictures[i].image ? 1 : 0;
                for (const PeerButton& b : peer[i].buttons) {
                    for (const int* entry : {b.highlight, b.select}) {
                        d->SetHighlightColors(entry, entry + 4);
                        d->SetButtonArea(b.x0, b.y0, b.x1, b.y1);
                        const Maps lit = ourMaps(*d);
                        EXPECT_EQ(differences(lit, peerMaps(peer[i], d->GetHeight(), &b, entry)), "")
                            << "button at " << b.x0 << "," << b.y0;
                        // The highlight shows: the colour entry makes the
                        // button's pattern opaque.
                        EXPECT_EQ(lit.alpha[static_cast<size_t>((b.y0 + 2) * 720 + b.x0 + 2)], 255);
                    }
                    d->DisplayFullSubpic();
                    EXPECT_EQ(differences(ourMaps(*d), peerMaps(peer[i], d->GetHeight())), "");
                    ++buttons;
                }
            }
        }
    }
    // The corpus has menus with buttons and visible subtitles.
    EXPECT_GE(units, 8);
    EXPECT_GE(shown, 4);
    EXPECT_GE(buttons, 6);
}

// One pack holding the unit (presented at 1 s), ended by the program end
// code: what spuunmux reads.
std::string packOf(const std::string& unit) {
    const int64_t pts = 90000;
    std::string pes = std::string("\x00\x00\x01\xBD", 4) + be16(static_cast<int>(unit.size()) + 9) + "\x81\x80\x05";
    pes += static_cast<char>(0x21 | ((pts >> 29) & 0x0E));
    pes += static_cast<char>((pts >> 22) & 0xFF);
    pes += static_cast<char>(((pts >> 14) & 0xFE) | 1);
    pes += static_cast<char>((pts >> 7) & 0xFF);
    pes += static_cast<char>(((pts << 1) & 0xFE) | 1);
    pes += '\x20';
    pes += unit;
    std::string pack = std::string("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14) + pes;
    const int padding = 2048 - static_cast<int>(pack.size()) - 6;
    pack += std::string("\x00\x00\x01\xBE", 4) + be16(padding) + std::string(static_cast<size_t>(padding), '\xFF');
    return pack + std::string("\x00\x00\x01\xB9", 4);
}

// Units that spumux does not write (areas on odd lines and columns, mixed
// contrasts, a change table, an area wider than the frame), against the
// peers. spuunmux refuses a unit with a change command, so that case is
// checked against libavcodec alone, which draws such a unit from its
// colour and contrast commands: a change table that repeats them must
// give the same opaque picture.
TEST(SubpicturePeers, HandBuiltUnitsDecodeAsThePeersDecodeThem) {
    struct Case {
        const char* name;
        UnitPlan plan;
        std::string commands; // after the field offsets
        bool spuunmuxReads;
    };
    const int colours[4] = {1, 5, 9, 13};
    const int mixed[4] = {0, 15, 8, 7};
    const int plain[4] = {0, 1, 2, 3};
    const int opaque[4] = {0, 15, 15, 15};
    std::vector<Case> cases;
    {
        UnitPlan plan;
        RunWriter top;
        RunWriter bottom;
        for (int i = 0; i < 4; ++i) {
            top.line({{1, 1}, {3, 2}, {5, 3}, {17, 1}, {i + 2, 0}, {0, 2}});
            bottom.line({{2, 3}, {15, 1}, {i + 4, 2}, {0, 3}});
        }
        plan.top = top.bytes();
        plan.bottom = bottom.bytes();
        plan.sequences = {{0, "\x01" + setColours(colours) + setContrasts(mixed) + setArea(33, 96, 11, 18)}};
        cases.push_back({"odd lines and columns, mixed contrasts", plan, "", true});
    }
    {
        UnitPlan plan;
        plan.top = runLines({{{0, 1}}, {{0, 2}}});
        plan.bottom = runLines({{{20, 3}, {0, 1}}, {{0, 1}}});
        plan.sequences = {{0, "\x01" + setColours(plain) + setContrasts(opaque) + setArea(0, 63, 0, 3)}};
        cases.push_back({"change table repeating the colours and contrasts", plan,
                         changeColourContrast({{0, 3, 16, {0, 1, 2, 3}, {0, 15, 15, 15}}}), false});
    }
    {
        UnitPlan plan;
        plan.top = runLines({{{100, 1}, {0, 2}}});
        plan.bottom = runLines({{{0, 3}}});
        plan.sequences = {{0, "\x01" + setColours(plain) + setContrasts(opaque) + setArea(600, 800, 40, 41)}};
        cases.push_back({"area wider than the frame", plan, "", true});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plan.sequences[0].second += fieldOffsets(c.plan) + c.commands;
        const std::string unit = buildUnit(c.plan);
        TempDir dir;
        {
            std::ofstream(dir.path() + "/unit", std::ios::binary) << unit;
            std::ofstream(dir.path() + "/unit.vob", std::ios::binary) << packOf(unit);
        }
        auto d = decoderFor(unit, 90000, true);
        showPicture(*d);
        const Maps mine = ourMaps(*d);
        const CommandResult r = runShell(std::string(QERA_DVDSUB_PEER) + " --unit " + shellQuote(dir.path() + "/unit"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<PeerUnit> peer = parsePeer(r.output);
        ASSERT_EQ(peer.size(), 1u);
        ASSERT_TRUE(peer[0].hasRect);
        EXPECT_EQ(differences(mine, peerMaps(peer[0], 576)), "") << "against libavcodec";
        if (c.spuunmuxReads) {
            const std::vector<SpuunmuxPicture> pictures = spuunmux(dir, dir.path() + "/unit.vob", true);
            ASSERT_EQ(pictures.size(), 1u);
            ASSERT_TRUE(pictures[0].image);
            EXPECT_EQ(differences(mine, spuunmuxMaps(pictures[0], 576)), "") << "against spuunmux";
        }
    }
}

} // namespace
