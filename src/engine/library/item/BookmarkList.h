// The bookmarks of an item in stored order, with their XML form (kept in
// the item's user data):
//   <Bookmarks><Bookmark><Title/><Data/><Chapter/><Position/></Bookmark>...
#pragma once

#include "library/item/Bookmark.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace YEX {

class BookmarkList {
public:
    BookmarkList() = default;

    // Nothing for an empty text; otherwise load(stream).
    void load(const std::string& xml);
    // Appends one bookmark per "/Bookmarks/Bookmark", in document order, to
    // those already in the list; a missing Title or Data reads empty, a
    // missing Position or Chapter -1. Text that is not XML throws the XML
    // layer's exception.
    void load(std::istream& in);

    // An XML declaration, indented, one element per line, LF line ends.
    void save(std::ostream& out) const;
    std::string toString() const;

    std::vector<Bookmark> bookmarks;
};

} // namespace YEX
