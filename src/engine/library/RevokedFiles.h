// The files of titles that left the account, still to be deleted. A load
// of the cloud library lists them in the same transaction that deletes the
// titles' rows and stores the new sync time, and deletes them after the
// commit; a file that cannot be deleted then (in use, a folder in its
// place, an I/O error) stays listed and is deleted at the next start, so
// the next scan does not bring the title back as a local file.
//
// Table "RevokedFiles": path, unique.
#pragma once

#include <string>

namespace YEX {

class ContentManager;
class LibraryDatabase;

class RevokedFiles {
public:
    // Lists the file (inside the caller's transaction, when one runs).
    static void add(const LibraryDatabase& database, const std::string& path);
    // Deletes every listed file; a deleted or missing one leaves the list,
    // and so does one that a title of the library names as its file again
    // (that file is kept). The others stay listed. Throws only for errors
    // of the database.
    static void deleteListed(ContentManager& manager);
};

} // namespace YEX
