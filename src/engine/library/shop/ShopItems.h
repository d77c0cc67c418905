// One page of a shop's catalogue (GetShopItems), fetched on a thread of
// its own and reported to an observer through status changes, and the
// purchase of one offer on a second thread: the store's purchase (not for
// offers of the shop's web pages), its authentication with the service
// (AuthenticatePurchase), then a library update. The destructor joins both
// threads. The page is written by the update thread while the status is
// STATUS_UPDATING to STATUS_PENDING_TRANSACTIONS and read by others only
// in STATUS_READY.
#pragma once

#include "library/shop/ShopItem.h"
#include "library/shop/ShopItemVendor.h"

#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Thread.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace YEX {

class ContentManager;

class ShopItemsDelegate;

// The observer of one purchase; called on the purchase thread.
class ShopItemPurchaseDelegate {
public:
    enum PurchaseStatus {
        PURCHASE_STORE = 0,         // the purchase in the outside store starts
        PURCHASE_AUTHENTICATING = 1,
        PURCHASE_COMPLETE = 2,      // the library update has been asked for
        PURCHASE_FAILED = 4,        // the text is the error's display text
        PURCHASE_REFUSED = 5,       // the text is the service's answer
    };
    virtual ~ShopItemPurchaseDelegate() = default;
    virtual void onPurchaseStatusChanged(int status, const std::string& text) = 0;
};

// One purchase request: the title, the chosen offer and its observer.
struct ShopItemPurchase {
    Poco::AutoPtr<ShopItem> item;
    Poco::AutoPtr<ShopItemLicenseInfo> license;
    ShopItemPurchaseDelegate* delegate = nullptr; // not owned
};

// What a shop thread waits on while a vendor runs a store task.
class ShopItemVendorTaskDelegateImpl : public ShopItemVendorTaskDelegate {
public:
    void onTaskSucceeded() override { event.set(); }
    void onTaskFailed(const std::string& text) override;
    void setTaskResult(const std::string& text) override { result = text; }

    Poco::Event event{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> failed{false};
    std::string errorText;
    std::string result;
};

class ShopItems {
public:
    enum Status {
        STATUS_NONE = 0, // before the first update
        STATUS_UPDATING = 1,
        STATUS_LOADED = 2,
        STATUS_PENDING_TRANSACTIONS = 3,
        STATUS_READY = 4,
        STATUS_FAILED = 5,
        STATUS_EMPTY = 6,
    };
    enum MessageType { MESSAGE_INFO = 0 };

    ShopItems(ShopItemVendor& vendor, ContentManager& manager, int shopId, int categoryId, const std::string& text);
    ~ShopItems();

    ShopItems(const ShopItems&) = delete;
    ShopItems& operator=(const ShopItems&) = delete;

    void setDelegate(ShopItemsDelegate* delegate) { _delegate = delegate; }
    void setRange(int startIndex, int maxCount);
    // Starts the update thread; the caller waits until the status has left
    // STATUS_UPDATING to STATUS_PENDING_TRANSACTIONS before another one.
    void update();
    // Takes the purchase over and starts the purchase thread.
    void startPurchase(ShopItemPurchase* purchase);
    // Authenticates a restored store purchase on the caller's thread.
    void processRestoreSignature(const std::string& signature);

    const std::vector<Poco::AutoPtr<ShopItemCategory>>& categories() const { return _categories; }
    Status status() const { return _status.load(); }
    const std::string& errorText() const { return _errorText; }
    // Calls the observer when the status differs from the current one.
    void setStatus(Status status);
    bool findItemByVendorId(const std::string& vendorId, Poco::AutoPtr<ShopItem>& item,
                            Poco::AutoPtr<ShopItemLicenseInfo>& license) const;
    void processPendingTransactions(const std::map<std::string, std::string>& transactions);

private:
    void runUpdate();
    void runPurchase();
    void update(ShopItemVendorTaskDelegateImpl& task);

    ShopItemsDelegate* _delegate = nullptr;
    Poco::Thread _updateThread;
    Poco::RunnableAdapter<ShopItems> _updateRunnable;
    Poco::Thread _purchaseThread;
    Poco::RunnableAdapter<ShopItems> _purchaseRunnable;
    ShopItemVendor& _vendor;
    std::unique_ptr<ShopItemPurchase> _purchase;
    ContentManager& _manager;
    std::atomic<Status> _status{STATUS_NONE};
    int _shopId;
    int _categoryId;
    std::string _projectId;
    int _startIndex = 0;
    int _maxCount = 0;
    std::string _searchQuery;
    std::vector<Poco::AutoPtr<ShopItemCategory>> _categories;
    std::string _errorText;
};

class ShopItemsDelegate {
public:
    virtual ~ShopItemsDelegate() = default;
    virtual void onStatusChanged(ShopItems::Status status) = 0;
    virtual void onMessage(ShopItems::MessageType type, const std::string& text) = 0;
};

} // namespace YEX
