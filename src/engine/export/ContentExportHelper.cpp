#include "export/ContentExportHelper.h"

#include <Poco/Exception.h>

namespace YEX {

ContentExportHelper::ContentExportHelper(ContentItem& item)
    : exportContent(this, &ContentExportHelper::exportContentImpl),
      _item(item),
      internalExportContent(this, &ContentExportHelper::internalExportContentImpl) {}

ContentExportHelper::~ContentExportHelper() = default;

void ContentExportHelper::exportContentAsync(const std::string& folder) { internalExportContent(folder); }

void ContentExportHelper::internalExportContentImpl(const std::string& folder) {
    (void)folder;
    throw Poco::NotImplementedException("Exporting an item is not there yet");
}

void ContentExportHelper::createTargetFolder(const std::string& folder, Poco::UInt64 requiredBytes) {
    (void)folder;
    (void)requiredBytes;
    throw Poco::NotImplementedException("Exporting an item is not there yet");
}

} // namespace YEX
