/*
 * Answers the user interface's questions about the library and keeps the data behind the answers
 * current: category tree, item lists, subscriptions, recommended shop items and blog posts. The
 * tree is replaced rather than edited: updateCategories() builds a new one and swaps the shared
 * pointer under _categoryLock, while readers copy the pointer and go on without the lock. Item
 * lists are filtered from _items under the read lock of _itemLock. Database and service work stays
 * outside _categoryLock and _guard, which cover just the copying, comparing or swapping of a few
 * members.
 */
#include "library/ContentManager.h"
#include "library/WebCache.h"

#include "base/Encryptor.h"
#include "library/CloudLibraryLoad.h"
#include "library/UserData.h"
#include "library/lists/BaseContentItemList.h"
#include "library/BlogPostList.h"
#include "library/item/ContentItem.h"
#include "base/ConfinedPath.h"
#include "base/FileManager.h"
#include "base/SimpleXMLDoc.h"
#include "base/TextFold.h"
#include "base/XMLDoc.h"
#include "library/tasks/ContentExecuteDialogTask.h"
#include "library/tasks/ContentInitTask.h"
#include "library/tasks/ContentPrepareDialogTask.h"
#include "library/tasks/ContentRedeemCodeTask.h"
#include "library/tasks/ContentSupportRequestTask.h"
#include "library/ContentSoftwareUpdateRequiredException.h"
#include "library/tasks/ContentAccountUpdateTask.h"
#include "library/tasks/ContentRegisterDeviceTask.h"
#include "library/tasks/ContentUpdateTask.h"
#include "library/database/DBTransaction.h"
#include "library/database/Preferences.h"
#include "library/lists/CategoryTreeBuilder.h"
#include "library/shop/ShopItems.h"
#include "library/shop/ShopList.h"
#include "library/ContentManagerRecommendationDelegate.h"
#include "net/ContentHelperSOAP.h"
#include "net/Download.h"
#include "net/DownloadManager.h"
#include "net/SOAPException.h"
#include "net/SOAPRequest.h"
#include "net/WebDataStorePoco.h"
#include "net/WebRequestPoco.h"

#include <Poco/Data/LOB.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/HexBinaryEncoder.h>
#include <Poco/Net/NetException.h>
#include <Poco/Path.h>
#include <Poco/SHA1Engine.h>
#include <Poco/String.h>
#include <Poco/UTF8String.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <sstream>

using namespace Poco::Data::Keywords;

namespace YEX {

// --- categories, lists, recommendations ------------------------------------

ContentCategory ContentManager::getCategories() const {
    // The copied pointer keeps this tree alive while the return value is copied from it, even if
    // updateCategories() publishes another meanwhile.
    std::shared_ptr<const ContentCategory> tree;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        tree = _categoryTree;
    }
    return *tree;
}

void ContentManager::addShopCategories(const ShopInformation& shop, ContentCategory& parent) const {
    std::set<Poco::UInt32> categoryIds;
    {
        // The ids are copied so that the builder's database work runs without _categoryLock.
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        categoryIds = _categoryIds;
    }
    CategoryTreeBuilder::addShopCategories(_database, shop, parent, categoryIds);
}

void ContentManager::updateCategories() {
    // Held for the whole build: otherwise two threads could start from the same tree and the
    // slower one would overwrite the newer result. The mutex is recursive, so a handler of
    // categoriesChanged may call back in here on the same thread.
    Poco::Mutex::ScopedLock build(_categoryBuildLock);
    std::shared_ptr<const ContentCategory> published;
    std::string discPath;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        published = _categoryTree;
        discPath = _discPath;
    }
    CategoryTreeBuilder builder(*published);
    // An empty path means that no disc is active; activateDiscCategory() stores the path before it
    // calls here.
    builder.placeDiscNode(!discPath.empty());
    std::set<Poco::UInt32> categoryIds;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        categoryIds = _categoryIds;
    }
    const bool hasChildren = builder.buildCategoriesNode(_database, categoryIds);
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        // An equal tree is not swapped in, so _retiredTrees grows only when something changed.
        if (builder.differsFrom(*_categoryTree)) {
            // A list filled for the old tree may still point into it.
            _retiredTrees.push_back(_categoryTree);
            _categoryTree = builder.tree();
        }
    }
    // Raised after _categoryLock is released: that mutex is not recursive, and a handler calling
    // getCategories() would block on it. Observers are told even when the tree stayed the same.
    categoriesChanged.notify(this, hasChildren);
}

