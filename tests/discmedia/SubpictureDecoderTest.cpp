// The subpicture decoder on units built by hand: the chain of control
// sequences and its times, the colour conversion, the display area, the
// button highlight and the change records, and units that lie about their
// own layout.
#include "support/SubpictureUnits.h"

#include "discmedia/CSubpictureDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

const int BACKGROUND_PATTERN[4] = {0, 1, 2, 3};
const int OPAQUE[4] = {15, 15, 15, 15};
const int PATTERN_ONLY[4] = {0, 15, 0, 0};

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

std::unique_ptr<CSubpictureDecoder> decoder(const std::string& unit, int64_t start = 0, bool pal = true) {
    return std::make_unique<CSubpictureDecoder>(reinterpret_cast<const unsigned char*>(unit.data()),
                                                static_cast<int>(unit.size()), pal, start);
}

Rgba at(CSubpictureDecoder& d, int x, int y) {
    const unsigned char* p = d.GetFrame() + (y * CSubpictureDecoder::WIDTH + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Rgba paletteColour(CSubpictureDecoder& d, int entry, int alpha) {
    Rgba c{0, 0, 0, alpha};
    d.GetPaletteEntry(entry, &c.r, &c.g, &c.b);
    return c;
}

const Rgba TRANSPARENT{128, 128, 128, 0};

// A 100 x 10 area at (100, 10): every line a run of 30 background, 40
// pattern and the rest emphasis 1.
UnitPlan areaUnit() {
    UnitPlan plan;
    const std::vector<std::pair<int, int>> line = {{30, 0}, {40, 1}, {0, 2}};
    plan.top = runLines(std::vector<std::vector<std::pair<int, int>>>(5, line));
    plan.bottom = plan.top;
    plan.sequences = {{0, std::string("\x01") + setColours(BACKGROUND_PATTERN) + setContrasts(PATTERN_ONLY) +
                              setArea(100, 199, 10, 19) + fieldOffsets(plan)}};
    return plan;
}

TEST(SubpictureDecoder, SequenceTimesCountFromTheUnitsStart) {
    struct Case {
        int delay;
        int64_t start;
        int64_t ms;
    };
    for (const Case& c : {Case{0, 20000000, 2000}, Case{90, 20000000, 3024}, Case{65535, 0, 745642}}) {
        UnitPlan plan;
        plan.sequences = {{c.delay, "\x01"}};
        auto d = decoder(buildUnit(plan), c.start);
        EXPECT_EQ(d->GetNextEventTimestamp(), c.ms) << c.delay;
    }
}

TEST(SubpictureDecoder, ChainRunsOnceThroughItsSequences) {
    UnitPlan plan = areaUnit();
    plan.sequences.push_back({50, "\x02"});
    auto d = decoder(buildUnit(plan), 10000000);
    EXPECT_EQ(d->GetNextEventTimestamp(), 1000);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(d->ProceedToNextSubpic(&pixels, &width, &height));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(pixels, d->GetFrame());
    EXPECT_EQ(d->GetNextEventTimestamp(), (50 * 1024000 / 9 + 10000000) / 10000);
    // The stop hides a subtitle; the last sequence links to itself.
    EXPECT_FALSE(d->ProceedToNextSubpic(&pixels, &width, &height));
    EXPECT_EQ(d->GetNextEventTimestamp(), -1);
    EXPECT_EQ(d->DecodeSubtitle(), -1);
}

TEST(SubpictureDecoder, StopKeepsAMenuVisible) {
    for (const bool menu : {false, true}) {
        UnitPlan plan = areaUnit();
        plan.sequences.push_back({1, "\x02"});
        auto d = decoder(buildUnit(plan));
        ASSERT_EQ(d->DecodeSubtitle(), 0);
        if (menu) {
            d->SetButtonArea(100, 10, 120, 12);
        }
        ASSERT_EQ(d->DecodeSubtitle(), 0);
        EXPECT_EQ(d->IsVisible(), menu);
    }
}

TEST(SubpictureDecoder, PaletteEntriesBecomeRgb) {
    struct Case {
        int y, cr, cb, r, g, b;
    };
    for (const Case& c : {Case{235, 128, 128, 255, 255, 255}, Case{16, 128, 128, 0, 0, 0},
                          Case{0, 128, 128, 0, 0, 0}, Case{255, 255, 255, 255, 125, 255}}) {
        int r = -1;
        int g = -1;
        int b = -1;
        YUVToRGB(c.y, c.cr, c.cb, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.y << " " << c.cr << " " << c.cb;
        EXPECT_EQ(g, c.g) << c.y << " " << c.cr << " " << c.cb;
        EXPECT_EQ(b, c.b) << c.y << " " << c.cr << " " << c.cb;
    }
    // The palette command's fourth byte is ignored.
    unsigned char palette[64] = {};
    for (int i = 0; i < 16; ++i) {
        palette[4 * i] = 235;
        palette[4 * i + 1] = 128;
        palette[4 * i + 2] = 128;
        palette[4 * i + 3] = 99;
    }
    auto d = decoder(buildUnit(areaUnit()));
    d->SetPalette(palette);
    EXPECT_EQ(paletteColour(*d, 7, 0), (Rgba{255, 255, 255, 0}));
}

TEST(SubpictureDecoder, DisplayAreaConfinesThePicture) {
    auto d = decoder(buildUnit(areaUnit()));
    EXPECT_EQ(d->DecompressSubpicture(), -1);
    for (int y : {0, 300, 575}) {
        EXPECT_EQ(at(*d, 360, y), TRANSPARENT);
    }
    ASSERT_EQ(d->DecodeSubtitle(), 0);
    EXPECT_TRUE(d->IsVisible());
    for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 720; ++x) {
            Rgba want = TRANSPARENT;
            if (x >= 100 && x < 200 && y >= 10 && y < 20) {
                // Background contrast 0, pattern 15, emphasis 1 contrast 0.
                const int value = x < 130 ? 0 : (x < 170 ? 1 : 2);
                want = paletteColour(*d, value, value == 1 ? 255 : 0);
            }
            ASSERT_EQ(at(*d, x, y), want) << x << "," << y;
        }
    }
}

TEST(SubpictureDecoder, ButtonAreaTakesTheHighlightColours) {
    auto d = decoder(buildUnit(areaUnit()));
    ASSERT_EQ(d->DecodeSubtitle(), 0);
    const int colours[4] = {9, 10, 11, 12};
    d->SetHighlightColors(colours, OPAQUE);
    d->SetButtonArea(120, 12, 150, 14);
    EXPECT_EQ(at(*d, 119, 12), paletteColour(*d, 0, 0));
    EXPECT_EQ(at(*d, 120, 12), paletteColour(*d, 9, 255));
    EXPECT_EQ(at(*d, 140, 14), paletteColour(*d, 10, 255));
    EXPECT_EQ(at(*d, 150, 13), paletteColour(*d, 10, 255));
    EXPECT_EQ(at(*d, 151, 13), paletteColour(*d, 1, 255));
    EXPECT_EQ(at(*d, 140, 15), paletteColour(*d, 1, 255));
    // Selecting the button gives other colours in the same rectangle.
    const int selected[4] = {3, 4, 5, 6};
    d->SetHighlightColors(selected, OPAQUE);
    EXPECT_EQ(at(*d, 140, 14), paletteColour(*d, 4, 255));
    d->DisplayFullSubpic();
    EXPECT_EQ(at(*d, 140, 14), paletteColour(*d, 1, 255));
}

TEST(SubpictureDecoder, ChangeRecordsRecolourTheirColumns) {
    UnitPlan plan = areaUnit();
    const int colours[4] = {4, 5, 6, 7};
    const int dim[4] = {0, 8, 15, 15};
    plan.sequences[0].second += changeColourContrast({{12, 13, 140, {4, 5, 6, 7}, {15, 15, 15, 15}},
                                                      {13, 15, 150, {4, 5, 6, 7}, {0, 8, 15, 15}},
                                                      {12, 12, 160, {8, 8, 8, 8}, {15, 15, 15, 15}}});
    auto d = decoder(buildUnit(plan));
    ASSERT_EQ(d->DecodeSubtitle(), 0);
    EXPECT_EQ(d->GetChangeRecordCount(), 3);
    // Before the first record's column and outside its lines: the normal
    // colours. Contrast 15 in the change table is as opaque as elsewhere.
    EXPECT_EQ(at(*d, 139, 12), paletteColour(*d, 1, 255));
    EXPECT_EQ(at(*d, 140, 12), paletteColour(*d, colours[1], 255));
    EXPECT_EQ(at(*d, 155, 12), paletteColour(*d, colours[1], 255));
    EXPECT_EQ(at(*d, 175, 13), paletteColour(*d, colours[2], dim[2] * 17));
    EXPECT_EQ(at(*d, 145, 11), paletteColour(*d, 1, 255));
    // On line 13 the second record takes over from column 150, and the
    // third (line 12 only) never applies there.
    EXPECT_EQ(at(*d, 149, 13), paletteColour(*d, colours[1], 255));
    EXPECT_EQ(at(*d, 150, 13), paletteColour(*d, colours[1], dim[1] * 17));
    EXPECT_EQ(at(*d, 165, 13), paletteColour(*d, colours[1], dim[1] * 17));
    EXPECT_EQ(at(*d, 165, 12), paletteColour(*d, 8, 255));
    EXPECT_EQ(at(*d, 120, 16), paletteColour(*d, 0, 0));
    EXPECT_EQ(at(*d, 180, 16), paletteColour(*d, 2, 0));
}

TEST(SubpictureDecoder, KeepsAtMostTheChangeRecordsItHasRoomFor) {
    UnitPlan plan = areaUnit();
    std::vector<ChangeEntry> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back({10, 19, 100 + i % 100, {1, 1, 1, 1}, {15, 15, 15, 15}});
    }
    plan.sequences[0].second += changeColourContrast(many);
    auto d = decoder(buildUnit(plan));
    ASSERT_EQ(d->DecodeSubtitle(), 0);
    EXPECT_EQ(d->GetChangeRecordCount(), CSubpictureDecoder::MAX_CHANGE_RECORDS);
}

