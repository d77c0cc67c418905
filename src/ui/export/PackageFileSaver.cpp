/*
 * Hands the save to YEX::ContentExportHelper and lets its exceptions through.
 */
#include "ui/export/PackageFileSaver.h"

#include "export/ContentExportHelper.h"

void PackageFileSaver::Save(const YEX::ContentItem& item, const std::string& path) {
    YEX::ContentExportHelper::savePackageTo(item, path);
}
