/*
 * Queues the vendor ids whose purchase information is not in the map yet and looks up what the map
 * holds, answering null for an unknown id.
 */
#include "library/shop/ShopItemVendor.h"

namespace YEX {

void ShopItemVendor::requestPurchaseInformation(const std::string& vendorId) {
    if (_information.find(vendorId) == _information.end()) {
        _requested.push_back(vendorId);
    }
}

Poco::AutoPtr<ShopItemVendorPurchaseInformation> ShopItemVendor::getPurchaseInformation(
    const std::string& vendorId) const {
    auto it = _information.find(vendorId);
    if (it == _information.end()) {
        return Poco::AutoPtr<ShopItemVendorPurchaseInformation>();
    }
    return it->second;
}

} // namespace YEX
