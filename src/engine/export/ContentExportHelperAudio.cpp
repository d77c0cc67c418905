#include "export/ContentExportHelperAudio.h"

#include <Poco/Exception.h>

namespace YEX {

ContentExportHelperAudio::ContentExportHelperAudio(ContentItem& item) : ContentExportHelper(item) {}

ContentExportHelperAudio::~ContentExportHelperAudio() = default;

void ContentExportHelperAudio::exportContentImpl(const std::string& folder) {
    (void)folder;
    throw Poco::NotImplementedException("Exporting an audio collection is not there yet");
}

} // namespace YEX
