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
    EXPECT_FALSE(empty.buildCategoriesNode(db.database));
    EXPECT_EQ(identifiers(*empty.tree()), (std::vector<std::string>{"recent", "titles", "artists"}));
    EXPECT_TRUE(empty.differsFrom(published));

    // A stored shop needs the shop model, which is not there yet.
    ASSERT_EQ(sqlite(db.dir.file("content.db"), "INSERT INTO Shops (id, Title) VALUES (5, 'Shop')").exitCode, 0);
    CategoryTreeBuilder shops(published);
    EXPECT_THROW(shops.buildCategoriesNode(db.database), Poco::NotImplementedException);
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
