// The stored shops and their categories refreshed from the fake service,
// with their icons served by nginx (plain and gzip-encoded, at the size
// limit and one byte over it), categories nested deeper than the limit,
// and a library file with shops made by the sqlite3 tool that starts.
#include "library/shop/ShopList.h"

#include "library/database/LibraryDatabase.h"
#include "library/lists/ContentItemList.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPException.h"
#include "support/NginxServer.h"
#include "support/ServiceLibrary.h"
#include "support/TestSupport.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <memory>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::ContentCategory;
using YEX::ContentManager;
using YEX::ShopInformation;
using YEX::ShopList;

namespace {

// The largest icon that is kept: 3 * 1024 * 1024 - 1 bytes. REFUSED is one byte more, exactly 3 *
// 1024 * 1024.
const std::size_t KEPT = 3145727;
const std::size_t REFUSED = 3145728;

// Bytes that gzip shrinks a lot but not to nothing.
std::string iconBytes(std::size_t size, char seed) {
    std::string bytes(size, seed);
    // Changes one byte in 997. With the seed 'k' (107), index 997 gives 997 * 31 + 107 = 31014,
    // which is 38 modulo 256; index 0 keeps the seed. Different seeds give different icons, so a
    // mix-up between files shows.
    for (std::size_t i = 0; i < size; i += 997)
        bytes[i] = static_cast<char>(i * 31 + seed);
    return bytes;
}

// A category without children gets no Child element at all, so both shapes of the record are read
// in the tests.
SoapNode category(int id, const std::string& name, const std::vector<SoapNode>& children = {}) {
    SoapNode node("stCategory");
    node.add("ID", std::to_string(id)).add("Name", name);
    if (!children.empty()) {
        SoapNode child("Child");
        for (const SoapNode& c : children)
            child.add(c);
        node.add(child);
    }
    return node;
}

SoapNode shop(int id, const std::string& title, const std::string& icon, const std::vector<SoapNode>& categories = {},
              bool inApp = false) {
    SoapNode node("stShops");
    // The id -1 stands for a record that has no iShopID; such a shop is expected to be stored
    // under -1.
    if (id != -1)
        node.add("iShopID", std::to_string(id));
    node.add("sShopTitle", title).add("sShopDescription", title + " description");
    node.add("sShopUrl", "https://shop.example.org/" + title);
    if (!icon.empty())
        node.add("sShopIcon", icon);
    // The false case sends "True" with a capital on purpose: reading the flag without regard to
    // case would turn these shops into in-app shops.
    node.add("iCategoryID", "7").add("sCategory", "Films").add("InAppPurchases", inApp ? "true" : "True");
    SoapNode list("Categories");
    for (const SoapNode& c : categories)
        list.add(c);
    node.add(list);
    return node;
}

// Copies by length, so zero bytes inside an icon do not cut it short in a comparison.
std::string iconOf(const ShopInformation& s) {
    return std::string(s.iconData().begin(), s.iconData().end());
}

class ShopListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Poco::File(www).createDirectories();
        writeFile(www + "/kept.png", iconBytes(KEPT, 'k'));
        writeFile(www + "/refused.png", iconBytes(REFUSED, 'r'));
        writeFile(www + "/empty.png", "");
        // Only the gzip-encoded form exists: nginx must send it encoded.
        for (const auto& icon : {std::make_pair("zkept.png", KEPT), std::make_pair("zrefused.png", REFUSED)}) {
            // gzip replaces the file by one ending in .gz, so no plain form is left in the folder.
            // The option -n keeps name and time out of it.
            writeFile(www + "/" + icon.first, iconBytes(icon.second, 'z'));
            ASSERT_EQ(0, runShell("gzip -9 -n " + shellQuote(www + "/" + icon.first)).exitCode);
        }
        NginxServer::Options options;
        options.root = www;
        // With "always", nginx sends the .gz file whether or not the client says it accepts gzip,
        // so the client has to decode it in any case.
        options.serverConfig = "gzip_static always;\n";
        nginx.reset(new NginxServer(lib.dir.file("nginx"), options));
    }

    // The manager returns a raw pointer that the caller must free. The anonymous login is enough,
    // as these tests never sign in.
    std::unique_ptr<YEX::ContentHelperSOAP> client() {
        return std::unique_ptr<YEX::ContentHelperSOAP>(lib.manager.createContentHelper(ContentManager::LOGIN_ANONYMOUS));
    }

    // Asks the database file through a separate process, so the answer is what was really stored.
    // The timeout makes sqlite3 wait for a lock instead of failing at once. Columns are joined by
    // "|" and NULL prints as nothing, so "2|" for length(Icon) means NULL; an empty blob would
    // print 0.
    std::string rows(const std::string& sql) {
        CommandResult r = runShell("sqlite3 -cmd '.timeout " + std::to_string(HANG_GUARD_MS) + "' " + shellQuote(lib.database) + " " + shellQuote(sql));
        EXPECT_EQ(0, r.exitCode) << r.output;
        return r.output;
    }

    // The order of these members matters: www is built from lib.dir, and nginx is destroyed first,
    // while the folder it serves still exists.
    ServiceLibrary lib;
    std::string www = lib.dir.file("www");
    std::unique_ptr<NginxServer> nginx;
};

