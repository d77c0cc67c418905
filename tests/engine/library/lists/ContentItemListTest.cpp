// Ordering and grouping of the item lists that the main window shows.
#include "library/lists/ContentCategory.h"
#include "library/item/ContentItem.h"
#include "library/lists/ContentItemCompare.h"
#include "library/lists/ContentItemList.h"
#include "library/lists/GroupedContentItemList.h"
#include "library/lists/SectionedContentItemList.h"
#include "library/ContentManager.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using YEX::ContentCategory;
using YEX::ContentItem;

namespace {

// Items without a manager's row: titles, artists and dates are fields.
class Items {
public:
    ContentItem* add(const std::string& title, const std::string& director = std::string(),
                     Poco::Int64 orderSeconds = 0) {
        _items.emplace_back(new ContentItem(&_manager, YEX::URI(), ContentItem::CT_MOVIE, false));
        ContentItem* item = _items.back().get();
        item->setTitle(title);
        item->setDirector(director);
        item->setOrderDate(Poco::Timestamp(orderSeconds * 1000000));
        return item;
    }
    template <typename List>
    void fill(List& list, const ContentCategory* category) {
        list.prepare(_items.size(), category);
        for (auto& item : _items) {
            list.addItem(item.get());
        }
        list.finish();
    }

private:
    YEX::ContentManager _manager;
    std::vector<std::unique_ptr<ContentItem>> _items;
};

std::vector<std::string> titles(const std::vector<ContentItem*>& items) {
    std::vector<std::string> result;
    for (const ContentItem* item : items) {
        result.push_back(item->getTitle());
    }
    return result;
}

struct Tree {
    ContentCategory root;
    ContentCategory* recent;
    ContentCategory* titles;
    ContentCategory* artists;
    ContentCategory* disc;
    Tree() {
        root.children.reserve(4); // the node pointers below stay put
        recent = &root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_RECENT));
        titles = &root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_TITLES));
        artists = &root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_ARTISTS));
        disc = &root.addChild(ContentCategory(&root, ContentCategory::CATEGORY_DISC));
    }
};

} // namespace

TEST(ContentItemListTest, TitlesGroupByFirstLetterInKeyOrder) {
    Tree tree;
    Items items;
    items.add("banana boat");
    items.add("apple");
    items.add("\xC3\x84rger"); // Ärger: its first byte is no ASCII letter
    items.add("42 Days");
    items.add("Apricot");
    items.add("7 Samurai");
    items.add("");
    items.add("...And Justice");
    items.add("Banana");

    YEX::GroupedContentItemList grouped;
    items.fill(grouped, tree.titles);
    ASSERT_EQ(grouped.size(), 4u);
    const std::vector<std::string> keys = {grouped.getTitle(0), grouped.getTitle(1), grouped.getTitle(2),
                                           grouped.getTitle(3)};
    EXPECT_EQ(keys, (std::vector<std::string>{"0-9", "A", "B", "|Unknown|"}));
    EXPECT_EQ(titles(*grouped.getList(0)), (std::vector<std::string>{"42 Days", "7 Samurai"}));
    EXPECT_EQ(titles(*grouped.getList(1)), (std::vector<std::string>{"apple", "Apricot"}));
    EXPECT_EQ(titles(*grouped.getList(2)), (std::vector<std::string>{"Banana", "banana boat"}));
    EXPECT_EQ(titles(*grouped.getList(3)), (std::vector<std::string>{"", "...And Justice", "\xC3\x84rger"}));
    EXPECT_EQ(grouped.getList(1)->getCategory(), tree.titles);
    EXPECT_EQ(grouped.getList(4), nullptr);
    EXPECT_EQ(grouped.getTitle(4), "");

    // Refilling starts afresh; without grouping everything is unknown.
    YEX::GroupedContentItemList flat(true);
    items.fill(flat, tree.titles);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat.getTitle(0), "|Unknown|");
    EXPECT_EQ(flat.getList(0)->size(), 9u);
    flat.prepare(0, tree.titles);
    EXPECT_TRUE(flat.empty());
}

TEST(ContentItemListTest, ArtistsGroupByArtistWithTheUnknownAfterEveryAsciiName) {
    Tree tree;
    Items items;
    items.add("Song B", "zappa");
    items.add("Song A", "Zappa");
    items.add("Loose", "");
    items.add("Hit", "ABBA");
    items.add("Tune", "10cc");
    items.add("Chanson", "\xC3\x89" "dith"); // Édith sorts after "|"

    YEX::GroupedContentItemList grouped;
    items.fill(grouped, tree.artists);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
        keys.push_back(grouped.getTitle(i));
    }
    // Keys that differ only in case share a group (the first one names it).
    EXPECT_EQ(keys, (std::vector<std::string>{"10cc", "ABBA", "zappa", "|Unknown|", "\xC3\x89" "dith"}));
    EXPECT_EQ(titles(*grouped.getList(2)), (std::vector<std::string>{"Song A", "Song B"}));

    // The flat list of artists: by artist, then by title.
    YEX::ContentItemList list;
    items.fill(list, tree.artists);
    EXPECT_EQ(titles(list), (std::vector<std::string>{"Loose", "Tune", "Hit", "Song A", "Song B", "Chanson"}));

    // Other categories have no groups.
    items.fill(grouped, tree.disc);
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(grouped.getTitle(0), "|Unknown|");
}

