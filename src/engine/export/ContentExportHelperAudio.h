// Export of audio collections: one MP3 file per chapter and an M3U
// playlist in the target folder.
#pragma once

#include "export/ContentExportHelper.h"

namespace YEX {

class ContentExportHelperAudio : public ContentExportHelper {
public:
    explicit ContentExportHelperAudio(ContentItem& item);
    ~ContentExportHelperAudio() override;

protected:
    // Not there yet: throws Poco::NotImplementedException.
    void exportContentImpl(const std::string& folder) override;
};

} // namespace YEX
