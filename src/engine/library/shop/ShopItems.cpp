/*
 * Loads a catalogue page on one thread and carries a purchase through on another, each waiting for
 * the vendor on an event in a local task object. An update reads the service's records, lets the
 * vendor supply prices, drops categories without offers and handles pending store purchases before
 * it announces the result. A purchase obtains a signature from the store, has the service
 * authenticate it and then asks for a library update. Exceptions on either thread end as a
 * reported failure. Both threads share the vendor and the manager, and a new run first joins the
 * previous run of its own thread.
 */
#include "library/shop/ShopItems.h"

#include "library/ContentManager.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPRequest.h"

#include <Poco/Exception.h>

#include <exception>

namespace YEX {

// The event is set last so that the waiting thread, once awake, finds the text and the flag
// already written.
void ShopItemVendorTaskDelegateImpl::onTaskFailed(const std::string& text) {
    errorText = text;
    failed = true;
    event.set();
}

ShopItems::ShopItems(ShopItemVendor& vendor, ContentManager& manager, int shopId, int categoryId,
                     const std::string& text)
    : _updateRunnable(*this, &ShopItems::runUpdate), _purchaseRunnable(*this, &ShopItems::runPurchase),
      _vendor(vendor), _manager(manager), _shopId(shopId), _categoryId(categoryId) {
    (void)text; // nothing in the system fills the request's project id or query from it
}

// Both threads run methods of this object and use its members, so destruction waits until a
// running update or purchase has ended.
ShopItems::~ShopItems() {
    if (_updateThread.isRunning()) {
        _updateThread.join();
    }
    if (_purchaseThread.isRunning()) {
        _purchaseThread.join();
    }
}

void ShopItems::setRange(int startIndex, int maxCount) {
    _startIndex = startIndex;
    _maxCount = maxCount;
}

// Must not be called on the update thread, for instance from onStatusChanged during an update,
// because the join would then wait for its own thread.
void ShopItems::update() {
    if (_updateThread.isRunning()) {
        _updateThread.join(); // the previous update has ended (status left 1 to 3)
    }
    _updateThread.start(_updateRunnable);
}

void ShopItems::startPurchase(ShopItemPurchase* purchase) {
    std::unique_ptr<ShopItemPurchase> owned(purchase);
    if (_purchaseThread.isRunning()) {
        _purchaseThread.join(); // the previous purchase has made its final report
    }
    _purchase = std::move(owned);
    _purchaseThread.start(_purchaseRunnable);
}

void ShopItems::setStatus(Status status) {
    // The exchange stores the new status and yields the old one in a single step, so repeating a
    // status causes no second call. The observer runs on the calling thread and already finds the
    // new value in status().
    if (_status.exchange(status) != status && _delegate != nullptr) {
        _delegate->onStatusChanged(status);
    }
}

void ShopItems::runUpdate() {
    _categories.clear();
    _errorText.clear();
    try {
        ShopItemVendorTaskDelegateImpl task;
        update(task);
    } catch (const Poco::Exception& e) {
        // The text is stored before the status changes because the observer may read errorText()
        // as soon as it hears of the failure.
        _errorText = e.message();
        setStatus(STATUS_FAILED);
    } catch (const std::exception& e) {
        _errorText = e.what();
        setStatus(STATUS_FAILED);
    } catch (...) {
        // Failed all the same; there is no text to keep.
        setStatus(STATUS_FAILED);
    }
}

void ShopItems::update(ShopItemVendorTaskDelegateImpl& task) {
    setStatus(STATUS_UPDATING);
    {
        std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_WHEN_STORED));
        std::unique_ptr<SOAPRequest> request(client->GetShopItems(_vendor.type(), _shopId, _categoryId, _projectId,
                                                                  _startIndex, _maxCount, _searchQuery));
        for (XMLEnum records = request->getResultEnum(); !records.done(); records.next()) {
            // The vendor is passed along so that offers can ask it for prices; all records must
            // therefore be read before evaluatePendingRequests.
            _categories.emplace_back(new ShopItemCategory(records, _vendor));
        }
    }
    setStatus(STATUS_LOADED);
    _vendor.evaluatePendingRequests(task);
    // A vendor may report inside the call above, as the web vendor does: the event then stays set
    // and this wait returns at once. A vendor that never reports would block this thread, and with
    // it the destructor.
    task.event.wait();
    if (task.failed) {
        throw Poco::Exception(task.errorText);
    }
    for (auto it = _categories.begin(); it != _categories.end();) {
        (*it)->updatePurchaseInformation(_vendor);
        if ((*it)->items.empty()) {
            it = _categories.erase(it);
        } else {
            ++it;
        }
    }
    // This follows the completion of the offers because pending purchases are matched by vendor id
    // against the page just loaded.
    if (_categoryId == 0 && _vendor.hasPendingTransactions()) {
        setStatus(STATUS_PENDING_TRANSACTIONS);
        processPendingTransactions(_vendor.getPendingTransactions());
    }
    setStatus(_categories.empty() ? STATUS_EMPTY : STATUS_READY);
}

