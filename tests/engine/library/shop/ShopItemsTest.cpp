// Catalogue pages and purchases against the fake service: offers, price
// ranges and what the web vendor drops; a purchase through the web vendor
// (authenticated, then a library update); a test vendor of an outside
// store with pending transactions and with a purchase that throws; and the
// manager's recommendations.
#include "library/shop/ShopItems.h"

#include "library/shop/ShopItemVendorWeb.h"
#include "support/ServiceLibrary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::ContentManager;
using YEX::ShopItems;

namespace {

// An empty price leaves the Price element out altogether instead of sending it blank. The tests
// use that for offers of other vendors and for the outside store, where the price has to come from
// the vendor itself.
SoapNode offer(const std::string& type, const std::string& vendorId, const std::string& price, int licenseId = 3) {
    SoapNode node("LicenseType");
    node.add("Description", "Buy").add("LicenseID", std::to_string(licenseId)).add("VendorID", vendorId);
    node.add("Type", type);
    if (!price.empty())
        node.add("Price", price);
    return node;
}

// Each title carries the same image address and rating. The address has a SizeX but no SizeY, so a
// size request has to replace the one and append the other.
SoapNode title(const std::string& name, const std::string& projectId, const std::vector<SoapNode>& offers) {
    SoapNode node("ShopItem");
    node.add("Title", name).add("ProjectID", projectId);
    SoapNode list("licenseTypes");
    for (const SoapNode& o : offers)
        list.add(o);
    node.add(list).add("ImageURL", "https://img.example.org/p.jpg?SizeX=10&Format=jpg").add("Rating", "4.5");
    return node;
}

// The display word goes into the record unchecked, so a test can pass one such as "Sideways".
// HasMoreItems is "true" on each page made here, whatever number of titles it holds.
SoapNode page(const std::string& name, const std::string& display, const std::vector<SoapNode>& titles) {
    SoapNode node("ShopCategory");
    node.add("Title", name).add("ID", "77").add("DisplayType", display).add("HasMoreItems", "true");
    SoapNode items("items");
    for (const SoapNode& t : titles)
        items.add(t);
    node.add(items);
    return node;
}

// Records the statuses of a page and of a purchase, in order.
class Observer : public YEX::ShopItemsDelegate, public YEX::ShopItemPurchaseDelegate {
public:
    // Statuses are kept as their numbers in text, so a whole run can be compared with a plain list
    // such as "1", "2", "4".
    void onStatusChanged(ShopItems::Status status) override { add(std::to_string(static_cast<int>(status))); }
    void onMessage(ShopItems::MessageType, const std::string&) override {}
    // The "p" keeps purchase statuses apart from page statuses in the one shared list. Status 5
    // with the text "X" becomes "p5:X", and status 2 without text becomes "p2".
    void onPurchaseStatusChanged(int status, const std::string& text) override {
        add("p" + std::to_string(status) + (text.empty() ? "" : ":" + text));
    }
    // Callbacks may arrive on another thread while the test polls in waitFor, so every access to
    // the list goes through the mutex.
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    // Returns a copy made under the lock, so the caller can compare it while further events are
    // added.
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Looks at the latest event and not at the whole list. Wait for a state that ends a run: one
    // that is quickly followed by another can be missed between two polls, and one that is already
    // last succeeds at once.
    bool waitFor(const std::string& last) {
        return waitUntil([&] { auto e = get(); return !e.empty() && e.back() == last; });
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

// An outside store: prices of its own, pending transactions, and a
// purchase that may throw something that is no Poco exception.
class TestVendor : public YEX::ShopItemVendor {
public:
    std::string type() const override { return "TestStore"; }
    // Gives each requested id a price before it reports success, because the page reads the
    // vendor's information to fill the price ranges of offers that came without a price.
    void evaluatePendingRequests(YEX::ShopItemVendorTaskDelegate& delegate) override {
        for (const std::string& id : _requested)
            _information[id] = new YEX::ShopItemVendorPurchaseInformation("1,99 $", "");
        delegate.onTaskSucceeded();
    }
    void executePurchase(YEX::ShopItemVendorTaskDelegate& delegate, ContentManager&,
                         YEX::ShopItemVendorPurchaseInformation*) override {
        // Throws before the delegate has heard anything, so the caller alone has to turn the
        // exception into a final purchase status.
        if (throwing)
            throw std::runtime_error("The store went away");
        // The result goes in before success is reported; the test later finds this text as the
        // Signature of the purchase sent to the service.
        delegate.setTaskResult("SIGNATURE-1");
        delegate.onTaskSucceeded();
    }
    bool hasPendingTransactions() const override { return !pending.empty(); }
    std::map<std::string, std::string> getPendingTransactions() const override { return pending; }
    // Clearing the map makes hasPendingTransactions false, so a later page does not see the same
    // transactions again. The counter lets the test check that this happened once for the batch,
    // not once for each entry.
    void finishPendingTransactions() override {
        pending.clear();
        ++finished;
    }
    // Maps the store's id of an offer to the signature of its payment, as in "store-2" to "SIG-2".
    std::map<std::string, std::string> pending;
    std::atomic<int> finished{0};
    bool throwing = false;
};

class ShopItemsTest : public ::testing::Test {
protected:
    // Replaces the whole stored list, so a second call changes what the next request gets and
    // leaves pages already loaded as they are.
    void setPage(const std::vector<SoapNode>& categories) {
        lib.service.withState([&](ServiceState& s) { s.lists["ShopCategory"] = categories; });
    }
    // The ShopItems objects are locals of the tests and are therefore destroyed before the
    // library, vendor and observer they refer to.
    ServiceLibrary lib;
    YEX::ShopItemVendorWeb web;
    Observer observer;
};

// The titles cover one case each: several offers with a zero price among them, a mix of vendors, a
// price without digits, and no offer of this vendor. A second category holds nothing but a title
// of the last kind.
TEST_F(ShopItemsTest, APageWithItsOffersAndPriceRanges) {
    setPage({page("Top", "Featured",
                  {title("Range", "11", {offer("Web", "a", "9,99 €"), offer("Web", "b", "2,99 €"), offer("Web", "c", "0,00 €")}),
                   title("One", "12", {offer("Web", "d", "$4.99"), offer("Other", "x", "")}),
                   title("No digits", "13", {offer("Web", "e", "free")}),
                   title("Elsewhere only", "14", {offer("Other", "y", "")})}),
             page("Odd", "Sideways", {title("Only elsewhere", "15", {offer("Other", "z", "")})})});
    ShopItems items(web, lib.manager, 0, 0, "");
    items.setDelegate(&observer);
    // The end of the range reaches the service as MaxCount, here 4 for a range that starts at 0.
    items.setRange(0, 4);
    items.update();
    ASSERT_TRUE(observer.waitFor("4"));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "4"}), observer.get());
    auto call = lib.service.callsTo("GetShopItems").at(0);
    EXPECT_EQ("", call.protocolError);
    EXPECT_EQ("Web", call.params.value("vendorType"));
    EXPECT_EQ("4", call.params.value("MaxCount"));

