#include "ui/mainwindow/ActiveItemAction.h"

#include <Poco/Delegate.h>

#include <utility>

ActiveItemAction::ActiveItemAction(StatusSink sink) : _sink(std::move(sink)) {}

ActiveItemAction::~ActiveItemAction() { end(); }

void ActiveItemAction::Subscription::onStatus(const void*, const YEX::ContentItemData::Status& status) {
    (*sink)(serial, status);
}

YEX::ContentItemData& ActiveItemAction::start(YEX::ContentItem* item, YEX::ContentItemData::AccessType type) {
    end();
    std::unique_ptr<YEX::ContentItemData> action(new YEX::ContentItemData(item, type));
    std::unique_ptr<Subscription> subscription(new Subscription{++_serial, &_sink});
    action->statusChanged += Poco::delegate(subscription.get(), &Subscription::onStatus);
    _subscription = std::move(subscription);
    _action = std::move(action);
    return *_action;
}

void ActiveItemAction::end() {
    if (!_action) {
        return;
    }
    // A status already being raised may still reach the sink with the old
    // serial; it is dropped there, and the subscription lives until the
    // thread has returned.
    _action->cancelPrepare();
    _action->statusChanged -= Poco::delegate(_subscription.get(), &Subscription::onStatus);
    _action.reset();
    _subscription.reset();
}
