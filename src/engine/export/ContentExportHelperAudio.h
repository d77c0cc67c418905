// Export of audio collections: one MP3 file per chapter and an M3U
// playlist in the target folder.
#pragma once

#include "export/ContentExportHelper.h"

#include <string>

namespace YEX {

class ContentExportHelperAudio : public ContentExportHelper {
public:
    explicit ContentExportHelperAudio(ContentItem& item);
    ~ContentExportHelperAudio() override;

    // The name with whatever follows its last "." replaced by the
    // extension ("Vol. 2" and "m3u" give "Vol.m3u").
    static std::string withExtension(const std::string& name, const std::string& extension);

protected:
    // "000 - <title>.m3u" (windows-1252, CR LF lines) and "NNN - <chapter
    // title>.mp3" for each chapter, each through a temporary file that takes
    // its name only when complete. A cancel stops after the chapter being
    // copied, whose file is discarded (its playlist lines stay).
    void exportContentImpl(const std::string& folder) override;
};

} // namespace YEX
