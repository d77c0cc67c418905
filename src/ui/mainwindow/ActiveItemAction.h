// The one active item action of the main window (a download, play, burn,
// export or copy access being prepared) and the tag of its statuses.
//
// Each action started gets a serial of its own, and every status it reports
// reaches the sink with that serial: the window applies a status only while
// its serial is the current one, so the late statuses of an action that was
// replaced or ended are never applied to the action that took its place.
// Replacing or ending an action cancels its preparation, unsubscribes from
// its statuses and deletes it; the deletion waits for its preparation
// thread, so no preparation step outlives the action.
#pragma once

#include "library/item/ContentItemData.h"

#include <functional>
#include <memory>

class ActiveItemAction {
public:
    // Called on the preparation thread; it must only queue, never wait for
    // the thread that ends actions.
    typedef std::function<void(unsigned serial, YEX::ContentItemData::Status status)> StatusSink;

    explicit ActiveItemAction(StatusSink sink);
    // Ends the action that is left.
    ~ActiveItemAction();

    ActiveItemAction(const ActiveItemAction&) = delete;
    ActiveItemAction& operator=(const ActiveItemAction&) = delete;

    // Ends the current action, then creates and subscribes to the new one;
    // its preparation is not started yet.
    YEX::ContentItemData& start(YEX::ContentItem* item, YEX::ContentItemData::AccessType type);
    // Cancels, unsubscribes and deletes the current action (after its
    // preparation thread has returned); nothing when there is none.
    void end();

    YEX::ContentItemData* get() const { return _action.get(); }
    // The serial of the current action; 0 when there is none.
    unsigned serial() const { return _action ? _serial : 0; }
    // Whether a status tagged so belongs to the current action.
    bool isCurrent(unsigned serial) const { return _action && serial == _serial; }

private:
    // The delegate target of one action; it knows the action's serial.
    struct Subscription {
        unsigned serial;
        const StatusSink* sink;
        void onStatus(const void* sender, const YEX::ContentItemData::Status& status);
    };

    StatusSink _sink;
    unsigned _serial = 0;
    // Declared before the action: deleted after it, once its thread has returned.
    std::unique_ptr<Subscription> _subscription;
    std::unique_ptr<YEX::ContentItemData> _action;
};
