// Library items in groups: by first letter of the title ("0-9", "A" to
// "Z") in "titles", by artist in "artists", and the group "|Unknown|" for
// the rest (and for everything when grouping is off). Groups are ordered
// by key without regard to case; each group is sorted when the list is
// finished.
#pragma once

#include "library/lists/BaseContentItemList.h"
#include "library/lists/ContentItemList.h"

#include <map>
#include <string>
#include <unordered_map>

namespace YEX {

// Key a before key b when Poco::UTF8::icompare(a, b) is negative.
struct GroupedContentItemListKeyCompare {
    bool operator()(const std::string& a, const std::string& b) const;
};

class GroupedContentItemList : public std::map<std::string, ContentItemList, GroupedContentItemListKeyCompare>,
                               public BaseContentItemList {
public:
    static const std::string GROUP_UNKNOWN; // "|Unknown|"

    explicit GroupedContentItemList(bool noGrouping = false) : _noGrouping(noGrouping) {}
    ~GroupedContentItemList() override = default;

    // Stores the category and removes all groups.
    void prepare(std::size_t count, const ContentCategory* category) override;
    void addItem(ContentItem* item) override;
    // Gives every group the list's category and sorts it.
    void finish() override;
    bool empty() const override { return std::map<std::string, ContentItemList, GroupedContentItemListKeyCompare>::empty(); }

    // The index-th group in key order: its list (null past the end) and
    // its key ("" past the end).
    ContentItemList* getList(std::size_t index);
    std::string getTitle(std::size_t index) const;

    bool isGroupingOff() const { return _noGrouping; }

private:
    std::string groupKey(const ContentItem* item) const;

    bool _noGrouping;
    // Between prepare and finish: the group of each key as spelt, so that
    // adding an item compares its key case-insensitively only once per
    // spelling (map nodes stay where they are while groups are added).
    std::unordered_map<std::string, ContentItemList*> _groupOfKey;
};

} // namespace YEX