// Units whose offsets, lengths and areas reach past what they hold: the
// decoder reads and writes nothing outside the unit and the frame, and
// shows what the unit does hold.
TEST(SubpictureDecoder, UnitsThatReachPastThemselves) {
    const std::vector<std::pair<int, int>> line = {{30, 0}, {40, 1}, {0, 2}};
    struct Case {
        const char* name;
        std::string unit;
        int sequences;           // control sequences executed
        std::vector<int> drawn;  // the area's lines (10 to 19) that show pixels
    };
    const std::vector<int> all = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::vector<Case> cases;
    {
        // The bottom field's offset lies past the unit: its lines are
        // transparent, the top field's lines are drawn.
        UnitPlan plan = areaUnit();
        plan.sequences[0].second = "\x01" + setColours(BACKGROUND_PATTERN) + setContrasts(OPAQUE) +
                                   setArea(100, 199, 10, 19) + setOffsets(4, 60000);
        cases.push_back({"bottom field past the unit", buildUnit(plan), 1, {10, 12, 14, 16, 18}});
    }
    {
        // The top field is the unit's last bytes and holds two lines: the
        // rest of the field is transparent, not read from past the unit.
        UnitPlan plan;
        plan.sequences = {{0, "\x01" + setColours(BACKGROUND_PATTERN) + setContrasts(OPAQUE) +
                                  setArea(100, 199, 10, 19) + setOffsets(0, 60000)}};
        const int top = static_cast<int>(buildUnit(plan).size());
        plan.sequences[0].second = "\x01" + setColours(BACKGROUND_PATTERN) + setContrasts(OPAQUE) +
                                   setArea(100, 199, 10, 19) + setOffsets(top, 60000);
        std::string unit = buildUnit(plan) + runLines({line, line});
        unit.replace(0, 2, be16(static_cast<int>(unit.size())));
        cases.push_back({"top field ends after two lines", unit, 1, {10, 12}});
    }
    {
        // A header that points past the unit ends the chain at once.
        std::string unit = buildUnit(areaUnit());
        unit.replace(2, 2, be16(static_cast<int>(unit.size()) - 2));
        cases.push_back({"first sequence past the unit", unit, 0, {}});
    }
    {
        // A unit cut inside its control sequence: the commands that are
        // there run, the area command whose bytes are missing does not.
        const std::string unit = buildUnit(areaUnit());
        cases.push_back({"cut inside the area command", unit.substr(0, unit.size() - 12), 1, {}});
    }
    {
        // A link back to the first sequence ends the chain instead of
        // running it in a circle.
        UnitPlan plan = areaUnit();
        plan.sequences.push_back({1, "\x01"});
        std::string unit = buildUnit(plan);
        const size_t second = unit.size() - 6;
        unit.replace(second + 2, 2, unit.substr(2, 2));
        cases.push_back({"link back to the first sequence", unit, 2, all});
    }
    {
        // A change command whose size passes the unit end is not read.
        UnitPlan plan = areaUnit();
        plan.sequences[0].second += "\x07" + be16(4000) + be16(0x0FFF);
        cases.push_back({"change command larger than the unit", buildUnit(plan), 1, all});
    }
    cases.push_back({"three bytes", std::string("\x00\x03\x00", 3), 0, {}});
    cases.push_back({"no bytes", std::string(), 0, {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = decoder(c.unit);
        int executed = 0;
        while (executed < 10 && d->DecodeSubtitle() == 0) {
            ++executed;
        }
        EXPECT_EQ(executed, c.sequences);
        EXPECT_EQ(d->GetNextEventTimestamp(), -1);
        for (int y = 10; y < 20; ++y) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), y) != c.drawn.end();
            EXPECT_EQ(at(*d, 150, y).a != 0, drawn) << "line " << y;
        }
    }
}

