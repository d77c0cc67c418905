/*
 * Turns the ready status into one change-all notice that names no item; other statuses and every
 * message are ignored.
 */
#include "library/ContentManagerRecommendationDelegate.h"

#include "library/ContentManager.h"

namespace YEX {

void ContentManagerRecommendationDelegate::onStatusChanged(ShopItems::Status status) {
    if (status == ShopItems::STATUS_READY) {
        _manager.notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    }
}

void ContentManagerRecommendationDelegate::onMessage(ShopItems::MessageType, const std::string&) {}

} // namespace YEX