int ContentManager::getItemList(const std::string& search, int number, BaseContentItemList& list) const {
    return getItemList(search, std::string(), number, list);
}

// Fills the list and returns a LIST_ code that says, if nothing was listed, why. An empty path, or
// one for which findByPath() gives null, applies no category test and so covers the whole library.
int ContentManager::getItemList(const std::string& search, const std::string& categoryPath, int number,
                                BaseContentItemList& list) const {
    (void)number;
    if (getStatus() == STATUS_INITIALISING) {
        return LIST_EMPTY_CLOUD;
    }
    std::shared_ptr<const ContentCategory> tree;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        tree = _categoryTree;
    }
    const ContentCategory* node = categoryPath.empty() ? nullptr : tree->findByPath(categoryPath);
    // The list receives a pointer into the tree, while the local shared pointer ends with this
    // call; _retiredTrees keeps the node alive once the tree is replaced. The count is taken
    // before clean() and may exceed what is listed.
    list.prepare(itemCount(), node);
    // Must come before the read lock below, because clean() takes the session lock and then
    // _itemLock for writing.
    const_cast<ContentManager*>(this)->clean();

    int emptyAnswer = LIST_EMPTY_CATEGORY;
    if (node != nullptr) {
        if (node->type == ContentCategory::CATEGORY_SHOP || node->type == ContentCategory::CATEGORY_SHOP_CATEGORY) {
            emptyAnswer = LIST_EMPTY_SHOP;
        } else if (node->type == ContentCategory::CATEGORY_CATEGORIES) {
            return LIST_EMPTY_SHOP;
        }
    }
    const std::string needle = search.empty() ? std::string() : Poco::UTF8::toLower(search);
    const Filter filter = _filter.load();
    bool libraryEmpty = true;
    {
        // Held until finish() has returned: changeListedFields() needs the write lock, so the
        // fields changed through it hold still while the list is built.
        Poco::RWLock::ScopedReadLock lock(_itemLock);
        libraryEmpty = _items.empty();
        for (const auto& entry : _items) {
            ContentItem* item = entry.second;
            if (node != nullptr) {
                if (node->type == ContentCategory::CATEGORY_SHOP_CATEGORY &&
                    !item->isInCategory(static_cast<Poco::UInt32>(node->cloudId))) {
                    continue;
                }
                if (node->type == ContentCategory::CATEGORY_DISC && item->getStorageStatus() != ContentItem::SS_DISC) {
                    continue;
                }
                if (node->type == ContentCategory::CATEGORY_SHOP && item->getShopId() != node->cloudId) {
                    continue;
                }
            }
            // Items that are not visible pass under FILTER_ALL alone. A hidden local item is thus
            // dropped by FILTER_LOCAL too, and a visible cloud item passes every filter except
            // FILTER_LOCAL.
            if (filter == FILTER_LOCAL && item->getStorageStatus() == ContentItem::SS_CLOUD) {
                continue;
            }
            if (filter != FILTER_ALL && item->getVisibility() != ContentItem::VISIBLE) {
                continue;
            }
            // A match in either the title or the director is enough; the item is dropped when both
            // lack the search text.
            if (!needle.empty() && TextFold::toLower(item->getTitle()).find(needle) == std::string::npos &&
                Poco::toLower(item->getDirector()).find(needle) == std::string::npos) {
                continue;
            }
            list.addItem(item);
        }
        list.finish();
    }
    if (!list.empty()) {
        return LIST_OK;
    }
    // Items exist but none passed. With 10 items and a search matching none the answer is
    // LIST_NO_MATCH; without search text it is LIST_EMPTY_SHOP for a shop or shop category and
    // LIST_EMPTY_CATEGORY otherwise. For an empty library the cloud status decides instead.
    if (!libraryEmpty) {
        return search.empty() ? emptyAnswer : LIST_NO_MATCH;
    }
    return getCloudStatus() == CLOUD_AVAILABLE ? LIST_EMPTY_CLOUD : LIST_EMPTY_NO_CLOUD;
}