TEST(SubpictureDecoder, RunsAndAreasStayInsideTheFrame) {
    // An area from column 700 to 1023 and line 570 to 1023, runs far past
    // the line's end: columns past 719 and lines past the frame are not
    // written, and the next line starts at its own data.
    UnitPlan plan;
    RunWriter w;
    for (int i = 0; i < 300; ++i) {
        w.run(255, 1);
        w.run(255, 2);
        w.endLine();
    }
    plan.top = w.bytes();
    plan.bottom = plan.top;
    plan.sequences = {{0, "\x01" + setColours(BACKGROUND_PATTERN) + setContrasts(OPAQUE) + setArea(700, 1023, 570, 1023) +
                              fieldOffsets(plan)}};
    auto d = decoder(buildUnit(plan));
    ASSERT_EQ(d->DecodeSubtitle(), 0);
    EXPECT_EQ(at(*d, 699, 570), TRANSPARENT);
    for (int y = 570; y < 576; ++y) {
        EXPECT_EQ(at(*d, 700, y), paletteColour(*d, 1, 255)) << y;
        EXPECT_EQ(at(*d, 719, y), paletteColour(*d, 1, 255)) << y;
    }
    EXPECT_EQ(at(*d, 719, 569), TRANSPARENT);

    // A run longer than the area's width stops at the line's end; the
    // following line is read from its own byte.
    UnitPlan narrow;
    narrow.top = runLines({{{200, 1}}, {{3, 2}, {0, 1}}});
    narrow.bottom = runLines({{{0, 3}}});
    narrow.sequences = {{0, "\x01" + setColours(BACKGROUND_PATTERN) + setContrasts(OPAQUE) + setArea(10, 19, 0, 2) +
                                fieldOffsets(narrow)}};
    auto n = decoder(buildUnit(narrow));
    ASSERT_EQ(n->DecodeSubtitle(), 0);
    EXPECT_EQ(at(*n, 19, 0), paletteColour(*n, 1, 255));
    EXPECT_EQ(at(*n, 20, 0), TRANSPARENT);
    EXPECT_EQ(at(*n, 12, 2), paletteColour(*n, 2, 255));
    EXPECT_EQ(at(*n, 13, 2), paletteColour(*n, 1, 255));
    EXPECT_EQ(at(*n, 15, 1), paletteColour(*n, 3, 255));
}

