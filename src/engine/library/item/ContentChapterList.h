// The chapters of an item, owned by the list. A chapter's start is the sum
// of the lengths before it; chapter numbers are 1-based.
#pragma once

#include "library/item/ContentChapter.h"

#include <vector>

namespace YEX {

class ContentChapterList {
public:
    explicit ContentChapterList(ContentItem* item);
    ~ContentChapterList();

    ContentChapterList(const ContentChapterList&) = delete;
    ContentChapterList& operator=(const ContentChapterList&) = delete;

    // Replaces the chapters by the item's stored chapter rows cut to the
    // duration, or, without rows, by untitled chapters of 300, 600 or 900
    // seconds (by duration) covering it. A duration of 0 or less gives no
    // chapters.
    void createLinearChapters(int duration);

    // The first chapter with start <= position < start + length; -1 if none.
    int getChapterForPosition(int position) const;
    // 0 for n < 2, else the sum of the first n - 1 lengths; n may be one
    // past the last chapter (its end); beyond that std::out_of_range.
    int getChapterStartPosition(int chapter) const;

    // Takes ownership.
    void add(ContentChapter* chapter) { _chapters.push_back(chapter); }
    void clear();
    std::size_t size() const { return _chapters.size(); }
    bool empty() const { return _chapters.empty(); }
    ContentChapter* operator[](std::size_t index) const { return _chapters[index]; }
    ContentChapter* at(std::size_t index) const { return _chapters.at(index); }
    std::vector<ContentChapter*>::const_iterator begin() const { return _chapters.begin(); }
    std::vector<ContentChapter*>::const_iterator end() const { return _chapters.end(); }
    ContentItem* getItem() const { return _item; }

private:
    std::vector<ContentChapter*> _chapters; // owned
    ContentItem* _item;                     // not owned
};

} // namespace YEX