    // The category of titles sold only elsewhere is gone, and so are such titles.
    ASSERT_EQ(1u, items.categories().size());
    const auto& top = *items.categories()[0];
    EXPECT_EQ(YEX::ShopItemCategory::DISPLAY_FEATURED, top.displayType);
    EXPECT_TRUE(top.hasMoreItems);
    ASSERT_EQ(3u, top.items.size());
    // The range runs from the lowest to the highest offer: of 9,99, 2,99 and 0,00 the first and
    // last remain and 2,99 does not show. Zero counts as a price, and the service's own text with
    // its comma and currency sign is kept.
    EXPECT_EQ("0,00 € - 9,99 €", top.items[0]->priceRange);
    EXPECT_EQ("$4.99", top.items[1]->priceRange);
    // The title came with two offers; the one for "Other" is dropped and the title stays because
    // of the one for "Web".
    EXPECT_EQ(1u, top.items[1]->licenses.size());
    // "free" holds no number to compare, so the range is empty, yet the offer itself is kept and
    // can still be bought.
    EXPECT_EQ("", top.items[2]->priceRange);
    EXPECT_EQ(1u, top.items[2]->licenses.size());
    EXPECT_DOUBLE_EQ(4.5, top.items[0]->rating);
    // SizeX=10 is rewritten in its place, Format is left alone, and the missing SizeY is added at
    // the end.
    EXPECT_EQ("https://img.example.org/p.jpg?SizeX=128&Format=jpg&SizeY=128", top.items[0]->getImageURLForSize(128));

