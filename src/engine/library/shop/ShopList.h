// The account's shops as stored in the library database ("Shops" with
// their category trees in "ShopCategories"), read back sorted by title and
// refreshed from the service (GetShopsEx) as a whole. A short-lived value:
// nothing is cached between uses.
#pragma once

#include "library/shop/ShopInformation.h"

#include <Poco/Types.h>

#include <string>
#include <vector>

namespace YEX {

class ContentHelperSOAP;
class ContentManager;
class LibraryDatabase;
class XMLValues;

class ShopList {
public:
    // Icons of this size or more are not kept (3 MiB).
    static const std::size_t ICON_SIZE_LIMIT = 3145728;
    // Category levels below a shop that are stored; deeper ones are
    // dropped (a tree of that depth is no tree a user could walk, and the
    // walk would otherwise follow whatever the service sends).
    static const int CATEGORY_DEPTH_LIMIT = 16;

    // With load set, the stored shops are read at once (all of them).
    ShopList(const ContentManager& manager, bool load);

    // Replaces the list by the stored shops sorted by title.
    void load(bool inAppOnly);
    static std::vector<ShopInformation> readStored(const LibraryDatabase& database, bool inAppOnly);
    // Refreshes both tables and the list from the service (nothing without
    // a client). Shops and icons are fetched first, then stored in one
    // transaction; a failure of the service or the database keeps the
    // stored shops. An icon that cannot be fetched, is empty, incomplete or
    // too large leaves its shop without one.
    void onlineUpdate(ContentHelperSOAP* client, const std::string& vendorType);

    bool inAppPurchaseAvailable() const;
    // True for ids of 0 or less and for the ids of listed shops.
    bool isValidShopId(int shopId) const;
    const std::vector<ShopInformation>& shops() const { return _shops; }

    // One stored category: its shop, the cloud id of its parent (0 at the
    // top), its cloud id and its name.
    struct CategoryRow {
        int shop;
        int parent;
        int cloudId;
        std::string name;
    };
    // The categories that the XPath selects below the context, each
    // followed by the levels below it ("Child/stCategory"), in document
    // order, at most CATEGORY_DEPTH_LIMIT levels deep.
    static void readShopCategories(int shopId, int parentId, const XMLValues& context, const std::string& xpath,
                                   std::vector<CategoryRow>& rows, int depth = 1);
    // The icon at the URL: empty unless the answer announces 1 to
    // ICON_SIZE_LIMIT - 1 bytes and its body, read to its end, stays
    // under the limit (and, when it is not encoded, holds exactly the
    // announced bytes). Exceptions of the request reach the caller.
    static std::vector<unsigned char> fetchIcon(const std::string& url);

private:
    const ContentManager& _manager;
    std::vector<ShopInformation> _shops;
};

} // namespace YEX