// The first match in page order wins; without a match both output arguments keep their values.
bool ShopItems::findItemByVendorId(const std::string& vendorId, Poco::AutoPtr<ShopItem>& item,
                                   Poco::AutoPtr<ShopItemLicenseInfo>& license) const {
    for (const auto& category : _categories) {
        for (const auto& title : category->items) {
            for (const auto& offer : title->licenses) {
                if (offer->vendorId == vendorId) {
                    item = title;
                    license = offer;
                    return true;
                }
            }
        }
    }
    return false;
}

void ShopItems::processPendingTransactions(const std::map<std::string, std::string>& transactions) {
    std::vector<ContentHelperSOAP::PurchaseAuthentification> records;
    for (const auto& transaction : transactions) {
        Poco::AutoPtr<ShopItem> item;
        Poco::AutoPtr<ShopItemLicenseInfo> license;
        if (findItemByVendorId(transaction.first, item, license)) {
            records.push_back({item->projectId, license->licenseId, license->vendorId, transaction.second});
        }
    }
    if (records.empty()) {
        return;
    }
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return; // no account: they stay pending in the store
    }
    // Authentication comes before finishing: if it throws, the next line is skipped and the
    // store's transactions are not finished here.
    client->AuthenticatePurchase(_vendor.type(), _shopId, records);
    _vendor.finishPendingTransactions();
    _manager.update();
}

void ShopItems::processRestoreSignature(const std::string& signature) {
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return;
    }
    // A restored purchase is identified by its signature alone, so the project and vendor ids are
    // empty and the license id is -1.
    client->AuthenticatePurchase(_vendor.type(), _shopId, {{std::string(), -1, std::string(), signature}});
    _manager.update();
}

void ShopItems::runPurchase() {
    std::unique_ptr<ShopItemPurchase> purchase(std::move(_purchase));
    ShopItemPurchaseDelegate* observer = purchase->delegate;
    auto report = [&](int status, const std::string& text) {
        if (observer != nullptr) {
            observer->onPurchaseStatusChanged(status, text);
        }
    };
    try {
        // Web offers bypass the store and keep an empty signature. Waiting on the web vendor's
        // executePurchase would never end, as it sets no event.
        const bool web = purchase->license->type == ContentHelperSOAP::VendorTypeWeb;
        std::string signature;
        if (!web) {
            report(ShopItemPurchaseDelegate::PURCHASE_STORE, std::string());
            ShopItemVendorTaskDelegateImpl task;
            _vendor.executePurchase(task, _manager, purchase->license->purchaseInformation);
            task.event.wait();
            if (task.failed) {
                throw Poco::Exception(task.errorText);
            }
            signature = task.result;
        }
        report(ShopItemPurchaseDelegate::PURCHASE_AUTHENTICATING, std::string());
        std::unique_ptr<ContentHelperSOAP> client(
            _manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
        if (!client) {
            throw Poco::Exception("Sign-in required");
        }
        const std::string answer = client->AuthenticatePurchase(
            purchase->license->type, _shopId,
            {{purchase->item->projectId, purchase->license->licenseId, purchase->license->vendorId, signature}});
        if (!web) {
            // Reached once the service has answered; an exception from the authentication leaves
            // the store's transaction unfinished.
            _vendor.finishPendingTransactions();
        }
        _manager.update();
        if (!answer.empty()) {
            report(ShopItemPurchaseDelegate::PURCHASE_REFUSED, answer);
        } else {
            report(ShopItemPurchaseDelegate::PURCHASE_COMPLETE, std::string());
        }
    } catch (const Poco::Exception& e) {
        report(ShopItemPurchaseDelegate::PURCHASE_FAILED, e.displayText());
    } catch (const std::exception& e) {
        // Any other failure still ends the purchase with a report: the user
        // interface waits for one.
        report(ShopItemPurchaseDelegate::PURCHASE_FAILED, e.what());
    } catch (...) {
        report(ShopItemPurchaseDelegate::PURCHASE_FAILED, "Unknown error");
    }
}

} // namespace YEX
