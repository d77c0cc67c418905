// Which command links the detail pane offers for an item, in which order
// and under which words, as a pure function of the item's state and the
// window's disc mode. The words are the untranslated keys.
#pragma once

#include <vector>

namespace YEX {
class ContentItem;
}

namespace ItemCommandTable {

enum CommandId {
    ID_PLAY = 1007,
    ID_BURN = 1502,
    ID_TRANSFER = 1503,
    ID_EXPORT = 1504,
    ID_SUSPEND = 1505,
    ID_FEEDBACK = 1506,
    ID_DELETE = 5038, // wxID_DELETE
};

// What the table reads of an item; present false for no selection.
struct ItemState {
    bool present = false;
    int contentType = 0;
    int storageStatus = 0;
    bool hasDownload = false;
    int downloadStatus = 0;
    int visibility = 0;
    bool cloudAvailable = false;
};

struct Link {
    int id;
    const char* label;
    bool primary;
};

struct Commands {
    std::vector<Link> primary;   // above the space
    std::vector<Link> secondary; // below it
    bool playable = false;       // the play button's state
};

ItemState StateOf(const YEX::ContentItem* item);
Commands For(const ItemState& item, bool discMode);

} // namespace ItemCommandTable
