// The rows of the main window's owner-drawn item list: library items in
// group order, with section titles by the section mode:
//   0  no sections (every title empty; grouping off)
//   1  the first row of each group carries the group key
//   2  each group is preceded by a header row (key, no item)
// prepare() turns the mode to 0 for categories other than "titles" and
// "artists", so the owner sets it before every filling.
#pragma once

#include "library/lists/BaseContentItemList.h"

#include <Poco/Types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace YEX {

class GroupedContentItemList;

class SectionedContentItemList : public std::vector<std::pair<std::string, ContentItem*>>,
                                 public BaseContentItemList {
public:
    enum SectionMode {
        SECTIONS_NONE = 0,
        SECTIONS_FIRST_ROW = 1,
        SECTIONS_HEADER_ROWS = 2,
    };

    SectionedContentItemList();
    ~SectionedContentItemList() override;

    SectionedContentItemList(const SectionedContentItemList&) = delete;
    SectionedContentItemList& operator=(const SectionedContentItemList&) = delete;

    void prepare(std::size_t count, const ContentCategory* category) override;
    // Only between prepare and finish: otherwise Poco::IllegalStateException.
    void addItem(ContentItem* item) override;
    void finish() override;
    bool empty() const override { return std::vector<std::pair<std::string, ContentItem*>>::empty(); }

    // The first row of the item, or end().
    iterator find(const ContentItem* item);
    const_iterator find(const ContentItem* item) const;

    Poco::Int32 sectionMode = SECTIONS_NONE;

private:
    std::unique_ptr<GroupedContentItemList> _working;
};

} // namespace YEX
