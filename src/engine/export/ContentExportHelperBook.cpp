/*
 * Hands its path straight to copyPackageTo, which supplies the progress, cancellation and result
 * path.
 */
#include "export/ContentExportHelperBook.h"

namespace YEX {

ContentExportHelperBook::ContentExportHelperBook(ContentItem& item) : ContentExportHelper(item) {}

ContentExportHelperBook::~ContentExportHelperBook() = default;

void ContentExportHelperBook::exportContentImpl(const std::string& path) { copyPackageTo(path); }

} // namespace YEX
