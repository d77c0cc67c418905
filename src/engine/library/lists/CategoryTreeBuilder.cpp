/*
 * Edits a private copy of a category tree in steps, then lets the caller compare it and take it.
 * placeDiscNode and buildCategoriesNode each look up their own node in the shared _tree and add,
 * refill or remove it, so they can be repeated and run in either order. buildCategoriesNode gets
 * the shops from ShopList and has addShopCategories read the rows of each. tree() hands out the
 * very object these steps change, so they must be finished before it is published.
 */
#include "library/lists/CategoryTreeBuilder.h"

#include "library/database/LibraryDatabase.h"
#include "library/shop/ShopList.h"

#include <Poco/Tuple.h>

#include <Poco/Exception.h>

using namespace Poco::Data::Keywords;

namespace YEX {

namespace {

bool sameTree(const ContentCategory& a, const ContentCategory& b) {
    if (a.type != b.type || a.identifier != b.identifier || a.displayName != b.displayName ||
        a.cloudId != b.cloudId || a.children.size() != b.children.size()) {
        return false;
    }
    // The child counts are equal by now, so index i is valid in both trees; siblings in another
    // order count as a difference.
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!sameTree(a.children[i], b.children[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const ContentCategory> CategoryTreeBuilder::initialTree() {
    auto tree = std::make_shared<ContentCategory>();
    tree->addChild(ContentCategory(tree.get(), ContentCategory::CATEGORY_RECENT));
    tree->addChild(ContentCategory(tree.get(), ContentCategory::CATEGORY_TITLES));
    tree->addChild(ContentCategory(tree.get(), ContentCategory::CATEGORY_ARTISTS));
    return tree;
}

CategoryTreeBuilder::CategoryTreeBuilder(const ContentCategory& published)
    : _tree(std::make_shared<ContentCategory>(published)) {}

void CategoryTreeBuilder::placeDiscNode(bool discActive) {
    ContentCategory* disc = _tree->findByType(ContentCategory::CATEGORY_DISC);
    if (disc == nullptr && discActive) {
        // Falls back to the end when there is no artists node. With recent, titles, artists the
        // position is 3, which puts the disc before a categories node already there.
        std::size_t position = _tree->children.size();
        for (std::size_t i = 0; i < _tree->children.size(); ++i) {
            if (_tree->children[i].type == ContentCategory::CATEGORY_ARTISTS) {
                position = i + 1;
                break;
            }
        }
        _tree->insertChild(position, ContentCategory(_tree.get(), ContentCategory::CATEGORY_DISC));
    } else if (disc != nullptr && !discActive) {
        // The pointer difference is the child's index, which holds only for a node stored directly
        // in the root's children.
        _tree->removeChild(static_cast<std::size_t>(disc - _tree->children.data()));
    }
}

bool CategoryTreeBuilder::buildCategoriesNode(const LibraryDatabase& database,
                                              const std::set<Poco::UInt32>& categoryIds) {
    ContentCategory* node = _tree->findByType(ContentCategory::CATEGORY_CATEGORIES);
    if (node == nullptr) {
        node = &_tree->addChild(ContentCategory(_tree.get(), ContentCategory::CATEGORY_CATEGORIES));
    }
    node->clearChildren();
    const std::vector<ShopInformation> shops = ShopList::readStored(database, false);
    // With no shops the node stays empty and is removed below. With several, each shop gets a node
    // even if none of its categories match, so the result is then true.
    if (shops.size() == 1) {
        addShopCategories(database, shops.front(), *node, categoryIds);
    } else if (shops.size() > 1) {
        // Room for every shop first: the nodes must not move while their
        // categories are added.
        node->children.reserve(shops.size());
        for (const ShopInformation& shop : shops) {
            ContentCategory& shopNode = node->addChild(shop);
            addShopCategories(database, shop, shopNode, categoryIds);
        }
    }
    // Taken before the removal, after which node no longer points to this category.
    const bool hasChildren = !node->children.empty();
    if (!hasChildren) {
        _tree->removeChild(static_cast<std::size_t>(node - _tree->children.data()));
    }
    return hasChildren;
}

void CategoryTreeBuilder::addShopCategories(const LibraryDatabase& database, const ShopInformation& shop,
                                            ContentCategory& parent, const std::set<Poco::UInt32>& categoryIds) {
    std::vector<Poco::Tuple<int, int, int, std::string>> rows;
    {
        LibraryDatabase::Access session(database);
        const int shopId = shop.id;
        session << "SELECT Shop, Parent, CloudID, Name FROM ShopCategories WHERE Shop=:shopid", bind(shopId),
            into(rows), now;
    }
    for (const auto& row : rows) {
        const int cloudId = row.get<2>();
        // The sign is tested before the cast, since -1 would turn into 4294967295 and could match
        // an id in the set.
        if (cloudId >= 0 && categoryIds.count(static_cast<Poco::UInt32>(cloudId)) > 0) {
            parent.addChild(ContentCategory(&parent, ContentCategory::CATEGORY_SHOP_CATEGORY, std::to_string(cloudId),
                                            row.get<3>(), cloudId));
        }
    }
}

bool CategoryTreeBuilder::differsFrom(const ContentCategory& published) const { return !sameTree(*_tree, published); }

} // namespace YEX