    // Nothing sold on the web pages: empty.
    setPage({page("Odd", "Sideways", {title("Only elsewhere", "15", {offer("Other", "z", "")})})});
    // A new observer for each run keeps earlier events out of the wait. It is declared before its
    // ShopItems so that it outlives it.
    Observer second;
    ShopItems empty(web, lib.manager, 0, 5, "");
    empty.setDelegate(&second);
    empty.update();
    ASSERT_TRUE(second.waitFor("6"));

    // A service fault: failed, with its message.
    lib.service.failAction("GetShopItems", "Catalogue closed");
    Observer third;
    ShopItems failing(web, lib.manager, 0, 5, "");
    failing.setDelegate(&third);
    failing.update();
    ASSERT_TRUE(third.waitFor("5"));
    EXPECT_NE(std::string::npos, failing.errorText().find("Catalogue closed"));
}

TEST_F(ShopItemsTest, AWebPurchaseIsAuthenticatedAndUpdatesTheLibrary) {
    lib.signIn();
    setPage({page("Top", "Default", {title("Film", "4711", {offer("Web", "web-1", "4,99 €", 9)})})});
    ShopItems items(web, lib.manager, 3, 0, "");
    items.setDelegate(&observer);
    items.setRange(0, 10);
    items.update();
    ASSERT_TRUE(observer.waitFor("4")) << items.errorText() << " " << ::testing::PrintToString(observer.get());
    const auto film = items.categories()[0]->items[0];
    // Drops what sign-in recorded, so the finished update awaited below must come from the
    // purchase.
    lib.recorder.clear();
    // The test hands over a newly allocated purchase and never deletes it; the second purchase
    // below needs an object of its own.
    items.startPurchase(new YEX::ShopItemPurchase{film, film->licenses[0], &observer});
    ASSERT_TRUE(observer.waitFor("p2"));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "4", "p1", "p2"}), observer.get());
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    auto calls = lib.service.callsTo("AuthenticatePurchase");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("", calls[0].protocolError);
    EXPECT_EQ("Web", calls[0].params.value("vendorType"));
    EXPECT_EQ("3", calls[0].params.value("shopID"));
    lib.service.withState([](ServiceState& s) {
        ASSERT_EQ(1u, s.purchases.size());
        EXPECT_EQ("4711", s.purchases[0].value("ProjectID"));
        EXPECT_EQ("9", s.purchases[0].value("LicenseID"));
        EXPECT_EQ("web-1", s.purchases[0].value("VendorID"));
        // The web vendor yields no signature, and the element is then absent from the record, not
        // sent empty.
        EXPECT_FALSE(s.purchases[0].has("Signature"));
        // From here the service answers a purchase with this text, which has to come back as the
        // message of status 5.
        s.purchaseResult = "This title cannot be bought in your country";
    });
    // The first purchase set off a library update. The next one starts after the library has
    // settled, so the two do not overlap.
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == ContentManager::STATUS_READY; }));
    items.startPurchase(new YEX::ShopItemPurchase{film, film->licenses[0], &observer});
    ASSERT_TRUE(observer.waitFor("p5:This title cannot be bought in your country"));
}

