// The menu picture that tools/disc-nav-trace writes ("png:FILE"): on every
// corpus disc that starts in a menu, each button selected in turn
// ("select:N"), the PNG read back by ffmpeg must show the menu's
// subpicture as libavcodec's dvdsub decoder draws it, with the selected
// button's rectangle and selection colours from libdvdread's PCI over it:
// the same alpha at every pixel, and the opaque highlight covering the
// button wherever the picture reaches.
#include "support/DiscCorpus.h"
#include "support/DvdsubPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

struct ShownMenu {
    std::string vob; // the pack file of the menu's packs
    std::vector<PeerButton> buttons; // rectangles only
};

// Beside each disc's first menu, the menus reached by these scripts: an
// endless still title cell with buttons, drawn from the title's packs.
const std::map<std::string, std::vector<std::string>> MORE_MENUS = {{"menu-commands", {"title:4"}}};

// A line of the tool's trace: the menu shown and its buttons; no buttons
// when a title plays.
ShownMenu menuOf(const std::string& traceLine) {
    ShownMenu menu;
    std::istringstream words(traceLine);
    std::string word, domain, vts;
    int count = 0;
    while (words >> word) {
        if (word == "domain") {
            words >> domain;
        } else if (word == "vts") {
            words >> vts;
        } else if (word == "buttons") {
            words >> count;
            break;
        }
    }
    for (int k = 0; k < count; ++k) {
        PeerButton b{};
        char bracket = 0;
        words >> bracket >> b.x0 >> b.y0 >> b.x1 >> b.y1 >> bracket;
        menu.buttons.push_back(b);
    }
    if (domain == "3") {
        menu.vob = "VIDEO_TS.VOB";
    } else if ((domain == "1" || domain == "2") && !vts.empty() && vts != "-") {
        menu.vob = "VTS_" + std::string(vts.size() < 2 ? "0" : "") + vts + (domain == "1" ? "_1.VOB" : "_0.VOB");
    }
    return menu;
}

bool sameRectangles(const std::vector<PeerButton>& a, const std::vector<PeerButton>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PeerButton& p, const PeerButton& q) {
        return p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1;
    });
}

// The pixels of DIR/1.png to DIR/count.png as ffmpeg decodes them: RGBA
// rows of 720 pixels, one string a picture, all of one size.
std::vector<std::string> pngPixels(const TempDir& dir, size_t count, int* height) {
    const CommandResult size = runShell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " +
                                        shellQuote(dir.file("1.png")) + " 2>&1");
    int width = 0;
    *height = 0;
    if (size.exitCode != 0 || std::sscanf(size.output.c_str(), "%d,%d", &width, height) != 2 || width != 720) {
        ADD_FAILURE() << size.output;
        return {};
    }
    const CommandResult r = runShell("ffmpeg -v error -i " + shellQuote(dir.file("%d.png")) +
                                     " -f rawvideo -pix_fmt rgba " + shellQuote(dir.file("all.rgba")) + " 2>&1");
    const std::string all = readFile(dir.file("all.rgba"));
    const size_t picture = 720u * 4 * static_cast<size_t>(*height);
    if (r.exitCode != 0 || all.size() != picture * count) {
        ADD_FAILURE() << r.output << " (" << all.size() << " bytes)";
        return {};
    }
    std::vector<std::string> pictures;
    for (size_t k = 0; k < count; ++k) {
        pictures.push_back(all.substr(k * picture, picture));
    }
    return pictures;
}

