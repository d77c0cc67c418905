// A node of the library's category tree (recent titles, all titles,
// artists, the shops' categories, the content disc), addressed by paths of
// identifiers: "/recent", "/categories/12".
//
// Nodes are held by value in their parent's vector of children. Every copy
// (also the ones the vector makes when it grows) points its own children
// back at itself, so parent links never dangle.
#pragma once

#include <string>
#include <vector>

namespace YEX {

class ContentCategory {
public:
    enum CategoryType {
        CATEGORY_ROOT = 0,
        CATEGORY_RECENT = 1,
        CATEGORY_TITLES = 2,
        CATEGORY_ARTISTS = 3,
        CATEGORY_CATEGORIES = 4,
        CATEGORY_SHOP = 5,
        CATEGORY_SHOP_CATEGORY = 6,
        CATEGORY_DISC = 7,
    };

    // The root: no parent, type 0, empty names, cloud id 0.
    ContentCategory();
    // A node whose identifier comes from its type.
    ContentCategory(ContentCategory* parent, CategoryType type);
    ContentCategory(ContentCategory* parent, CategoryType type, const std::string& identifier,
                    const std::string& displayName, int cloudId);
    // Copies the fields (the parent link as it was) and the children
    // recursively; the copied children point to the copy.
    ContentCategory(const ContentCategory& other);
    ContentCategory& operator=(const ContentCategory& other);
    virtual ~ContentCategory();

    // Sets the fields; an empty identifier becomes typeToIdentifier(type).
    void init(ContentCategory* parent, CategoryType type, const std::string& identifier,
              const std::string& displayName, int cloudId);

    // "recent", "titles", "artists", "categories", "disc"; "" for the others.
    static std::string typeToIdentifier(CategoryType type);

    // The identifiers from the root down to this node joined with "/".
    std::string path() const;
    // Segments split at "/", "." dropped, ".." removing the previous one;
    // each selects the first child of that identifier. Null when a segment
    // is missing or the path has no segment.
    ContentCategory* findByPath(const std::string& path);
    const ContentCategory* findByPath(const std::string& path) const;
    ContentCategory* findByIdentifier(const std::string& identifier);
    ContentCategory* findByType(CategoryType type);

    // Appends a copy of the node as the last child (its parent becomes this
    // node) and returns the child; insertChild places it at a position.
    ContentCategory& addChild(const ContentCategory& child);
    ContentCategory& insertChild(std::size_t position, const ContentCategory& child);
    void removeChild(std::size_t position);
    void clearChildren() { children.clear(); }

    CategoryType getType() const { return type; }
    const std::string& getIdentifier() const { return identifier; }
    const std::string& getDisplayName() const { return displayName; }
    int getCloudId() const { return cloudId; }
    ContentCategory* getParent() const { return parent; }
    const std::vector<ContentCategory>& getChildren() const { return children; }

    std::vector<ContentCategory> children;
    ContentCategory* parent = nullptr;
    CategoryType type = CATEGORY_ROOT;
    std::string displayName;
    std::string identifier;
    int cloudId = 0;

private:
    void relinkChildren();
};

} // namespace YEX
