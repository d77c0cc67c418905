#include "library/lists/ContentItemList.h"

#include "library/lists/ContentCategory.h"
#include "library/lists/ContentItemCompare.h"

#include <algorithm>
#include <stdexcept>

namespace YEX {

namespace {

const std::size_t MAX_RESERVE = 1073741823;

} // namespace

void ContentItemList::prepare(std::size_t count, const ContentCategory* category) {
    BaseContentItemList::prepare(count, category);
    clear();
    if (count > MAX_RESERVE) {
        throw std::length_error("ContentItemList::prepare");
    }
    reserve(count);
}

void ContentItemList::finish() {
    const ContentCategory::CategoryType type =
        _category != nullptr ? _category->type : ContentCategory::CATEGORY_TITLES;
    std::sort(begin(), end(), ContentItemCompare(type));
}

} // namespace YEX
