// "Save As": a complete item's package file, as stored, copied to a file
// the user chose, on the calling thread. The copy goes to a temporary file
// in the chosen file's folder that takes the chosen name (replacing a file
// there) only when every byte has been read and written and the file is
// closed; after any failure, the rename's included, no temporary file stays.
#pragma once

#include <string>

namespace YEX {
class ContentItem;
}

class PackageFileSaver {
public:
    // Throws the Poco exception of the failure (file, I/O, a read that
    // ends before the package's size).
    static void Save(const YEX::ContentItem& item, const std::string& path);
};