TEST(MenuPicture, SelectedButtonsHighlightAsLibdvdreadsPciGivesThem) {
    int menus = 0;
    int pictures = 0;
    // Each disc as it starts, and the scripts that reach more menus.
    std::vector<std::pair<std::string, std::string>> cases;
    for (const std::string& disc : corpusDiscs()) {
        cases.emplace_back(disc, "");
        const auto more = MORE_MENUS.find(disc);
        for (size_t i = 0; more != MORE_MENUS.end() && i < more->second.size(); ++i) {
            cases.emplace_back(disc, more->second[i]);
        }
    }
    for (const auto& [disc, before] : cases) {
        SCOPED_TRACE(disc + " after [" + before + "]");
        const CommandResult first =
            runShell(shellQuote(QERA_DISC_NAV_TRACE) + " " + shellQuote(corpusPackage(disc)) + " " + before);
        ASSERT_EQ(first.exitCode, 0) << first.output;
        const std::string shown = first.output.substr(0, first.output.find_last_of('\n'));
        const ShownMenu menu = menuOf(shown.substr(shown.find_last_of('\n') + 1));
        if (menu.buttons.empty() || menu.vob.empty()) {
            continue;
        }
        // The peer's unit of this menu: the one under the same buttons.
        const CommandResult peer =
            runShell(std::string(QERA_DVDSUB_PEER) + " " + shellQuote(corpusVideoTs(disc) + "/" + menu.vob));
        ASSERT_EQ(peer.exitCode, 0) << peer.output;
        const std::vector<PeerUnit> units = parsePeer(peer.output);
        const auto unit = std::find_if(units.begin(), units.end(),
                                       [&](const PeerUnit& u) { return sameRectangles(u.buttons, menu.buttons); });
        ASSERT_NE(unit, units.end()) << "no unit of " << menu.vob << " has the buttons of " << first.output;
        ASSERT_TRUE(unit->hasRect);
        ++menus;

        TempDir dir;
        std::string script = " " + before;
        for (size_t k = 1; k <= menu.buttons.size(); ++k) {
            script += " select:" + std::to_string(k) + " " + shellQuote("png:" + dir.file(std::to_string(k) + ".png"));
        }
        const CommandResult run =
            runShell(shellQuote(QERA_DISC_NAV_TRACE) + " " + shellQuote(corpusPackage(disc)) + script);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        int height = 0;
        const std::vector<std::string> decoded = pngPixels(dir, menu.buttons.size(), &height);
        ASSERT_EQ(decoded.size(), menu.buttons.size());
        for (size_t k = 1; k <= menu.buttons.size(); ++k) {
            SCOPED_TRACE("button " + std::to_string(k));
            const std::string png = dir.file(std::to_string(k) + ".png");
            EXPECT_NE(run.output.find("png:" + png + ": button " + std::to_string(k) + "\n"), std::string::npos)
                << run.output;
            const std::string& rgba = decoded[k - 1];
            const PeerButton& b = unit->buttons[k - 1];
            Maps alpha(height);
            for (int i = 0; i < 720 * height; ++i) {
                alpha.alpha[static_cast<size_t>(i)] = static_cast<unsigned char>(rgba[static_cast<size_t>(i) * 4 + 3]);
            }
            // Alpha alone: the PNG holds colours, the peer palette indices.
            Maps expected = peerMaps(*unit, height, &b, b.select);
            expected.index.assign(expected.index.size(), 0);
            alpha.index.assign(alpha.index.size(), 0);
            EXPECT_EQ(differences(alpha, expected), "") << "alpha against libavcodec and the PCI";
            // The opaque pixels are the button's rectangle where the
            // picture reaches it (the selection contrasts make the
            // button's pattern opaque, nothing else shows).
            int x0 = 720, y0 = height, x1 = -1, y1 = -1;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < 720; ++x) {
                    if (alpha.alpha[static_cast<size_t>(y * 720 + x)] == 255) {
                        x0 = std::min(x0, x);
                        y0 = std::min(y0, y);
                        x1 = std::max(x1, x);
                        y1 = std::max(y1, y);
                    }
                }
            }
            EXPECT_EQ(x0, std::max(b.x0, unit->x));
            EXPECT_EQ(y0, std::max(b.y0, unit->y));
            EXPECT_EQ(x1, std::min(b.x1, unit->x + unit->w - 1));
            EXPECT_EQ(y1, std::min(b.y1, unit->y + unit->h - 1));
            ++pictures;
        }
    }
    // Menus of one and of several buttons, in the video manager and in a
    // title.
    EXPECT_GE(menus, 7);
    EXPECT_GE(pictures, 8);
}

// What has no menu picture is refused, and the navigation goes on.
TEST(MenuPicture, RefusedWithoutAMenuOrABadButton) {
    TempDir dir;
    const std::string png = dir.file("title.png");
    const CommandResult r = runShell(shellQuote(QERA_DISC_NAV_TRACE) + " " + shellQuote(corpusPackage("firstplay-menu")) +
                                     " select:9 press:1 " + shellQuote("png:" + png) + " play");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("select:9: refused\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("png:" + png + ": refused: no menu shown\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nplay: "), std::string::npos) << r.output;
    EXPECT_NE(access(png.c_str(), F_OK), 0) << "no file is written";
}

} // namespace
