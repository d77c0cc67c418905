// A flat list of library items, sorted for its category when it is
// finished. The items belong to the content manager.
#pragma once

#include "library/lists/BaseContentItemList.h"

#include <vector>

namespace YEX {

class ContentItemList : public std::vector<ContentItem*>, public BaseContentItemList {
public:
    ContentItemList() = default;
    ~ContentItemList() override = default;

    // Stores the category, removes all items and reserves room for count;
    // a count above 1,073,741,823 throws std::length_error.
    void prepare(std::size_t count, const ContentCategory* category) override;
    void addItem(ContentItem* item) override { push_back(item); }
    // Sorts with ContentItemCompare of the category's type ("titles" when
    // there is none). Not stable: equal items may come in any order.
    void finish() override;
    bool empty() const override { return std::vector<ContentItem*>::empty(); }
};

} // namespace YEX
