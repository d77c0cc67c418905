/*
 * Refreshes the library's stored shops and category trees from the service and answers simple
 * questions from a list in memory. A refresh gathers the shops, their icons and the flattened
 * categories first, then empties and refills both tables in one transaction. Loading goes the
 * other way, from the Shops table into the list, optionally limited to shops with in-app purchase.
 * After a refresh the list keeps the order of the service's answer, while a load sorts it by
 * title. The two checks at the end look at the list alone, so they depend on an earlier load or
 * refresh.
 */
#include "library/shop/ShopList.h"

#include "base/XMLDoc.h"
#include "library/ContentManager.h"
#include "library/database/DBTransaction.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPRequest.h"
#include "net/WebRequestPoco.h"

#include <Poco/Net/HTTPResponse.h>

#include <memory>

using namespace Poco::Data::Keywords;

namespace YEX {

ShopList::ShopList(const ContentManager& manager, bool loadNow) : _manager(manager) {
    if (loadNow) {
        load(false);
    }
}

void ShopList::load(bool inAppOnly) {
    // If the read below throws, the list is left empty rather than outdated.
    _shops.clear();
    _shops = readStored(_manager.database(), inAppOnly);
}

std::vector<ShopInformation> ShopList::readStored(const LibraryDatabase& database, bool inAppOnly) {
    std::vector<ShopInformation> shops;
    std::string query = "SELECT * FROM Shops";
    if (inAppOnly) {
        query += " WHERE InAppPurchase = 1";
    }
    query += " ORDER BY Title";
    LibraryDatabase::Access session(database);
    session << query, into(shops), now;
    return shops;
}

std::vector<unsigned char> ShopList::fetchIcon(const std::string& url) {
    WebRequestPoco request{URI(url)};
    Poco::Net::HTTPResponse response;
    std::istream& body = request.receive(response);
    const std::streamsize announced = response.getContentLength64();
    // A response without a Content-Length gives -1 here and is turned down like an empty one. At
    // the upper end 3145727 bytes pass and 3145728 do not.
    if (announced < 1 || announced >= static_cast<std::streamsize>(ICON_SIZE_LIMIT)) {
        return {};
    }
    // The body may have been decoded (gzip, deflate), so its length need
    // not be the announced one: read it to its end, never past the limit.
    std::vector<unsigned char> bytes;
    char buffer[8192];
    while (body) {
        // A short last block puts the stream in a failed state but still delivers bytes, so gcount
        // decides, not the stream: a body of 20000 bytes arrives as 8192, 8192 and 3616.
        body.read(buffer, sizeof(buffer));
        const std::streamsize got = body.gcount();
        if (got <= 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(got) >= ICON_SIZE_LIMIT) {
            return {};
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // Reaching the end sets the eof and fail bits as a matter of course; the bad bit marks a real
    // read error.
    if (body.bad()) {
        return {};
    }
    const bool encoded = response.has("Content-Encoding") && response.get("Content-Encoding") != "identity";
    if (bytes.empty() || (!encoded && static_cast<std::streamsize>(bytes.size()) != announced)) {
        // Cut short (or longer than announced): not the icon that was sent.
        return {};
    }
    return bytes;
}

void ShopList::readShopCategories(int shopId, int parentId, const XMLValues& context, const std::string& xpath,
                                  std::vector<CategoryRow>& rows, int depth) {
    // Depth starts at 1 for the top categories, so level 16 is still stored and the call for level
    // 17 returns at once.
    if (depth > CATEGORY_DEPTH_LIMIT) {
        return;
    }
    for (XMLEnum nodes(context, xpath); !nodes.done(); nodes.next()) {
        const int id = nodes.getInt("ID", -1);
        // A parent's row precedes those of its children, which carry its id as their parent:
        // category 5 with a child 7 gives parent 0, id 5, then parent 5, id 7.
        rows.push_back(CategoryRow{shopId, parentId, id, nodes.get("Name")});
        readShopCategories(shopId, id, nodes, "Child/stCategory", rows, depth + 1);
    }
}

void ShopList::onlineUpdate(ContentHelperSOAP* client, const std::string& vendorType) {
    if (client == nullptr) {
        return;
    }
    // This empties the list in memory alone; the tables stay untouched until the transaction, so a
    // failed request costs no stored shop.
    _shops.clear();
    // The service (and every icon) is asked before the transaction begins:
    // the transaction holds the library's session lock.
    std::vector<CategoryRow> categories;
    {
        std::unique_ptr<SOAPRequest> request(client->GetShopsEx(vendorType));
        for (XMLEnum records = request->getResultEnum(); !records.done(); records.next()) {
            std::vector<unsigned char> icon;
            const std::string iconURL = records.get("sShopIcon");
            if (!iconURL.empty()) {
                try {
                    icon = fetchIcon(iconURL);
                } catch (const Poco::Exception&) {
                    // The shop goes on without an icon.
                }
            }
            ShopInformation shop(records.getInt("iShopID", -1), records.get("sShopTitle"),
                                 records.get("sShopDescription"), records.get("sShopUrl"),
                                 records.getInt("iCategoryID", -1), records.get("sCategory"),
                                 records.getBool("InAppPurchases"));
            shop.setIconData(icon);
            _shops.push_back(shop);
            readShopCategories(shop.id, 0, records, "Categories/stCategory", categories);
        }
    }
    DBTransaction transaction(_manager.database());
    LibraryDatabase::Access session(_manager.database());
    session << "DELETE FROM Shops", now;
    session << "DELETE FROM ShopCategories", now;
    for (const CategoryRow& row : categories) {
        session << "INSERT INTO ShopCategories (Shop, Parent, CloudID, Name) VALUES(?, ?, ?, ?)", bind(row.shop),
            bind(row.parent), bind(row.cloudId), bind(row.name), now;
    }
    // Binding an empty container makes Poco throw, so an answer without shops skips the insert and
    // the commit leaves both tables empty.
    if (!_shops.empty()) {
        session << "INSERT INTO Shops VALUES(?, ?, ?, ?, ?, ?, ?, ?)", useRef(_shops), now;
    }
    transaction.commit();
}

bool ShopList::inAppPurchaseAvailable() const {
    for (const ShopInformation& shop : _shops) {
        if (shop.inAppPurchase) {
            return true;
        }
    }
    return false;
}

bool ShopList::isValidShopId(int shopId) const {
    if (shopId <= 0) {
        return true;
    }
    for (const ShopInformation& shop : _shops) {
        if (shop.id == shopId) {
            return true;
        }
    }
    return false;
}

} // namespace YEX
