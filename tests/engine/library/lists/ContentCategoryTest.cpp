#include "library/lists/ContentCategory.h"

#include <gtest/gtest.h>

#include <memory>

using YEX::ContentCategory;

namespace {

// root: recent, titles, artists, categories{ 12{ 3 }, shop 5 }
ContentCategory makeTree() {
    ContentCategory root;
    root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_RECENT));
    root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_TITLES));
    root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_ARTISTS));
    ContentCategory& categories = root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_CATEGORIES));
    ContentCategory& twelve =
        categories.addChild(ContentCategory(&categories, ContentCategory::CATEGORY_SHOP_CATEGORY, "12", "Drama", 12));
    twelve.addChild(ContentCategory(&twelve, ContentCategory::CATEGORY_SHOP_CATEGORY, "3", "Old", 3));
    categories.addChild(ContentCategory(&categories, ContentCategory::CATEGORY_SHOP, "5", "Shop", 5));
    return root;
}

} // namespace

TEST(ContentCategoryTest, IdentifiersComeFromTheType) {
    const std::pair<ContentCategory::CategoryType, const char*> cases[] = {
        {ContentCategory::CATEGORY_ROOT, ""},           {ContentCategory::CATEGORY_RECENT, "recent"},
        {ContentCategory::CATEGORY_TITLES, "titles"},   {ContentCategory::CATEGORY_ARTISTS, "artists"},
        {ContentCategory::CATEGORY_CATEGORIES, "categories"}, {ContentCategory::CATEGORY_SHOP, ""},
        {ContentCategory::CATEGORY_SHOP_CATEGORY, ""},  {ContentCategory::CATEGORY_DISC, "disc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentCategory::typeToIdentifier(c.first), c.second);
    }
    ContentCategory shop(nullptr, ContentCategory::CATEGORY_SHOP, "", "Name", 9);
    EXPECT_EQ(shop.getIdentifier(), "");
    ContentCategory disc(nullptr, ContentCategory::CATEGORY_DISC, "", "", 0);
    EXPECT_EQ(disc.getIdentifier(), "disc");
    ContentCategory root;
    EXPECT_EQ(root.getType(), ContentCategory::CATEGORY_ROOT);
    EXPECT_EQ(root.getParent(), nullptr);
    EXPECT_EQ(root.getCloudId(), 0);
}

TEST(ContentCategoryTest, PathsAndLookUps) {
    ContentCategory root = makeTree();
    struct Case {
        std::string path;
        std::string found; // the path of the node found, "" for none
    };
    const Case cases[] = {
        {"/recent", "/recent"},
        {"recent", "/recent"},
        {"/categories/12/3", "/categories/12/3"},
        {"//categories///5/", "/categories/5"},
        {"/./titles/.", "/titles"},
        {"/titles/../artists", "/artists"},
        {"/categories/12/../5", "/categories/5"},
        {"/../recent", "/recent"},
        {"../recent", ""},
        {"/recent/..", ""},
        {"/", ""},
        {"", ""},
        {"/Recent", ""},
        {"/recent/x", ""},
        {"/unknown", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ContentCategory* node = root.findByPath(c.path);
        if (c.found.empty()) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->path(), c.found);
        }
    }
    EXPECT_EQ(root.path(), "");
    EXPECT_EQ(root.findByType(ContentCategory::CATEGORY_ARTISTS)->path(), "/artists");
    EXPECT_EQ(root.findByType(ContentCategory::CATEGORY_DISC), nullptr);
    EXPECT_EQ(root.findByIdentifier("titles")->getType(), ContentCategory::CATEGORY_TITLES);
    EXPECT_EQ(root.findByIdentifier("12"), nullptr); // only direct children
}

TEST(ContentCategoryTest, CopiesAndGrowingChildListsKeepParentLinks) {
    std::unique_ptr<ContentCategory> original(new ContentCategory(makeTree()));
    ContentCategory copy(*original);
    original.reset(); // the copy must not point into it
    const ContentCategory* leaf = copy.findByPath("/categories/12/3");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->path(), "/categories/12/3");
    EXPECT_EQ(leaf->getParent()->getParent()->getParent(), &copy);

    // Many more children make the vectors move their nodes; every link
    // follows.
    ContentCategory* categories = copy.findByType(ContentCategory::CATEGORY_CATEGORIES);
    for (int i = 100; i < 164; ++i) {
        categories->addChild(
            ContentCategory(categories, ContentCategory::CATEGORY_SHOP_CATEGORY, std::to_string(i), "", i));
    }
    // (Node pointers, like any pointer into a vector, are good only until
    // their parent's children change.)
    for (int i = 100; i < 164; ++i) {
        copy.insertChild(0, ContentCategory(&copy, ContentCategory::CATEGORY_SHOP, "s" + std::to_string(i), "", i));
    }
    EXPECT_EQ(copy.findByPath("/categories/12/3")->path(), "/categories/12/3");
    EXPECT_EQ(copy.findByPath("/categories/163")->getParent(), copy.findByType(ContentCategory::CATEGORY_CATEGORIES));

    // Assignment relinks too.
    ContentCategory assigned;
    assigned = copy;
    copy.clearChildren();
    EXPECT_EQ(assigned.findByPath("/categories/12/3")->path(), "/categories/12/3");
    // Assigning a node from its own subtree.
    ContentCategory* twelve = assigned.findByPath("/categories/12");
    assigned = *twelve;
    EXPECT_EQ(assigned.findByPath("3")->getParent(), &assigned);
}
