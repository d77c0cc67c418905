/*
 * Splits a running time into chapters and maps between positions and 1-based chapter numbers.
 * createLinearChapters fills the list from database rows or, failing that, from a regular grid;
 * the two lookups add up lengths from the front, since no start is stored. The list deletes its
 * chapters when cleared, refilled or destroyed, so pointers handed out earlier are dead after
 * that.
 */
#include "library/item/ContentChapterList.h"

#include "library/item/ContentItem.h"
#include "library/ContentManager.h"
#include "library/database/LibraryDatabase.h"

#include <stdexcept>

using namespace Poco::Data::Keywords;

namespace YEX {

ContentChapterList::ContentChapterList(ContentItem* item) : _item(item) {}

ContentChapterList::~ContentChapterList() { clear(); }

void ContentChapterList::clear() {
    for (ContentChapter* chapter : _chapters) {
        delete chapter;
    }
    _chapters.clear();
}

void ContentChapterList::createLinearChapters(int duration) {
    clear();
    // A duration that is not positive gives no chapters, also when the item
    // has chapter rows: a row cut to it would have a length of 0 or less.
    if (duration <= 0) {
        return;
    }
    if (_item != nullptr && _item->getId() != 0 && _item->getManager() != nullptr) {
        std::vector<std::string> titles;
        std::vector<Poco::Int64> runtimes;
        {
            LibraryDatabase::Access session(_item->getManager()->database());
            session << "SELECT title, runtime FROM ItemChapters WHERE item=?", bind(_item->getId()), into(titles),
                into(runtimes), now;
        }
        Poco::Int64 sum = 0;
        for (std::size_t i = 0; i < titles.size() && i < runtimes.size(); ++i) {
            const Poco::Int64 length = runtimes[i] / 1000;
            const bool last = i + 1 == titles.size();
            // Keeps sum below duration, so the closing chapter's length is positive. That chapter
            // takes the rest, whether its row is too long or too short: runtimes 400000, 400000,
            // 400000 with duration 1000 give 400, 400, 200, while 300000, 300000 give 300, 700.
            if (sum + length < duration && !last) {
                _chapters.push_back(new ContentChapter(_item, titles[i], static_cast<int>(length)));
                sum += length;
            } else {
                _chapters.push_back(new ContentChapter(_item, titles[i], static_cast<int>(duration - sum)));
                break;
            }
        }
        if (!_chapters.empty()) {
            return;
        }
    }
    int step = 900;
    // 3600 takes steps of 300 and gives 12 chapters; 3660 takes steps of 600 and gives six of 600
    // and one of 60.
    if (duration < 3660) {
        step = 300;
    } else if (duration < 5460) {
        step = 600;
    }
    for (int start = 0; start < duration; start += step) {
        const int length = duration - start < step ? duration - start : step;
        _chapters.push_back(new ContentChapter(_item, std::string(), length));
    }
}

int ContentChapterList::getChapterForPosition(int position) const {
    Poco::Int64 start = 0;
    for (std::size_t i = 0; i < _chapters.size(); ++i) {
        const Poco::Int64 end = start + _chapters[i]->getLength();
        if (start <= position && position < end) {
            return static_cast<int>(i + 1);
        }
        start = end;
    }
    return -1;
}

int ContentChapterList::getChapterStartPosition(int chapter) const {
    if (chapter < 2) {
        return 0;
    }
    // With lengths 300 and 300, chapter 3 is accepted and gives 600; chapter 4 throws.
    if (static_cast<std::size_t>(chapter) > _chapters.size() + 1) {
        throw std::out_of_range("Chapter number out of range");
    }
    int sum = 0;
    for (int i = 0; i < chapter - 1; ++i) {
        sum += _chapters[static_cast<std::size_t>(i)]->getLength();
    }
    return sum;
}

} // namespace YEX
