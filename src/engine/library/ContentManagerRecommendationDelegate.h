// The manager's observer of its recommendations: once they are ready the
// library is announced as changed (held back while the manager
// initialises or updates), so that the main window shows them.
#pragma once

#include "library/shop/ShopItems.h"

namespace YEX {

class ContentManager;

class ContentManagerRecommendationDelegate : public ShopItemsDelegate {
public:
    explicit ContentManagerRecommendationDelegate(ContentManager& manager) : _manager(manager) {}

    void onStatusChanged(ShopItems::Status status) override;
    void onMessage(ShopItems::MessageType type, const std::string& text) override;

private:
    ContentManager& _manager;
};

} // namespace YEX
