// What changed in the library: the payload of the content manager's
// item-changed event.
#pragma once

#include <string>

namespace YEX {

class ContentItem;

struct ContentItemChange {
    enum ChangeType {
        CHANGE_ALL = 0,               // the whole library changed: rebuild every list (item is null)
        CHANGE_ADDED = 1,             // item added
        CHANGE_REMOVED = 2,           // item removed (item null: several items)
        CHANGE_DATA = 3,              // metadata, visibility or local file changed
        CHANGE_DOWNLOAD_RUNNING = 4,  // download started or running
        CHANGE_DOWNLOAD_STATE = 5,    // download suspended, completed or failed
        CHANGE_DOWNLOAD_PROGRESS = 6, // download progress
        CHANGE_DOWNLOAD_PROBLEM = 7,  // download problem; text is the download's error text
    };

    ContentItemChange() = default;
    ContentItemChange(ContentItem* anItem, ChangeType aType, const std::string& aText)
        : item(anItem), type(aType), text(aText) {}

    ContentItem* item = nullptr;
    ChangeType type = CHANGE_ALL;
    std::string text;
};

} // namespace YEX
