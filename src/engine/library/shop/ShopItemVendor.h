// A store through which shop titles are bought: it knows the purchase
// information (price texts) of the offers it sells and runs their
// purchases. The content manager keeps the application's vendor for its
// recommendations and purchases; it does not own it.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/RefCountedObject.h>

#include <map>
#include <string>
#include <vector>

namespace YEX {

class ContentManager;

// What a store tells of one offer: its price as the store shows it, and a
// second text.
class ShopItemVendorPurchaseInformation : public Poco::RefCountedObject {
public:
    ShopItemVendorPurchaseInformation(const std::string& price, const std::string& extra)
        : price(price), extra(extra) {}

    std::string price;
    std::string extra;

protected:
    ~ShopItemVendorPurchaseInformation() override = default;
};

// How a vendor reports an asynchronous store task.
class ShopItemVendorTaskDelegate {
public:
    virtual ~ShopItemVendorTaskDelegate() = default;
    virtual void onTaskSucceeded() = 0;
    virtual void onTaskFailed(const std::string& text) = 0;
    virtual void setTaskResult(const std::string& text) = 0;
};

class ShopItemVendor {
public:
    virtual ~ShopItemVendor() = default;

    // The vendor type of the offers that this store sells.
    virtual std::string type() const = 0;
    // Asks for the purchase information of a vendor id not known yet (the
    // same id may be asked more than once).
    virtual void requestPurchaseInformation(const std::string& vendorId);
    // Obtains the purchase information of the ids asked, fills the map,
    // then reports to the delegate.
    virtual void evaluatePendingRequests(ShopItemVendorTaskDelegate& delegate) = 0;
    // Runs a purchase in the store; reports the store's signature with
    // setTaskResult and then success, or failure with a text.
    virtual void executePurchase(ShopItemVendorTaskDelegate& delegate, ContentManager& manager,
                                 ShopItemVendorPurchaseInformation* information) = 0;
    virtual bool hasPendingTransactions() const = 0;
    // Vendor id -> purchase signature of the purchases not yet authenticated.
    virtual std::map<std::string, std::string> getPendingTransactions() const = 0;
    virtual void finishPendingTransactions() = 0;

    // The known purchase information of the id, or null.
    Poco::AutoPtr<ShopItemVendorPurchaseInformation> getPurchaseInformation(const std::string& vendorId) const;
    const std::vector<std::string>& getRequestedVendorIds() const { return _requested; }

protected:
    std::vector<std::string> _requested;
    std::map<std::string, Poco::AutoPtr<ShopItemVendorPurchaseInformation>> _information;
};

} // namespace YEX
