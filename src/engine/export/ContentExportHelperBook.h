// Export of EPUB books: the book's package file, which is an EPUB file as
// it stands, copied to a file path that the user chose.
#pragma once

#include "export/ContentExportHelper.h"

#include <string>

namespace YEX {

class ContentExportHelperBook : public ContentExportHelper {
public:
    explicit ContentExportHelperBook(ContentItem& item);
    ~ContentExportHelperBook() override;

protected:
    // The argument is the target file, not a folder: the copy goes there
    // through a temporary file beside it (copyPackageTo).
    void exportContentImpl(const std::string& path) override;
};

} // namespace YEX