TEST(ContentItemListTest, RecentIsNewestFirstThenByTitle) {
    Tree tree;
    Items items;
    items.add("old", "", 1000);
    items.add("Tie b", "", 5000);
    items.add("tie A", "", 5000);
    ContentItem* used = items.add("Used", "", 10);
    used->markAccess(); // no row: only the field changes
    items.add("never");  // order date the epoch

    YEX::ContentItemList list;
    items.fill(list, tree.recent);
    EXPECT_EQ(titles(list), (std::vector<std::string>{"Used", "tie A", "Tie b", "old", "never"}));
    // Without a category the list is ordered by title.
    items.fill(list, nullptr);
    EXPECT_EQ(titles(list), (std::vector<std::string>{"never", "old", "tie A", "Tie b", "Used"}));

    YEX::ContentItemCompare compare(ContentCategory::CATEGORY_RECENT);
    EXPECT_FALSE(compare(list[0], list[0]));

    EXPECT_THROW(list.prepare(std::size_t(1073741824), nullptr), std::length_error);
    list.prepare(1073741823 / 1024, nullptr); // a large but allowed reservation
    EXPECT_TRUE(list.empty());
}

TEST(ContentItemListTest, SortingGivesTheOrderOfTheComparisonRuleForEveryCategoryType) {
    // Case, accents, prefixes, digits, punctuation, empty texts and bytes
    // that are no UTF-8, with ties on the artist and the date.
    const char* texts[] = {"apple", "Apple pie", "APPLE", "\xC3\x84rger", "\xC3\xA4rger", "Zebra", "zebra",
                           "42", "4", "", "!bang", "stra\xC3\x9F\x65", "STRASSE", "\xFF\xFE", "\xC3", "ab", "Ab", "a"};
    Tree tree;
    Items items;
    int n = 0;
    for (const char* title : texts) {
        for (const char* director : {"", "Ann", "ann", "\xC3\x89mile"}) {
            items.add(title, director, (n * 7) % 5);
            ++n;
        }
    }
    for (const ContentCategory* category : {tree.titles, tree.artists, tree.recent, tree.disc}) {
        YEX::ContentItemList list;
        items.fill(list, category);
        ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
        YEX::ContentItemCompare compare(category->type);
        for (std::size_t i = 1; i < list.size(); ++i) {
            EXPECT_FALSE(compare(list[i], list[i - 1]))
                << category->type << ": \"" << list[i - 1]->getTitle() << "\" by \"" << list[i - 1]->getDirector()
                << "\" before \"" << list[i]->getTitle() << "\" by \"" << list[i]->getDirector() << "\"";
        }
    }
}

TEST(ContentItemListTest, SectionedRowsByMode) {
    Tree tree;
    Items items;
    ContentItem* apple = items.add("apple");
    items.add("Avocado");
    ContentItem* berry = items.add("berry");
    items.add("!bang");

    struct Case {
        int mode;
        const ContentCategory* category;
        std::vector<std::pair<std::string, std::string>> rows; // section, title ("-" for a header row)
        int modeAfter;
    };
    const std::vector<Case> cases = {
        {0, tree.titles, {{"", "!bang"}, {"", "apple"}, {"", "Avocado"}, {"", "berry"}}, 0},
        {1, tree.titles, {{"A", "apple"}, {"", "Avocado"}, {"B", "berry"}, {"|Unknown|", "!bang"}}, 1},
        {2,
         tree.titles,
         {{"A", "-"}, {"", "apple"}, {"", "Avocado"}, {"B", "-"}, {"", "berry"}, {"|Unknown|", "-"}, {"", "!bang"}},
         2},
        // Recent titles have no sections: the mode falls back to 0.
        {1, tree.recent, {{"", "!bang"}, {"", "apple"}, {"", "Avocado"}, {"", "berry"}}, 0},
        // No category keeps the mode, but nothing gives a group key.
        {1, nullptr, {{"|Unknown|", "!bang"}, {"", "apple"}, {"", "Avocado"}, {"", "berry"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        YEX::SectionedContentItemList list;
        list.sectionMode = c.mode;
        items.fill(list, c.category);
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& row : list) {
            rows.emplace_back(row.first, row.second != nullptr ? row.second->getTitle() : "-");
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(list.sectionMode, c.modeAfter);
        if (c.mode == 1 && c.category == tree.titles) {
            EXPECT_EQ(list.find(apple) - list.begin(), 0);
            EXPECT_EQ(list.find(berry) - list.begin(), 2);
        }
    }

    YEX::SectionedContentItemList list;
    EXPECT_TRUE(list.empty());
    Items other;
    ContentItem* stranger = other.add("stranger");
    EXPECT_EQ(list.find(stranger), list.end());
    // Items go only into a list being filled.
    EXPECT_THROW(list.addItem(stranger), Poco::IllegalStateException);
    list.prepare(1, tree.titles);
    list.addItem(stranger);
    list.finish();
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.find(apple), list.end());
    EXPECT_THROW(list.addItem(stranger), Poco::IllegalStateException);
}
