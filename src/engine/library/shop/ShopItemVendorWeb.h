// The vendor of offers sold on the shop's web pages: prices come with the
// catalogue, purchases happen on the web, and nothing is ever pending.
#pragma once

#include "library/shop/ShopItemVendor.h"

namespace YEX {

class ShopItemVendorWeb : public ShopItemVendor {
public:
    // The service's vendor type of web offers.
    std::string type() const override;
    // Reports success at once: there is nothing to ask a store.
    void evaluatePendingRequests(ShopItemVendorTaskDelegate& delegate) override;
    // Web offers never reach a vendor's purchase: nothing happens.
    void executePurchase(ShopItemVendorTaskDelegate& delegate, ContentManager& manager,
                         ShopItemVendorPurchaseInformation* information) override;
    bool hasPendingTransactions() const override { return false; }
    std::map<std::string, std::string> getPendingTransactions() const override { return {}; }
    void finishPendingTransactions() override {}
};

} // namespace YEX
