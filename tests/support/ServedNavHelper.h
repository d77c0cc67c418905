// The navigation helper over the scripted segments of a corpus disc, each
// segment played from a clip URL: menus from one, titles from another, in
// place of the remuxed segment the helper would publish.
#pragma once

#include "support/ScriptedNavSegments.h"

#include "playback/RemuxNavHelper.h"

#include <memory>
#include <string>
#include <vector>

namespace QeraTest {

class ServedNavHelper : public YEX::RemuxNavHelper {
public:
    ServedNavHelper(YEX::ContentItem* item, std::unique_ptr<ScriptedSegmentSource> source, std::string menuUrl,
                    std::string titleUrl)
        : RemuxNavHelper(item, nullptr), m_menuUrl(std::move(menuUrl)), m_titleUrl(std::move(titleUrl)) {
        m_scripted = source.get();
        m_source = std::move(source);
    }
    std::string getPlayURL() const override {
        const std::vector<SegmentInfo> made = m_scripted->segments();
        if (made.empty()) {
            return std::string();
        }
        return made.back().title ? m_titleUrl : m_menuUrl;
    }
    ScriptedSegmentSource& source() const { return *m_scripted; }

private:
    ScriptedSegmentSource* m_scripted = nullptr;
    std::string m_menuUrl;
    std::string m_titleUrl;
};

} // namespace QeraTest
