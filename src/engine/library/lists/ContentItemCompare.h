// The one ordering rule of the library's item lists, by category type:
// artists by artist, recent titles newest first, and everything by title
// (case-insensitively, as UTF-8) otherwise and as the tie-break.
#pragma once

#include "library/lists/ContentCategory.h"

namespace YEX {

class ContentItem;

class ContentItemCompare {
public:
    explicit ContentItemCompare(ContentCategory::CategoryType type) : _type(type) {}

    // True when a comes before b.
    bool operator()(const ContentItem* a, const ContentItem* b) const;

private:
    ContentCategory::CategoryType _type;
};

} // namespace YEX
