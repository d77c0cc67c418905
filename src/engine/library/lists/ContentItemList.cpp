#include "library/lists/ContentItemList.h"

#include "library/lists/ContentCategory.h"
#include "library/item/ContentItem.h"

#include <Poco/TextIterator.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/Unicode.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace YEX {

namespace {

const std::size_t MAX_RESERVE = 1073741823;

// A text's sort key: each character as Poco::UTF8::icompare sees it
// (lower-cased by the Unicode tables, -1 for a byte that is no UTF-8),
// written as four big-endian bytes, so that comparing keys bytewise gives
// the order of icompare, invalid bytes included.
std::string sortKey(const std::string& text) {
    static Poco::UTF8Encoding utf8;
    std::string key;
    key.reserve(text.size() * 4);
    Poco::TextIterator end(text);
    for (Poco::TextIterator it(text, utf8); it != end; ++it) {
        const Poco::UInt32 c = static_cast<Poco::UInt32>(Poco::Unicode::toLower(*it) + 2);
        key += static_cast<char>(c >> 24);
        key += static_cast<char>((c >> 16) & 0xFF);
        key += static_cast<char>((c >> 8) & 0xFF);
        key += static_cast<char>(c & 0xFF);
    }
    return key;
}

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
    // The order of ContentItemCompare, with each item's sort keys made once
    // instead of at every comparison (the comparisons dominate the listing
    // of a large library).
    struct Keyed {
        std::string director;
        Poco::Int64 date;
        std::string title;
        ContentItem* item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size());
    for (ContentItem* item : *this) {
        keyed.push_back(Keyed{type == ContentCategory::CATEGORY_ARTISTS ? sortKey(item->getDirector())
                                                                        : std::string(),
                              type == ContentCategory::CATEGORY_RECENT ? item->mostRecentDate().epochMicroseconds() : 0,
                              sortKey(item->getTitle()), item});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.director != b.director) {
            return a.director < b.director;
        }
        if (a.date != b.date) {
            return a.date > b.date; // newest first
        }
        return a.title < b.title;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        (*this)[i] = keyed[i].item;
    }
}

} // namespace YEX
