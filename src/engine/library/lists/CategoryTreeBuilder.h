// Builds the library's category tree apart from the published one, which
// lists and walks on other threads may still be reading: the fixed nodes
// "recent", "titles" and "artists", the node "disc" while a content disc is
// active, and the node "categories" with the stored shops' categories. The
// caller publishes the result (and only when it differs from the published
// tree, so that a rebuild that changes nothing keeps the nodes lists point
// into).
#pragma once

#include "library/lists/ContentCategory.h"

#include <Poco/Types.h>

#include <memory>
#include <set>

namespace YEX {

class LibraryDatabase;
class ShopInformation;

class CategoryTreeBuilder {
public:
    // The tree of a new library: the root with "recent", "titles" and
    // "artists", in this order.
    static std::shared_ptr<const ContentCategory> initialTree();

    // Starts from a copy of the published tree.
    explicit CategoryTreeBuilder(const ContentCategory& published);

    // With a disc: the node "disc" right after "artists" (once); without
    // one, no node "disc".
    void placeDiscNode(bool discActive);
    // Makes the node "categories" anew (appended when missing) from the
    // stored shops and removes it again when it stays empty. True when it
    // has children. One shop: its categories directly below; several: a
    // node per shop with its categories. Only categories that an item of
    // the library belongs to (categoryIds) appear.
    bool buildCategoriesNode(const LibraryDatabase& database, const std::set<Poco::UInt32>& categoryIds);
    // Appends the shop's stored categories that categoryIds holds to the
    // parent, in the order of the rows, all on one level.
    static void addShopCategories(const LibraryDatabase& database, const ShopInformation& shop,
                                  ContentCategory& parent, const std::set<Poco::UInt32>& categoryIds);

    // True when the tree built differs from the other in any node's type,
    // identifier, display name or cloud id, or in the children's number or
    // order.
    bool differsFrom(const ContentCategory& published) const;

    std::shared_ptr<const ContentCategory> tree() const { return _tree; }

private:
    std::shared_ptr<ContentCategory> _tree;
};

} // namespace YEX