TEST(SubpictureDecoder, NtscFramesHaveFourHundredEightyLines) {
    auto d = decoder(buildUnit(areaUnit()), 0, false);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(d->ProceedToNextSubpic(&pixels, &width, &height));
    EXPECT_EQ(height, 480);
    EXPECT_EQ(at(*d, 150, 12), paletteColour(*d, 1, 255));
}

// A decoder takes over the memory of the one deleted before it, frame
// and all: the new unit's picture shows nothing of the old one's, whether
// it renders a smaller area, none at all, or nothing yet.
TEST(SubpictureDecoder, NextDecoderShowsNothingOfTheLastOnesPicture) {
    UnitPlan full;
    full.top = runLines(std::vector<std::vector<std::pair<int, int>>>(288, {{0, 1}}));
    full.bottom = full.top;
    full.sequences = {{0, "\x01" + setColours(BACKGROUND_PATTERN) + setContrasts(OPAQUE) + setArea(0, 719, 0, 575) +
                              fieldOffsets(full)}};
    UnitPlan noArea;
    noArea.sequences = {{0, "\x01" + setContrasts(OPAQUE)}};
    struct Case {
        const char* name;
        std::string unit;
        bool decode;
    };
    for (const Case& c : {Case{"smaller area", buildUnit(areaUnit()), true},
                          Case{"no display area", buildUnit(noArea), true},
                          Case{"not decoded yet", buildUnit(areaUnit()), false}}) {
        SCOPED_TRACE(c.name);
        {
            auto before = decoder(buildUnit(full));
            ASSERT_EQ(before->DecodeSubtitle(), 0);
            ASSERT_EQ(at(*before, 5, 300).a, 255);
        }
        auto d = decoder(c.unit);
        if (c.decode) {
            ASSERT_EQ(d->DecodeSubtitle(), 0);
        }
        int shown = 0;
        for (int y = 0; y < 576; ++y) {
            for (int x = 0; x < 720; ++x) {
                const Rgba p = at(*d, x, y);
                if (p.a != 0) {
                    ASSERT_TRUE(c.decode && x >= 100 && x < 200 && y >= 10 && y < 20) << x << "," << y;
                    ++shown;
                } else {
                    ASSERT_TRUE(p == TRANSPARENT || (x >= 100 && x < 200 && y >= 10 && y < 20)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(shown, c.decode && c.unit != buildUnit(noArea) ? 400 : 0);
    }
}

} // namespace