TEST_F(ShopListTest, IconsAreKeptUnderTheLimitPlainOrEncoded) {
    // One shop for each way an icon can turn out. The titles start with A to H in the order of the
    // ids, so the index into the list stays the id minus one even when shops are sorted by title.
    lib.service.withState([&](ServiceState& s) {
        s.lists["stShops"] = {shop(1, "A kept", nginx->url("/kept.png")),
                              shop(2, "B refused", nginx->url("/refused.png")),
                              shop(3, "C empty", nginx->url("/empty.png")),
                              shop(4, "D missing", nginx->url("/missing.png")),
                              shop(5, "E zipped", nginx->url("/zkept.png")),
                              shop(6, "F zipped too large", nginx->url("/zrefused.png")),
                              shop(7, "G unreachable", "http://127.0.0.1:1/icon.png"),
                              shop(8, "H none", "")};
    });
    ShopList list(lib.manager, false);
    // The icons are fetched within this call, so they can be checked as soon as it returns. An
    // icon that is refused, empty, missing or unreachable costs the shop its picture, not its
    // place in the list.
    list.onlineUpdate(client().get(), "Web");
    ASSERT_EQ(8u, list.shops().size());
    EXPECT_EQ(iconBytes(KEPT, 'k'), iconOf(list.shops()[0]));
    EXPECT_TRUE(list.shops()[1].iconData().empty());
    EXPECT_TRUE(list.shops()[2].iconData().empty());
    EXPECT_TRUE(list.shops()[3].iconData().empty());
    // The whole decoded icon, not as many bytes as the encoded body had.
    EXPECT_EQ(iconBytes(KEPT, 'z'), iconOf(list.shops()[4]));
    // The limit applies to the decoded size: this file is far smaller than the limit on the wire
    // and is still refused.
    EXPECT_TRUE(list.shops()[5].iconData().empty());
    EXPECT_TRUE(list.shops()[6].iconData().empty());
    EXPECT_TRUE(list.shops()[7].iconData().empty());

    // Stored as they were fetched, and read back by title.
    EXPECT_EQ("1|3145727\n2|\n3|\n4|\n5|3145727\n6|\n7|\n8|\n",
              rows("SELECT id, length(Icon) FROM Shops ORDER BY id"));
    // With true the constructor itself reads the stored shops; no load or update follows here.
    ShopList stored(lib.manager, true);
    ASSERT_EQ(8u, stored.shops().size());
    EXPECT_EQ("A kept", stored.shops()[0].displayName);
    EXPECT_EQ(iconBytes(KEPT, 'z'), iconOf(stored.shops()[4]));
    EXPECT_EQ(ContentCategory::CATEGORY_SHOP, stored.shops()[0].type);
    EXPECT_EQ("1", stored.shops()[0].identifier);
    EXPECT_EQ(7, stored.shops()[0].categoryId);
    EXPECT_EQ("Films", stored.shops()[0].categoryDescription);
    EXPECT_FALSE(stored.shops()[0].inAppPurchase) << "only the text \"true\" is true";
}