void ContentManager::setFilter(Filter filter) {
    // The exchange returns the former value in one step, so of two threads setting the same new
    // filter only one notifies.
    if (_filter.exchange(filter) != filter) {
        notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    }
}

void ContentManager::setRecommendationsEnabled(bool enabled) {
    if (enabled != _recommendationsEnabled) {
        _recommendationsEnabled = enabled;
        startUpdateTask();
    }
}

ShopItems* ContentManager::getRecommendedItems() const {
    ShopItems* recommendations;
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        recommendations = _recommendations;
    }
    // Null until the fetch is ready and its first category has items. The manager keeps ownership,
    // and the pointer ends with dropRecommendations().
    if (recommendations == nullptr || recommendations->status() != ShopItems::STATUS_READY ||
        recommendations->categories().empty() || recommendations->categories().front()->items.empty()) {
        return nullptr;
    }
    return recommendations;
}

void ContentManager::dropRecommendations() {
    ShopItems* recommendations;
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        recommendations = _recommendations;
        // Cleared under the guard before the delete, so later callers get null and a second drop
        // deletes nothing.
        _recommendations = nullptr;
    }
    // Joins its threads, which may call the manager: outside the guard.
    delete recommendations;
}

std::vector<ContentSubscription> ContentManager::getSubscriptions() const {
    std::vector<ContentSubscription> subscriptions;
    const Status status = getStatus();
    if (status == STATUS_NOT_ACTIVE || status == STATUS_INITIALISING) {
        return subscriptions;
    }
    LibraryDatabase::Access session(_database);
    // The columns are read by position: their order has to match the one in which
    // ContentSubscription takes its values.
    session << "SELECT id, Title, Description, NextBillingDate, ChargeForNextBillingDate, Currency, NextRenewalDue, "
               "CancelationDate, Status, Active FROM Subscriptions ORDER BY Title",
        into(subscriptions), now;
    return subscriptions;
}

void ContentManager::updateSubscriptions(ContentHelperSOAP* client) {
    // The service is asked before the transaction begins: the transaction
    // holds the session lock, and every other user of the library would
    // wait for the answer.
    std::vector<ContentSubscription> subscriptions;
    {
        std::unique_ptr<SOAPRequest> request(client->GetSubscriptions());
        for (XMLEnum records = request->getResultEnum(); !records.done(); records.next()) {
            subscriptions.emplace_back(records);
        }
    }
    DBTransaction transaction(_database);
    LibraryDatabase::Access session(_database);
    // The table is replaced as a whole: with three stored rows and two in the answer, two remain.
    // If the request throws, this is not reached and the old rows stay.
    session << "DELETE FROM Subscriptions", now;
    // Poco throws when an empty container is bound, so an empty answer just leaves the table
    // empty.
    if (!subscriptions.empty()) {
        session << "INSERT INTO Subscriptions VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", useRef(subscriptions), now;
    }
    transaction.commit();
}

void ContentManager::updateRecommendations() {
    const Status status = getStatus();
    if (status == STATUS_NOT_ACTIVE || status == STATUS_INITIALISING) {
        return;
    }
    if (!_recommendationsEnabled || _shopItemVendor == nullptr) {
        dropRecommendations();
        notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    } else {
        bool make = false;
        {
            Poco::FastMutex::ScopedLock guard(_guard);
            make = _recommendations == nullptr;
        }
        // Without a shop nothing is created, and the next update tries again.
        if (make && !ShopList(*this, true).shops().empty()) {
            // Fetched once per run, on its own thread; four titles at most.
            auto* recommendations = new ShopItems(*_shopItemVendor, *this, 0, 0, std::string());
            recommendations->setRange(0, 4);
            recommendations->setDelegate(_recommendationDelegate);
            {
                // Stored before update() starts the fetch, so that getRecommendedItems() already
                // finds the object when the delegate hears of a result.
                Poco::FastMutex::ScopedLock guard(_guard);
                _recommendations = recommendations;
            }
            recommendations->update();
        }
    }
    // The blog posts depend on the setting alone; they are updated even when there is no shop
    // vendor.
    if (_recommendationsEnabled) {
        try {
            _blogPosts->update(*this);
        } catch (const Poco::Net::NetException&) {
            // The news keep what they had.
        }
    } else {
        _blogPosts->clear();
    }
}

} // namespace YEX
