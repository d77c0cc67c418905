// A segment source for the navigation helper's checks in place of the
// title remuxer: each segment is what the emulator chose (its title set,
// menu or title, cells), its subpicture units gathered from the disc's own
// pack file in the corpus folder, decoded by the real subpicture decoder.
// The test may hold a preparation until it lets it go, or make it fail.
#pragma once

#include "support/DiscCorpus.h"
#include "support/SubpictureUnits.h"
#include "support/TestSupport.h"

#include "playback/NavSegment.h"

#include "discmedia/CDVDEmulator.h"
#include "discmedia/CSubpictureDecoder.h"

#include <Poco/Event.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace QeraTest {

// What a segment was made of: read by the checks.
struct SegmentInfo {
    int vts = 0;
    bool title = false;
    int cellCount = 0;
    int firstVob = 0;
    int firstCell = 0;
};

class ScriptedSegment : public YEX::NavSegment {
public:
    ScriptedSegment(const SegmentInfo& info, std::vector<SubpictureUnit> units, bool pal)
        : m_info(info), m_units(std::move(units)), m_pal(pal), m_stream(std::string(4096, 'x')) {}

    int duration() const override { return 2000; }
    int start() const override { return 0; }
    std::istream* stream() override { return &m_stream; }
    Poco::UInt32 dataSize() const override { return 4096; }
    bool isWidescreen() const override { return false; }
    CSubpictureDecoder* subpictureAfterTime(int stream, int time) override {
        // Units are timed from the first one of the pack file.
        const int64_t origin = m_units.empty() ? 0 : m_units.front().pts;
        for (const SubpictureUnit& u : m_units) {
            const int ms = static_cast<int>((u.pts - origin) / 90);
            if (ms >= time) {
                return new CSubpictureDecoder(reinterpret_cast<const unsigned char*>(u.bytes.data()),
                                              static_cast<int>(u.bytes.size()), m_pal, static_cast<int64_t>(ms) * 10000);
            }
        }
        return nullptr;
    }
    const SegmentInfo& info() const { return m_info; }

private:
    SegmentInfo m_info;
    std::vector<SubpictureUnit> m_units;
    bool m_pal;
    std::istringstream m_stream;
};

class ScriptedSegmentSource : public YEX::NavSegmentSource {
public:
    explicit ScriptedSegmentSource(const std::string& disc) : m_videoTs(corpusVideoTs(disc)) {}

    std::unique_ptr<YEX::NavSegment> prepare(CZIPFile&, CDVDEmulator& emulator) override {
        ++m_prepares;
        if (m_hold) {
            m_held.set();
            m_release.wait();
        }
        if (m_fail) {
            return nullptr;
        }
        SegmentInfo info;
        std::vector<_CellIdentifier> cells(CNavigation::MAX_CELLS);
        bool wide = false;
        int audio = 0;
        int subpicture = 0;
        int still = 0;
        emulator.SelectVideoToPlay(&info.vts, cells.data(), &info.cellCount, &wide, &info.title, &audio, &subpicture, &still);
        if (info.cellCount > 0) {
            info.firstVob = cells[0].vobId;
            info.firstCell = cells[0].cellId;
        }
        char name[32];
        if (info.vts == 0) {
            std::snprintf(name, sizeof name, "VIDEO_TS.VOB");
        } else {
            std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", info.vts, info.title ? 1 : 0);
        }
        const int stream = info.title ? subpicture : 0;
        std::vector<SubpictureUnit> units;
        {
            std::lock_guard<std::mutex> lock(m_guard);
            m_segments.push_back(info);
            const std::string key = std::string(name) + "/" + std::to_string(stream);
            auto known = m_units.find(key);
            if (known == m_units.end()) {
                std::ifstream file(m_videoTs + "/" + name, std::ios::binary);
                const std::string packs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                known = m_units.emplace(key, subpictureUnits(packs, stream & 31)).first;
            }
            units = known->second;
        }
        return std::unique_ptr<YEX::NavSegment>(new ScriptedSegment(info, units, emulator.IsPAL()));
    }

    std::vector<SegmentInfo> segments() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_segments;
    }
    int prepares() const { return m_prepares.load(); }
    // Preparations stop until release (the test waits for held first).
    void hold() { m_hold = true; }
    bool waitHeld() { return m_held.tryWait(QeraTest::HANG_GUARD_MS); }
    void release() {
        m_hold = false;
        m_release.set();
    }
    void fail(bool on) { m_fail = on; }

private:
    std::string m_videoTs;
    mutable std::mutex m_guard;
    std::vector<SegmentInfo> m_segments;
    std::map<std::string, std::vector<SubpictureUnit>> m_units;
    std::atomic<int> m_prepares{0};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_fail{false};
    Poco::Event m_held;
    Poco::Event m_release{false};
};

} // namespace QeraTest
