/*
 * Answers for offers that need no outside store: evaluation reports success inside the call, while
 * executePurchase reports nothing, so no caller may wait on it.
 */
#include "library/shop/ShopItemVendorWeb.h"

#include "net/ContentHelperSOAP.h"

namespace YEX {

std::string ShopItemVendorWeb::type() const { return ContentHelperSOAP::VendorTypeWeb; }

void ShopItemVendorWeb::evaluatePendingRequests(ShopItemVendorTaskDelegate& delegate) { delegate.onTaskSucceeded(); }

void ShopItemVendorWeb::executePurchase(ShopItemVendorTaskDelegate&, ContentManager&,
                                        ShopItemVendorPurchaseInformation*) {}

} // namespace YEX
