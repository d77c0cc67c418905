#include "library/lists/CategoryTreeBuilder.h"

#include "library/database/LibraryDatabase.h"

#include <Poco/Exception.h>

namespace YEX {

namespace {

bool sameTree(const ContentCategory& a, const ContentCategory& b) {
    if (a.type != b.type || a.identifier != b.identifier || a.displayName != b.displayName ||
        a.cloudId != b.cloudId || a.children.size() != b.children.size()) {
        return false;
    }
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
        std::size_t position = _tree->children.size();
        for (std::size_t i = 0; i < _tree->children.size(); ++i) {
            if (_tree->children[i].type == ContentCategory::CATEGORY_ARTISTS) {
                position = i + 1;
                break;
            }
        }
        _tree->insertChild(position, ContentCategory(_tree.get(), ContentCategory::CATEGORY_DISC));
    } else if (disc != nullptr && !discActive) {
        _tree->removeChild(static_cast<std::size_t>(disc - _tree->children.data()));
    }
}

bool CategoryTreeBuilder::buildCategoriesNode(const LibraryDatabase& database) {
    ContentCategory* node = _tree->findByType(ContentCategory::CATEGORY_CATEGORIES);
    if (node == nullptr) {
        node = &_tree->addChild(ContentCategory(_tree.get(), ContentCategory::CATEGORY_CATEGORIES));
    }
    node->clearChildren();
    if (database.countShops() > 0) {
        throw Poco::NotImplementedException("The shop categories of the category tree is not there yet");
    }
    const bool hasChildren = !node->children.empty();
    if (!hasChildren) {
        _tree->removeChild(static_cast<std::size_t>(node - _tree->children.data()));
    }
    return hasChildren;
}

bool CategoryTreeBuilder::differsFrom(const ContentCategory& published) const { return !sameTree(*_tree, published); }

} // namespace YEX