TEST_F(ShopItemsTest, AnOutsideStoresPendingTransactionsAndAPurchaseThatThrows) {
    lib.signIn();
    TestVendor store;
    // One pending transaction matches an offer on the page and the other matches none. Just the
    // first can be given a project and licence, so one purchase is expected at the service.
    store.pending = {{"store-2", "SIG-2"}, {"not-on-page", "SIG-X"}};
    setPage({page("Top", "Default",
                  {title("Game", "21", {offer("TestStore", "store-1", "", 5)}),
                   title("Book", "22", {offer("TestStore", "store-2", "", 6)})})});
    ShopItems items(store, lib.manager, 0, 0, "");
    items.setDelegate(&observer);
    items.setRange(0, 10);
    items.update();
    ASSERT_TRUE(observer.waitFor("4")) << items.errorText() << " " << ::testing::PrintToString(observer.get());
    // Status 3 appears here and not in the web vendor's runs, since this store has prices and
    // pending transactions to deal with before the page is ready.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), observer.get());
    EXPECT_EQ("1,99 $", items.categories()[0]->items[0]->priceRange);
    EXPECT_EQ(1, store.finished.load());
    lib.service.withState([](ServiceState& s) {
        ASSERT_EQ(1u, s.purchases.size());
        EXPECT_EQ("22", s.purchases[0].value("ProjectID"));
        EXPECT_EQ("SIG-2", s.purchases[0].value("Signature"));
    });

    // The store's own purchase: 0, then authenticated with its signature.
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == ContentManager::STATUS_READY; }));
    const auto game = items.categories()[0]->items[0];
    items.startPurchase(new YEX::ShopItemPurchase{game, game->licenses[0], &observer});
    ASSERT_TRUE(observer.waitFor("p2"));
    // The pending transaction is already stored as the first purchase, so the new one is looked up
    // at the end of the list.
    lib.service.withState([](ServiceState& s) { EXPECT_EQ("SIGNATURE-1", s.purchases.back().value("Signature")); });

    // A store that throws something other than a Poco exception still ends
    // the purchase with a report.
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == ContentManager::STATUS_READY; }));
    store.throwing = true;
    items.startPurchase(new YEX::ShopItemPurchase{game, game->licenses[0], &observer});
    ASSERT_TRUE(observer.waitFor("p4:The store went away"));
}

TEST_F(ShopItemsTest, RecommendationsBecomeReadyWithTheirTitles) {
    lib.service.withState([](ServiceState& s) {
        // The shop record is stored by the sign-in below; the recommendations are switched on
        // after that.
        s.lists["stShops"] = {SoapNode("stShops").add("iShopID", "3").add("sShopTitle", "Films")};
        s.lists["ShopCategory"] = {
            page("Recommended", "Default", {title("First", "31", {offer("Web", "w1", "1,00 €")}),
                                            title("Second", "32", {offer("Web", "w2", "2,00 €")})})};
    });
    lib.manager.setShopItemVendor(&web);
    lib.signIn(); // the cloud load stores the shop
    // Being signed in with a vendor set is not enough: without the switch the manager hands out no
    // list.
    EXPECT_EQ(nullptr, lib.manager.getRecommendedItems());
    lib.recorder.clear();
    lib.manager.setRecommendationsEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getRecommendedItems() != nullptr; }));
    YEX::ShopItems* recommended = lib.manager.getRecommendedItems();
    ASSERT_EQ(2u, recommended->categories()[0]->items.size());
    EXPECT_EQ("First", recommended->categories()[0]->items[0]->title);
    // The manager asks for four titles by itself, though this page has two.
    EXPECT_EQ("4", lib.service.callsTo("GetShopItems").back().params.value("MaxCount"));
    // Ready is announced as a change of the whole library.
    EXPECT_TRUE(lib.recorder.waitFor("item:"));

    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == ContentManager::STATUS_READY; }));
    lib.manager.setRecommendationsEnabled(false);
    // Switching off takes the list away again, so the pointer fetched above is not used past this
    // point.
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getRecommendedItems() == nullptr; }));
}

} // namespace
