/*
 * Keeps a persistent list of files to delete and works it off: paths are added one at a time,
 * later read together and settled singly, each row going only after its file is dealt with.
 */
#include "library/RevokedFiles.h"

#include "library/ContentManager.h"
#include "library/database/LibraryDatabase.h"
#include "library/item/ContentItem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <vector>

using namespace Poco::Data::Keywords;

namespace YEX {

void RevokedFiles::add(const LibraryDatabase& database, const std::string& path) {
    if (path.empty()) {
        return;
    }
    LibraryDatabase::Access session(database);
    // A path listed already is ignored, so adding it twice leaves one row.
    session << "INSERT OR IGNORE INTO RevokedFiles (path) VALUES (?)", useRef(path), now;
}

void RevokedFiles::deleteListed(ContentManager& manager) {
    // Read in full first, so this session ends before the loop looks up items and opens its own.
    std::vector<std::string> paths;
    {
        LibraryDatabase::Access session(manager.database());
        session << "SELECT path FROM RevokedFiles", into(paths), now;
    }
    for (const std::string& path : paths) {
        // A valid item at this path protects the file; only the row goes.
        const ContentItem* owner = manager.findItem(path);
        if (owner == nullptr || owner->isInvalid()) {
            try {
                Poco::File file(path);
                if (file.exists()) {
                    file.remove();
                }
            } catch (const Poco::Exception&) {
                continue; // tried again at the next start
            }
        }
        LibraryDatabase::Access session(manager.database());
        session << "DELETE FROM RevokedFiles WHERE path=?", useRef(path), now;
    }
}

} // namespace YEX
