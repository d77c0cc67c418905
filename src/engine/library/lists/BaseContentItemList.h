// The abstract item list that the content manager fills for a category:
// prepare(count, category), addItem for each item that belongs to it,
// finish(), then empty() to see whether anything was found. The manager
// calls addItem while it holds the item lock for reading: a list must not
// call back into operations that take it for writing.
#pragma once

#include <cstddef>

namespace YEX {

class ContentCategory;
class ContentItem;

class BaseContentItemList {
public:
    BaseContentItemList() = default;
    virtual ~BaseContentItemList() = default;

    // Stores the category (null for none).
    virtual void prepare(std::size_t count, const ContentCategory* category) { _category = category; }
    virtual void finish() = 0;
    virtual void addItem(ContentItem* item) = 0;
    virtual bool empty() const = 0;

    const ContentCategory* getCategory() const { return _category; }

protected:
    const ContentCategory* _category = nullptr;
};

} // namespace YEX
