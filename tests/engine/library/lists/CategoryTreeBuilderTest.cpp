// The category tree built apart from the published one: the disc node, the
// node "categories" and the comparison that decides whether a rebuild is
// published. The shops are rows of a library database made here.
#include "support/LibraryFixture.h"

#include "library/database/LibraryDatabase.h"
#include "library/lists/CategoryTreeBuilder.h"

#include <Poco/Exception.h>

using namespace QeraTest;
using YEX::CategoryTreeBuilder;
using YEX::ContentCategory;

namespace {

std::vector<std::string> identifiers(const ContentCategory& root) {
    std::vector<std::string> ids;
    for (const ContentCategory& child : root.children) {
        EXPECT_EQ(child.parent, &root) << child.identifier;
        ids.push_back(child.identifier);
    }
    return ids;
}

struct Database {
    TempDir dir;
    YEX::LibraryDatabase database;
    Database() {
        database.setFolder(dir.path());
        database.createOrUpgrade();
    }
};

} // namespace

TEST(CategoryTreeBuilderTest, DiscNodeStandsRightAfterArtistsOnce) {
    const std::shared_ptr<const ContentCategory> initial = CategoryTreeBuilder::initialTree();
    EXPECT_EQ(identifiers(*initial), (std::vector<std::string>{"recent", "titles", "artists"}));

    CategoryTreeBuilder inserted(*initial);
    inserted.placeDiscNode(true);
    EXPECT_EQ(identifiers(*inserted.tree()), (std::vector<std::string>{"recent", "titles", "artists", "disc"}));
    EXPECT_TRUE(inserted.differsFrom(*initial));

    // Set again: still one node, and nothing to publish.
    CategoryTreeBuilder again(*inserted.tree());
    again.placeDiscNode(true);
    EXPECT_EQ(identifiers(*again.tree()).size(), 4u);
    EXPECT_FALSE(again.differsFrom(*inserted.tree()));

    // Before a node that follows "artists", not at the end.
    ContentCategory withCategories(*initial);
    withCategories.addChild(ContentCategory(&withCategories, ContentCategory::CATEGORY_CATEGORIES));
    CategoryTreeBuilder between(withCategories);
    between.placeDiscNode(true);
    EXPECT_EQ(identifiers(*between.tree()),
              (std::vector<std::string>{"recent", "titles", "artists", "disc", "categories"}));

    // The disc gone: the node goes, and the published tree was not touched.
    CategoryTreeBuilder removed(*inserted.tree());
    removed.placeDiscNode(false);
    EXPECT_EQ(identifiers(*removed.tree()), (std::vector<std::string>{"recent", "titles", "artists"}));
    EXPECT_FALSE(removed.differsFrom(*initial));
    EXPECT_EQ(identifiers(*inserted.tree()).size(), 4u);
}

TEST(CategoryTreeBuilderTest, CategoriesNodeIsMadeAnewFromTheStoredShops) {
    Database db;
    // A published tree whose "categories" holds nodes of an earlier build.
    ContentCategory published(*CategoryTreeBuilder::initialTree());
    ContentCategory& categories =
        published.addChild(ContentCategory(&published, ContentCategory::CATEGORY_CATEGORIES));
    categories.addChild(ContentCategory(&categories, ContentCategory::CATEGORY_SHOP_CATEGORY, "12", "Drama", 12));

    // No shop stored: the node goes with its old children.
    CategoryTreeBuilder empty(published);
    EXPECT_FALSE(empty.buildCategoriesNode(db.database, {12}));
    EXPECT_EQ(identifiers(*empty.tree()), (std::vector<std::string>{"recent", "titles", "artists"}));
    EXPECT_TRUE(empty.differsFrom(published));

    // One shop: its categories that items carry hang directly below, in
    // the order of the rows, all on one level.
    const std::string file = db.dir.file("content.db");
    ASSERT_EQ(sqlite(file, "INSERT INTO Shops (id, Title) VALUES (5, 'Shop');"
                           "INSERT INTO ShopCategories (Shop, Parent, CloudID, Name) VALUES "
                           "(5, 0, 12, 'Drama'), (5, 12, 13, 'Noir'), (5, 0, 14, 'Unused'), (5, 0, 11, 'Comedy')")
                  .exitCode,
              0);
    CategoryTreeBuilder one(published);
    EXPECT_TRUE(one.buildCategoriesNode(db.database, {11, 12, 13}));
    const ContentCategory* node = one.tree()->findByPath("/categories");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(identifiers(*node), (std::vector<std::string>{"12", "13", "11"}));
    EXPECT_EQ(ContentCategory::CATEGORY_SHOP_CATEGORY, node->children[1].type);
    EXPECT_EQ("Noir", node->children[1].displayName);
    EXPECT_EQ(13, node->children[1].cloudId);

    // Two shops (sorted by title): a node per shop, each with its own.
    ASSERT_EQ(sqlite(file, "INSERT INTO Shops (id, Title) VALUES (3, 'Another shop');"
                           "INSERT INTO ShopCategories (Shop, Parent, CloudID, Name) VALUES (3, 0, 31, 'Kids')")
                  .exitCode,
              0);
    CategoryTreeBuilder two(published);
    EXPECT_TRUE(two.buildCategoriesNode(db.database, {11, 31}));
    node = two.tree()->findByPath("/categories");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(identifiers(*node), (std::vector<std::string>{"3", "5"}));
    EXPECT_EQ(ContentCategory::CATEGORY_SHOP, node->children[0].type);
    EXPECT_EQ("Another shop", node->children[0].displayName);
    EXPECT_EQ(identifiers(node->children[0]), (std::vector<std::string>{"31"}));
    EXPECT_EQ(identifiers(node->children[1]), (std::vector<std::string>{"11"}));
    EXPECT_EQ(&node->children[1], node->children[1].children[0].parent);

    // Shops whose categories no item carries: no node "categories".
    CategoryTreeBuilder unused(published);
    EXPECT_TRUE(unused.buildCategoriesNode(db.database, {}));
    node = unused.tree()->findByPath("/categories");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(identifiers(*node), (std::vector<std::string>{"3", "5"}));
}

TEST(CategoryTreeBuilderTest, AnyDifferenceOfANodeIsADifferentTree) {
    auto tree = [](const std::string& name, int cloudId, ContentCategory::CategoryType type) {
        ContentCategory root(*CategoryTreeBuilder::initialTree());
        ContentCategory& node = root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_CATEGORIES));
        node.addChild(ContentCategory(&node, type, std::to_string(cloudId), name, cloudId));
        return root;
    };
    const ContentCategory published = tree("Drama", 12, ContentCategory::CATEGORY_SHOP_CATEGORY);
    const struct {
        ContentCategory built;
        bool differs;
    } cases[] = {
        {tree("Drama", 12, ContentCategory::CATEGORY_SHOP_CATEGORY), false},
        {tree("Comedy", 12, ContentCategory::CATEGORY_SHOP_CATEGORY), true},
        {tree("Drama", 13, ContentCategory::CATEGORY_SHOP_CATEGORY), true},
        {tree("Drama", 12, ContentCategory::CATEGORY_SHOP), true},
        {ContentCategory(*CategoryTreeBuilder::initialTree()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.built.children.size() > 3 ? c.built.children[3].children[0].displayName : "no categories");
        EXPECT_EQ(CategoryTreeBuilder(c.built).differsFrom(published), c.differs);
    }
}