TEST_F(ShopListTest, RecordsCategoriesAndTheirDepthLimit) {
    // A chain deeper than the limit: the levels beyond it are not stored.
    SoapNode deep = category(100 + ShopList::CATEGORY_DEPTH_LIMIT + 4, "bottom");
    // Wraps the chain from the bottom up, giving level n the id 100 + n. It ends four levels below
    // the limit: were the limit 10, the ids would run from 101 to 114.
    for (int level = ShopList::CATEGORY_DEPTH_LIMIT + 3; level >= 1; --level)
        deep = category(100 + level, "level " + std::to_string(level), {deep});
    lib.service.withState([&](ServiceState& s) {
        s.lists["stShops"] = {
            shop(-1, "No id", "", {category(1, "Top", {category(2, "Middle", {category(3, "Bottom")})}), category(4, "Other")}),
            shop(9, "Deep", "", {deep}, true)};
    });
    ShopList list(lib.manager, false);
    list.onlineUpdate(client().get(), "Web");
    // Parent holds the CloudID of the enclosing category, and 0 at the top. Ordered by row id,
    // each category comes right before its own children, so "Other" follows the whole of "Top".
    EXPECT_EQ("-1|0|1|Top\n-1|1|2|Middle\n-1|2|3|Bottom\n-1|0|4|Other\n",
              rows("SELECT Shop, Parent, CloudID, Name FROM ShopCategories WHERE Shop=-1 ORDER BY id"));
    // The count shows how many levels were stored, the highest id that they are the upper ones.
    // With a limit of 10 this would be "10|110".
    EXPECT_EQ(std::to_string(ShopList::CATEGORY_DEPTH_LIMIT) + "|" + std::to_string(100 + ShopList::CATEGORY_DEPTH_LIMIT) +
                  "\n",
              rows("SELECT COUNT(*), MAX(CloudID) FROM ShopCategories WHERE Shop=9"));
    EXPECT_TRUE(list.isValidShopId(-1));
    // 0 is accepted although no stored shop has that id.
    EXPECT_TRUE(list.isValidShopId(0));
    EXPECT_TRUE(list.isValidShopId(9));
    EXPECT_FALSE(list.isValidShopId(10));
    EXPECT_TRUE(list.inAppPurchaseAvailable());
    ShopList inApp(lib.manager, false);
    // Passing true keeps just the shops with in-app purchases, which leaves "Deep".
    inApp.load(true);
    ASSERT_EQ(1u, inApp.shops().size());
    EXPECT_EQ("Deep", inApp.shops()[0].displayName);
    EXPECT_EQ("", ShopInformation().url());
    EXPECT_NE(std::string::npos, inApp.shops()[0].url().find("https://shop.example.org/Deep"));

    // A failing service keeps what is stored; no shops at all empties both tables.
    lib.service.failAction("GetShopsEx", "Shops are closed");
    // The exception must leave before any stored row is removed; the count that follows shows both
    // shops still there.
    EXPECT_THROW(ShopList(lib.manager, false).onlineUpdate(client().get(), "Web"), YEX::SOAPException);
    EXPECT_EQ("2\n", rows("SELECT COUNT(*) FROM Shops"));
    // An empty message lifts the failure, so the next update reaches the service normally.
    lib.service.failAction("GetShopsEx", "");
    lib.service.withState([](ServiceState& s) { s.lists["stShops"].clear(); });
    ShopList(lib.manager, false).onlineUpdate(client().get(), "Web");
    EXPECT_EQ("0|0\n", rows("SELECT (SELECT COUNT(*) FROM Shops), (SELECT COUNT(*) FROM ShopCategories)"));
    ShopList(lib.manager, false).onlineUpdate(nullptr, "Web"); // nothing happens without a client
}

} // namespace

// A library file that already holds shops (made by the sqlite3 tool)
// starts and shows them in the category tree.
TEST(ShopLibraryStartTest, ALibraryWithStoredShopsBecomesReady) {
    // false keeps the library from starting, which leaves time to prepare its database file before
    // start() below.
    ServiceLibrary lib(false);
    Poco::File(lib.statusPath).createDirectories();
    {
        // The schema of the current version first, then the shops.
        YEX::LibraryDatabase database;
        // The inner scope ends the database object before sqlite3 writes to the same file.
        database.setFolder(lib.statusPath);
        database.createOrUpgrade();
    }
    // One shop has an icon, a URL and a category, the other has NULL, an empty URL and none, so
    // the start has to cope with both.
    CommandResult made = runShell(
        "sqlite3 -cmd '.timeout " + std::to_string(HANG_GUARD_MS) + "' " + shellQuote(lib.database) + " " +
        shellQuote("INSERT INTO Shops (id, Title, Description, URL, Category, CategoryDesc, Icon, InAppPurchase) VALUES "
                   "(5, 'Films', 'd', 'https://example.org', 1, 'c', X'89504E47', 0), "
                   "(6, 'Books', 'd', '', 1, 'c', NULL, 1);"
                   "INSERT INTO ShopCategories (Shop, Parent, CloudID, Name) VALUES (5, 0, 12, 'Drama')"));
    ASSERT_EQ(0, made.exitCode) << made.output;
    lib.start();
    EXPECT_EQ(ContentManager::STATUS_READY, lib.manager.getStatus());
    // findByPath returns a pointer into this tree, so the tree is kept in a local that outlives
    // the node.
    const YEX::ContentCategory tree = lib.manager.getCategories();
    const YEX::ContentCategory* node = tree.findByPath("/categories");
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(2u, node->children.size());
    // The shops come sorted by name, not by id: "Books" has id 6 and was inserted second.
    EXPECT_EQ("Books", node->children[0].displayName);
    EXPECT_EQ("Films", node->children[1].displayName);
    EXPECT_EQ(ContentCategory::CATEGORY_SHOP, node->children[1].type);
    // A shop's node carries the id of its row in Shops, here 5 for "Films".
    EXPECT_EQ(5, node->children[1].cloudId);
    // The shops' own node lists nothing: "empty shop" at once.
    YEX::ContentItemList list;
    EXPECT_EQ(ContentManager::LIST_EMPTY_SHOP, lib.manager.getItemList("", "/categories", 0, list));
    EXPECT_TRUE(list.empty());
}
